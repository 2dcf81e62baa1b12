// The scene: bucket grid over the crop window, filing of primitives into
// their first bucket, and the bucket-by-bucket render loop (dice or split,
// shade, project, sample, filter, write rows).
#include "core/render/scene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/enums.h"
#include "common/error.h"
#include "common/matrix.h"
#include "common/point.h"
#include "core/geometry/object.h"
#include "core/geometry/primitive.h"
#include "core/render/bucket.h"
#include "core/render/grid.h"
#include "core/render/imageoutput.h"
#include "core/render/seam.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "core/state/state.h"

Scene* gScene = nullptr;
bool gDisplaceWarned = false;

RenderStats& renderStats() {
    static RenderStats stats = {0, 0, 0, 0, 0, 0, 0, 0};
    return stats;
}

namespace {

constexpr TsyLong kCodePrimitive = 8;

TsyLong bucketWidth() { return gOption ? std::max<TsyLong>(gOption->fBucketSize[0], 1) : 16; }
TsyLong bucketHeight() { return gOption ? std::max<TsyLong>(gOption->fBucketSize[1], 1) : 16; }
TsyLong imageWidth() { return gImageOutput ? gImageOutput->width() : 0; }
TsyLong imageHeight() { return gImageOutput ? gImageOutput->height() : 0; }

TsyLong clampL(TsyLong v, TsyLong lo, TsyLong hi) { return v < lo ? lo : (v > hi ? hi : v); }

// floor of a raster quotient as a bucket index; values far outside the
// grid are clamped before the conversion so that it never overflows.
TsyLong bucketIndex(double q) {
    double f = std::floor(q);
    if (!(f > -1e9)) return -1000000000;
    if (f > 1e9) return 1000000000;
    return static_cast<TsyLong>(f);
}

bool hasNaN(Boundw const& b) {
    return std::isnan(b.xmin) || std::isnan(b.xmax) || std::isnan(b.ymin) || std::isnan(b.ymax) ||
           std::isnan(b.zmin) || std::isnan(b.zmax) || std::isnan(b.wmin) || std::isnan(b.wmax);
}

// Whether every point (x, w) of the ranges [lo, hi] x [wlo, whi] has x
// below e * w (when `below`), or every one has x above it. The products
// e * w take their extreme at either end of the w range, whatever the signs
// of e and w, so the test holds for bounds behind the eye too (where w is
// negative): a point with x/w inside the window has x between the window's
// edges times w only in front of the eye, and nothing behind it is seen.
bool beyondEdge(double lo, double hi, double wlo, double whi, double e, bool below) {
    double const a = e * wlo, c = e * whi;
    if (below) return hi < std::min(a, c);
    return lo > std::max(a, c);
}

// The window test on a raster-space bound: wholly left, right, above or
// below the window.
bool outsideWindow(Boundw const& b, double const* w) {
    return beyondEdge(b.xmin, b.xmax, b.wmin, b.wmax, w[1], false) ||
           beyondEdge(b.xmin, b.xmax, b.wmin, b.wmax, w[0], true) ||
           beyondEdge(b.ymin, b.ymax, b.wmin, b.wmax, w[3], false) ||
           beyondEdge(b.ymin, b.ymax, b.wmin, b.wmax, w[2], true);
}

}  // namespace

bool outsideSidePlane(Boundw const& b, Matrix const& toRaster, double const* window) {
    // A camera point p = (x, y, z, w) is inside the window's edge e along
    // raster axis a (0 for x, 1 for y) when s * ((p M)_a - e (p M)_w) is
    // at least 0, with s = 1 for a lower edge and -1 for an upper one: a
    // plane through the eye in camera space. The box lies wholly outside
    // it when the largest value over the box, reached at its corners one
    // coordinate at a time, is below 0.
    double const lo[4] = {b.xmin, b.ymin, b.zmin, b.wmin};
    double const hi[4] = {b.xmax, b.ymax, b.zmax, b.wmax};
    for (int edge = 0; edge < 4; ++edge) {
        int const axis = edge / 2;
        double const e = window[edge];
        double const sign = edge % 2 == 0 ? 1.0 : -1.0;
        double most = 0;
        for (int k = 0; k < 4; ++k) {
            double const c = sign * (toRaster.m[k][axis] - e * toRaster.m[k][3]);
            most += std::max(c * lo[k], c * hi[k]);
        }
        if (most < 0) return true;
    }
    return false;
}

bool partsOutsideView(Primitive const& p, Boundw const& raster, double const* window) {
    // Only a box in front of the eye whose far side is more than half as
    // far again as its near side: elsewhere the box is close enough to the
    // piece's image.
    if (!(raster.wmin > 1e-10) || !(raster.wmax > 1.5 * raster.wmin)) return false;
    constexpr int kParts = 4;
    for (int j = 0; j < kParts; ++j) {
        for (int i = 0; i < kParts; ++i) {
            Boundw part;
            if (!p.boundPart(static_cast<double>(i) / kParts, static_cast<double>(i + 1) / kParts,
                             static_cast<double>(j) / kParts, static_cast<double>(j + 1) / kParts,
                             part))
                return false;
            // An empty part bounds nothing that could be drawn.
            if (part.isEmpty() || outsideSidePlane(part, gCameraToRaster, window)) continue;
            Boundw r = part;
            r *= gCameraToRaster;
            if (!outsideWindow(r, window)) return false;
        }
    }
    return true;
}

void projectedMinimum(Boundw const& b, Matrix const& toRaster, double& x, double& y) {
    double const lo[4] = {b.xmin, b.ymin, b.zmin, b.wmin};
    double const hi[4] = {b.xmax, b.ymax, b.zmax, b.wmax};
    double mx = 1e300, my = 1e300;
    for (int corner = 0; corner < 16; ++corner) {
        double h[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            double const c = (corner >> k) & 1 ? hi[k] : lo[k];
            for (int a = 0; a < 4; ++a) h[a] += c * toRaster.m[k][a];
        }
        // A corner at or behind the eye: the box's image is unbounded.
        if (!(h[3] > 1e-10)) return;
        mx = std::min(mx, h[0] / h[3]);
        my = std::min(my, h[1] / h[3]);
    }
    x = std::max(x, mx);
    y = std::max(y, my);
}

bool largerThanItsDistance(Boundw const& b) {
    double const size = std::max({b.xmax - b.xmin, b.ymax - b.ymin, b.zmax - b.zmin});
    auto gap = [](double lo, double hi) { return lo > 0 ? lo : (hi < 0 ? -hi : 0.0); };
    double const dx = gap(b.xmin, b.xmax), dy = gap(b.ymin, b.ymax), dz = gap(b.zmin, b.zmax);
    return size * size > dx * dx + dy * dy + dz * dz;
}

namespace {

// Micropolygons of a grid (rows of decreasing length for triangular grids).
uint64_t micropolygons(Grid const& g) {
    uint64_t n = 0;
    for (int r = 0; r < g.fNv; ++r) n += static_cast<uint64_t>(g.microRow(r));
    return n;
}

}  // namespace

Scene::Scene()
    : fBuckets(nullptr),
      fColumns(0),
      fRows(0),
      fColumn(0),
      fRow(0),
      fWindow{0, 0, 0, 0},
      fObject(nullptr),
      fBlurred(nullptr),
      fStarted(false) {}

Scene::~Scene() { flush(); }

Bucket* Scene::bucket(TsyLong row, TsyLong column) const {
    if (!fBuckets || row < 0 || row >= fRows || column < 0 || column >= fColumns) return nullptr;
    if (!fBuckets[row]) return nullptr;
    return fBuckets[row][column];
}

void Scene::freeGrid() {
    if (fBuckets) {
        // A primitive queued again after extreme displacement waits in
        // several buckets at once: take it out of all of them and delete it
        // once, so that the buckets below do not delete it again.
        std::vector<Primitive*> requeued;
        for (TsyLong r = 0; r < fRows; ++r) {
            if (!fBuckets[r]) continue;
            for (TsyLong c = 0; c < fColumns; ++c) {
                Bucket* b = fBuckets[r][c];
                if (!b) continue;
                std::vector<Primitive*>& waiting = b->fPrimitives;
                auto end = std::remove_if(waiting.begin(), waiting.end(), [&](Primitive* p) {
                    if (!(p->fFlags & kFlagRequeued)) return false;
                    if (std::find(requeued.begin(), requeued.end(), p) == requeued.end())
                        requeued.push_back(p);
                    return true;
                });
                waiting.erase(end, waiting.end());
            }
        }
        for (Primitive* p : requeued) delete p;
        for (TsyLong r = 0; r < fRows; ++r) {
            if (!fBuckets[r]) continue;
            for (TsyLong c = 0; c < fColumns; ++c) delete fBuckets[r][c];
            delete[] fBuckets[r];
        }
        delete[] fBuckets;
        fBuckets = nullptr;
    }
    fColumns = fRows = 0;
}

void Scene::flush() {
    freeGrid();
    // The object under definition belongs to the object list of the
    // graphics state, which deletes it when its level ends; the scene only
    // forgets it.
    fObject = nullptr;
    // A lone first half of a motion pair does not outlive its world block.
    delete fBlurred;
    fBlurred = nullptr;
    fColumn = fRow = 0;
    fStarted = false;
}

void Scene::init() {
    flush();
    TsyLong W = imageWidth(), H = imageHeight();
    if (W < 1 || H < 1 || !gOption) return;
    double const* crop = gOption->fCrop;
    TsyLong x0 = clampL(static_cast<TsyLong>(std::ceil(W * crop[0])), 0, W - 1);
    TsyLong x1 = clampL(static_cast<TsyLong>(std::ceil(W * crop[1] - 1)), 0, W - 1);
    TsyLong y0 = clampL(static_cast<TsyLong>(std::ceil(H * crop[2])), 0, H - 1);
    TsyLong y1 = clampL(static_cast<TsyLong>(std::ceil(H * crop[3] - 1)), 0, H - 1);
    double xw = gOption->fFilterWidth[0], yw = gOption->fFilterWidth[1];
    fWindow[0] = x0 + 0.5 - xw / 2;
    fWindow[1] = x1 + 0.5 + xw / 2;
    fWindow[2] = y0 + 0.5 - yw / 2;
    fWindow[3] = y1 + 0.5 + yw / 2;
    fColumn = fRow = 0;
    TsyLong bw = bucketWidth(), bh = bucketHeight();
    // A crop window narrower than one pixel still gets one (empty) bucket,
    // so that the loop runs and every row of the file is written.
    TsyLong columns = std::max<TsyLong>((x1 - x0) / bw + 1, 1);
    TsyLong rows = std::max<TsyLong>((y1 - y0) / bh + 1, 1);
    bool adaptive = gOption->fAdaptiveThreshold >= 1e-10;
    if (adaptive) AdaptiveBucket::setThreshold(gOption->fAdaptiveThreshold);

    fBuckets = new Bucket**[rows]();
    fRows = rows;
    fColumns = columns;
    for (TsyLong r = 0; r < rows; ++r) {
        fBuckets[r] = new Bucket*[columns]();
        for (TsyLong c = 0; c < columns; ++c) {
            Bucket* b;
            if (adaptive)
                b = new AdaptiveBucket();
            else
                b = new UniformBucket();
            TsyLong bx0 = x0 + c * bw, by0 = y0 + r * bh;
            TsyLong bx1 = c == columns - 1 ? x1 : bx0 + bw - 1;
            TsyLong by1 = r == rows - 1 ? y1 : by0 + bh - 1;
            b->setRegion(bx0, bx1, by0, by1);
            b->setCell(r, c);
            fBuckets[r][c] = b;
        }
    }
}

void Scene::add(Primitive* p) {
    if (!p) return;
    if (fObject) {
        fObject->add(p);
        return;
    }
    if (gState && gState->inMotion() && !fBlurred) {
        fBlurred = p;
        return;
    }
    insert(p);
}

void Scene::file(Primitive* p, TsyLong row, TsyLong column) {
    Bucket* b = bucket(row, column);
    if (!b) {
        delete p;
        return;
    }
    b->addPrimitive(p);
}

void Scene::insert(Primitive* p) {
    if (!p) return;
    if (!fBuckets) {
        if (gOption && gOption->fHider != 0) error(kCodePrimitive, kSeverityError, nullptr);
        delete p;
        return;
    }
    Boundw b = p->bound();
    double nearD = gOption->fNear, farD = gOption->fFar;
    // A bound that is not a number anywhere bounds nothing that could be
    // drawn (nor split into something that could).
    if (b.zmax < nearD * b.wmin || b.zmin > farD * b.wmax || b.isEmpty() || hasNaN(b)) {
        delete p;
        return;
    }
    Boundw const camera = b;
    p->fFlags &= static_cast<uint8_t>(~kFlagExtremeDisplacement);
    double d = p->attrib() ? p->attrib()->fDisplacementBound : 0.0;
    if (d > 1e-10) {
        Boundw u = b;
        u.expand(-d);
        u *= gCameraToRaster;
        b *= gCameraToRaster;
        double L = static_cast<double>(gOption->fDisplaceLimit);
        if (div(b.xmax, b.wmin) - div(u.xmax, u.wmax) > L ||
            div(u.xmin, u.wmin) - div(b.xmin, b.wmax) > L ||
            div(b.ymax, b.wmin) - div(u.ymax, u.wmax) > L ||
            div(u.ymin, u.wmin) - div(b.ymin, b.wmax) > L)
            p->fFlags |= kFlagExtremeDisplacement;
    } else {
        b *= gCameraToRaster;
    }
    double const* w = fWindow;
    // The raster box above divides the box's extreme x and y by its
    // extreme depths one at a time, so under perspective it reaches far
    // past the image of a piece that spans a range of depths (a far ring of
    // a ground plane off to the side of the view). A piece is culled too
    // when its camera-space box lies wholly outside one side plane of the
    // view through the eye: exact for the box, in front of the eye or
    // reaching behind it.
    if (outsideWindow(b, w) || outsideSidePlane(camera, gCameraToRaster, w) ||
        partsOutsideView(*p, b, w)) {
        delete p;
        return;
    }
    // A piece that reaches the eye plane is marked when it is larger than
    // its distance from the eye (its eye splits are free).
    p->fFlags &= static_cast<uint8_t>(~kFlagNearEye);
    if (b.wmin <= 1e-10 && largerThanItsDistance(camera)) p->fFlags |= kFlagNearEye;
    double bw = static_cast<double>(bucketWidth()), bh = static_cast<double>(bucketHeight());
    double xw = gOption->fFilterWidth[0], yw = gOption->fFilterWidth[1];
    // A bucket samples its pixels' filter support, which for a filter wider
    // than 2 pixels reaches past the next bucket's first pixel centre: file
    // by that margin, or the reach into it would never be sampled.
    double const xm = std::max(0.0, xw / 2 - 1), ym = std::max(0.0, yw / 2 - 1);
    double firstX = div(b.xmin, b.wmax), firstY = div(b.ymin, b.wmax);
    // The quotients above pair each extreme with the far end of the depth
    // range, so for a box that spans a wide range of depths they lie far
    // above and left of its image (a far piece of a ground plane is filed
    // rows before the one it reaches, and its grid waits, diced, all that
    // time). There the image's own least x and y are taken: those of the
    // box's corners, exact for a box in front of the eye.
    if (b.wmin > 1e-10 && b.wmax > 1.5 * b.wmin)
        projectedMinimum(camera, gCameraToRaster, firstX, firstY);
    TsyLong firstColumn = clampL(bucketIndex((firstX - (w[0] + xw / 2) - xm) / bw),
                                 fColumn, fColumns - 1);
    TsyLong firstRow = clampL(bucketIndex((firstY - (w[2] + yw / 2) - ym) / bh),
                              fRow, fRows - 1);
    if (b.wmin > 0 && b.homogenizable())
        p->fFlags |= kFlagHomogenizable;
    else
        p->fFlags &= static_cast<uint8_t>(~kFlagHomogenizable);
    TsyLong lastColumn, lastRow;
    if (b.wmin <= 1e-10) {
        lastColumn = fColumns - 1;
        lastRow = fRows - 1;
    } else {
        lastColumn = std::min(bucketIndex((div(b.xmax, b.wmin) - w[0]) / bw), fColumns - 1);
        lastRow = std::min(bucketIndex((div(b.ymax, b.wmin) - w[2]) / bh), fRows - 1);
    }
    // The range never ends before the bucket the primitive is filed in (a
    // piece whose bound pokes out of its parent's could otherwise give a
    // last bucket that is already rendered).
    lastColumn = std::max(lastColumn, firstColumn);
    lastRow = std::max(lastRow, firstRow);
    p->fLastColumn = static_cast<uint16_t>(std::min<TsyLong>(lastColumn, 65535));
    p->fLastRow = static_cast<uint16_t>(std::min<TsyLong>(lastRow, 65535));
    file(p, firstRow, firstColumn);
}

void Scene::gridRange(Grid const& g, TsyLong& firstRow, TsyLong& lastRow, TsyLong& firstColumn,
                      TsyLong& lastColumn) const {
    Bound r;
    if (!g.rasterBound(r)) return;
    // Bucket (row, column) tests the micropolygons whose bounds reach its
    // sample region: raster x from window xmin + column times the bucket
    // width to that plus the bucket width - 1 and the filter width (its
    // pixel centres widened by half the filter on either side), and
    // likewise in y. An adaptive bucket's last cell may reach a pixel
    // beyond: there the grid's range gets a pixel to spare on either side,
    // elsewhere only what rounding could take.
    double const bw = static_cast<double>(bucketWidth()), bh = static_cast<double>(bucketHeight());
    double const fw = gOption->fFilterWidth[0], fh = gOption->fFilterWidth[1];
    double const m = gOption->fAdaptiveThreshold >= 1e-10 ? 1 : 1e-6;
    double const* w = fWindow;
    auto ceilIndex = [](double q) { return -bucketIndex(-q); };
    firstColumn = std::max(firstColumn, ceilIndex((r.xmin - m - w[0] - (bw - 1) - fw) / bw));
    lastColumn = std::min(lastColumn, bucketIndex((r.xmax + m - w[0]) / bw));
    firstRow = std::max(firstRow, ceilIndex((r.ymin - m - w[2] - (bh - 1) - fh) / bh));
    lastRow = std::min(lastRow, bucketIndex((r.ymax + m - w[2]) / bh));
}

void Scene::hand(Grid& g, uint64_t micropolygons, TsyLong lastRow, TsyLong lastColumn) {
    // The buckets that the grid's vertices reach, within the primitive's
    // range (its bound is looser).
    TsyLong firstRow = fRow, firstColumn = fColumn;
    gridRange(g, firstRow, lastRow, firstColumn, lastColumn);
    RenderStats& stats = renderStats();
    for (TsyLong r = firstRow; r <= lastRow; ++r)
        for (TsyLong c = firstColumn; c <= lastColumn; ++c)
            if (Bucket* b = bucket(r, c)) b->add(&g), stats.visits += micropolygons;
}

TsyLong Scene::cropY0() const {
    TsyLong H = imageHeight();
    if (H < 1 || !gOption) return 0;
    return clampL(static_cast<TsyLong>(std::ceil(H * gOption->fCrop[2])), 0, H - 1);
}

void Scene::renderInit() {
    // Buckets already rendered are gone and their rows written: a loop in
    // progress resumes at the current bucket.
    if (fStarted) return;
    gDisplaceWarned = false;
    RenderStats& stats = renderStats();
    stats = RenderStats{0, 0, 0, 0, 0, 0, stats.liveGrids, stats.liveGrids};
    if (!fBuckets) return;
    fStarted = true;
    TsyLong y0 = cropY0();
    if (y0 > 0 && gImageOutput) gImageOutput->flushRows(0, y0 - 1);
    fColumn = fRow = 0;
}

short Scene::renderBucket() {
    if (!fBuckets) return 0;
    if (!fStarted) renderInit();
    Bucket* current = fBuckets[fRow][fColumn];
    bool depthOnly = gOption->fOutputSamples == kSamplesZ && gOption->fOpacityLimit <= 0;
    while (Primitive* p = current->takePrimitive()) {
        ++renderStats().pieces;
        Attrib* a = p->attrib();
        setAttribNames(a && !!a->fObjectName ? a->fObjectName.text() : nullptr,
                       a && !!a->fGroupName ? a->fGroupName.text() : nullptr);
        bool requeued = (p->fFlags & kFlagRequeued) != 0;
        bool extreme = (p->fFlags & kFlagExtremeDisplacement) != 0;
        bool keep = false;
        if (requeued || ((p->fFlags & kFlagHomogenizable) && p->diceable(-1))) {
            Grid* g = p->dice();
            if (g) {
                RenderStats& stats = renderStats();
                ++stats.grids;
                uint64_t const n = micropolygons(*g);
                stats.micropolygons += n;
                if (!depthOnly && !(g->fAttrib && g->fAttrib->fMatte)) g->shade();
                g->project();
                TsyLong lastRow = std::min<TsyLong>(p->fLastRow, fRows - 1);
                TsyLong lastColumn = std::min<TsyLong>(p->fLastColumn, fColumns - 1);
                g->addRef();  // held while it is handed out
                if (!extreme) {
                    hand(*g, n, lastRow, lastColumn);
                    // The strips that close this grid's shared edges to the
                    // neighbours diced before it go out alike.
                    unsigned const wraps = (p->fWrapsU ? SeamTable::kWrapU : 0u) |
                                           (p->fWrapsV ? SeamTable::kWrapV : 0u);
                    if (wraps || p->fRange[0] != 0 || p->fRange[1] != 1 ||
                        p->fRange[2] != 0 || p->fRange[3] != 1) {
                        fSeams.clear();
                        p->fContext->seams().stitch(p->fSurface, p->fRange, wraps, *g, fSeams);
                        for (Grid* seam : fSeams) {
                            seam->addRef();
                            ++stats.seams;
                            hand(*seam, micropolygons(*seam), lastRow, lastColumn);
                            Grid::release(seam);
                        }
                    }
                } else {
                    current->add(g);
                    stats.visits += n;
                    if (!requeued) {
                        if (!gDisplaceWarned) {
                            error(0, kSeverityWarning, "extreme displacement encountered");
                            gDisplaceWarned = true;
                        }
                        p->fFlags |= kFlagRequeued;
                        bool later = false;
                        for (TsyLong c = fColumn + 1; c <= lastColumn; ++c)
                            if (Bucket* b = bucket(fRow, c)) b->addPrimitive(p), later = true;
                        for (TsyLong r = fRow + 1; r <= lastRow; ++r)
                            for (TsyLong c = fColumn; c <= lastColumn; ++c)
                                if (Bucket* b = bucket(r, c)) b->addPrimitive(p), later = true;
                        keep = later;
                    } else {
                        // Deleted in the last bucket of its range.
                        keep = !(fRow >= lastRow && fColumn >= lastColumn);
                    }
                }
                Grid::release(g);
            }
        } else if (p->eyeSplit() && p->countSplit()) {
            p->split();
        }
        setAttribNames(nullptr, nullptr);
        if (!keep) delete p;
    }

    current->render();
    delete current;
    fBuckets[fRow][fColumn] = nullptr;

    ++fColumn;
    if (fColumn < fColumns) return 1;
    TsyLong H = imageHeight();
    TsyLong y0 = cropY0();
    TsyLong bh = bucketHeight();
    delete[] fBuckets[fRow];
    fBuckets[fRow] = nullptr;
    if (gImageOutput && H > 0)
        gImageOutput->flushRows(fRow * bh + y0, std::min((fRow + 1) * bh - 1 + y0, H - 1));
    ++fRow;
    fColumn = 0;
    if (fRow < fRows) return 1;
    delete[] fBuckets;
    fBuckets = nullptr;
    if (gImageOutput && H > 0 && y0 + fRows * bh <= H - 1)
        gImageOutput->flushRows(y0 + fRows * bh, H - 1);
    fRows = fColumns = 0;
    fRow = 0;
    fStarted = false;
    return 0;
}

TsyLong Scene::progress() const {
    if (!fBuckets || fRows < 1 || fColumns < 1) return 0;
    int64_t done = (static_cast<int64_t>(fRow) * fColumns + fColumn + 1) * 100;
    return static_cast<TsyLong>(done / (static_cast<int64_t>(fRows) * fColumns));
}

void Scene::render() {
    renderInit();
    if (!renderBucket()) return;
    uint16_t last = 0;
    do {
        uint16_t t = static_cast<uint16_t>(progress() / 10);
        if (t > last) {
            last = t;
            error(0, kSeverityInfo, "%d0%% complete", static_cast<int>(t));
        }
    } while (renderBucket());
}
