// The shading driver: runs the displacement, surface and atmosphere shaders
// of a grid's attributes over its vertices (smooth shading) or its
// micropolygons (flat shading), writing the inputs of the shading contract
// into the shaders' members and reading their outputs back.
#include <algorithm>
#include <vector>

#include "common/arglist.h"
#include "common/enums.h"
#include "common/mathfn.h"
#include "common/point.h"
#include "common/token.h"
#include "core/render/grid.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "shaders/shader.h"

namespace {

// The four parameter corners (0, 0), (1, 0), (0, 1), (1, 1) of a value that
// is interpolated bilinearly over the grid.
struct Corners {
    double c[4];
    double at(double u, double v) const { return bilerp(u, v, c[0], c[1], c[2], c[3]); }
    double du(double v) const { return (1 - v) * (c[1] - c[0]) + v * (c[3] - c[2]); }
    double dv(double u) const { return (1 - u) * (c[2] - c[0]) + u * (c[3] - c[1]); }
};

// Everything the driver works out once per grid.
class Driver {
public:
    explicit Driver(Grid& g);
    void run();

private:
    // Parameters of vertex (i, j), folded into the triangle of a
    // triangular grid.
    void params(double i, double j, double& u, double& v) const;
    // Last vertex index of vertex row j.
    int lastVertex(int j) const { return g_.rowVertices(j) - 1; }
    // Derivatives along u and v of a per-vertex field at vertex (i, j) by
    // the neighbour rule. Every neighbour read is clamped to the filled
    // length of the row it reads, so rows of triangular grids that are
    // shorter than their neighbours are never read past their end.
    template <class Field>
    void neighbour(Field const& X, int i, int j, Point& ddu, Point& ddv) const;
    // The inputs every evaluation shares: Ng from the derivatives, the
    // primitive's normal, plane, colour and opacity values, texture
    // coordinates with their derivatives, E, u and v.
    void common(Geometry& s, Point const& P, Point const& dPdu, Point const& dPdv, double u,
                double v);
    // Corner normals interpolated at (u, v).
    Point cornerNormal(double u, double v) const {
        return bilerp(u, v, normals_[0], normals_[1], normals_[2], normals_[3]);
    }
    Point eye(Point const& P) const { return perspective_ ? Point(0, 0, 0) : Point(P.x, P.y, 0); }
    Point faceNormal(Point const& dPdu, Point const& dPdv) const {
        Point n = dPdu ^ dPdv;
        return g_.fFlip ? -n : n;
    }
    void displace();
    void shadeSmooth();
    void shadeFlat();
    // Runs the surface (and atmosphere) at the point whose common inputs
    // and N are in the surface, and stores the result in vertex out.
    void surfaceAt(Point const& P, GridVertex& out);

    Grid& g_;
    Attrib& a_;
    Surface* surface_;
    Volume* atmosphere_;
    Displacement* displacement_;
    // Locals bound to "normal", "plane", "color", "opacity".
    Point localN_, localNg_;
    Color localCs_, localOs_;
    ParmList parms_;
    bool overrides_;     // the primitive gives any of the four locals
    bool hasNormals_;    // the primitive gives corner normals
    Point normals_[4];
    Corners s_, t_;
    double du_, dv_;
    bool perspective_;
};

Driver::Driver(Grid& g)
    : g_(g),
      a_(*g.fAttrib),
      surface_(g.fAttrib->fSurface),
      atmosphere_(g.fAttrib->fAtmosphere),
      displacement_(g.fAttrib->fDisplacement),
      localN_(0, 0, 0),
      localNg_(0, 0, 0),
      localCs_(g.fAttrib->fColor),
      localOs_(g.fAttrib->fOpacity),
      overrides_(false),
      hasNormals_(false),
      du_(g.fNu ? 1.0 / g.fNu : 1.0),
      dv_(g.fNv ? 1.0 / g.fNv : 1.0),
      perspective_(gOption && gOption->fPerspective == 1) {
    for (ArgListIterator it(g_.fPredefined); it.current(); ++it) {
        unsigned tok = it.current()->fToken;
        if (tok >= kTokNormal && tok <= kTokOpacity) overrides_ = true;
    }
    // The bindings are read only when the primitive gives one of the four
    // values; most grids skip building them.
    if (overrides_) {
        parms_.add(kTokOpacity, &localOs_);
        parms_.add(kTokColor, &localCs_);
        parms_.add(kTokPlane, &localNg_);
        parms_.add(kTokNormal, &localN_);
    }

    bool tri = g_.fTriangular != 0;
    if (ArgAssoc* n = g_.fPredefined.find(kTokNormal)) {
        if (n->fValues && n->fCount >= 3 && n->type() == kTypePoint) {
            Point const* p = static_cast<Point const*>(n->fValues);
            hasNormals_ = true;
            for (int k = 0; k < 3; ++k) normals_[k] = p[k];
            normals_[3] = (n->fCount >= 4 && !tri) ? p[3] : p[1] + p[2] - p[0];
        }
    }

    // Texture corners: "st" pairs, else "s" and "t" each, else the attributes.
    for (int k = 0; k < 4; ++k) {
        s_.c[k] = a_.fTextureS[k];
        t_.c[k] = a_.fTextureT[k];
    }
    ArgAssoc* st = g_.fPredefined.find(kTokSt);
    if (st && st->fValues && st->fCount >= 3 && st->type() == kTypePair) {
        double const* p = static_cast<double const*>(st->fValues);
        for (unsigned k = 0; k < 4 && k < st->fCount; ++k) {
            s_.c[k] = p[2 * k];
            t_.c[k] = p[2 * k + 1];
        }
    } else {
        ArgAssoc* s = g_.fPredefined.find(kTokS);
        if (s && s->fValues && s->fCount >= 3 && s->type() == kTypeFloat) {
            double const* p = static_cast<double const*>(s->fValues);
            for (unsigned k = 0; k < 4 && k < s->fCount; ++k) s_.c[k] = p[k];
        }
        ArgAssoc* t = g_.fPredefined.find(kTokT);
        if (t && t->fValues && t->fCount >= 3 && t->type() == kTypeFloat) {
            double const* p = static_cast<double const*>(t->fValues);
            for (unsigned k = 0; k < 4 && k < t->fCount; ++k) t_.c[k] = p[k];
        }
    }
    if (tri) {
        s_.c[3] = s_.c[1] + s_.c[2] - s_.c[0];
        t_.c[3] = t_.c[1] + t_.c[2] - t_.c[0];
    }
}

void Driver::params(double i, double j, double& u, double& v) const {
    u = i * du_;
    v = j * dv_;
    if (g_.fTriangular && u + v > 1) {
        if (g_.fNv > g_.fNu)
            u = 1 - v;
        else
            v = 1 - u;
    }
}

template <class Field>
void Driver::neighbour(Field const& X, int i, int j, Point& ddu, Point& ddv) const {
    int ilo = std::max(i - 1, 0);
    int ihi = std::min(i + 1, lastVertex(j));
    int jlo = std::max(j - 1, 0);
    int jhi = std::min(j + 1, static_cast<int>(g_.fNv));
    int lastLo = lastVertex(jlo), lastHi = lastVertex(jhi);
    Point const& loLo = X(std::min(ilo, lastLo), jlo);
    Point const& loHi = X(std::min(ilo, lastHi), jhi);
    Point const& hiLo = X(std::min(ihi, lastLo), jlo);
    Point const& hiHi = X(std::min(ihi, lastHi), jhi);
    if (ihi > ilo) {
        double tv = jhi > jlo ? double(j - jlo) / (jhi - jlo) : 0.0;
        ddu = (lerp(tv, hiLo, hiHi) - lerp(tv, loLo, loHi)) * (1.0 / (du_ * (ihi - ilo)));
    } else {
        ddu = Point(0, 0, 0);
    }
    if (jhi > jlo) {
        double tu = ihi > ilo ? double(i - ilo) / (ihi - ilo) : 0.0;
        ddv = (lerp(tu, loHi, hiHi) - lerp(tu, loLo, hiLo)) * (1.0 / (dv_ * (jhi - jlo)));
    } else {
        ddv = Point(0, 0, 0);
    }
}

void Driver::common(Geometry& s, Point const& P, Point const& dPdu, Point const& dPdv, double u,
                    double v) {
    localNg_ = faceNormal(dPdu, dPdv);
    if (overrides_) {
        parms_.override(g_.fPredefined);
        parms_.bilerp(u, v, g_.fPredefined);
    }
    s.s = s_.at(u, v);
    s.t = t_.at(u, v);
    s.dsdu = s_.du(v);
    s.dtdu = t_.du(v);
    s.dsdv = s_.dv(u);
    s.dtdv = t_.dv(u);
    s.E = eye(P);
    s.u = u;
    s.v = v;
}

void Driver::run() {
    if (!surface_) return;
    surface_->fLights = &a_.fLights;
    surface_->du = du_;
    surface_->dv = dv_;
    if (displacement_) {
        displacement_->du = du_;
        displacement_->dv = dv_;
        displace();
    } else {
        for (int j = 0; j <= g_.fNv; ++j) {
            GridVertex* row = g_.fRows[j];
            int n = g_.rowVertices(j);
            for (int i = 0; i < n; ++i) {
                GridVertex& x = row[i];
                if (hasNormals_) {
                    double u, v;
                    params(i, j, u, v);
                    x.N = cornerNormal(u, v);
                } else {
                    x.N = faceNormal(x.dPdu, x.dPdv);
                }
            }
        }
    }
    if (a_.fShadingModel == kShadingFlat)
        shadeFlat();
    else
        shadeSmooth();
}

// Scratch of per-vertex normals reused from grid to grid.
std::vector<Point>& scratch() {
    static std::vector<Point> buffer;
    return buffer;
}

void Driver::displace() {
    Displacement& d = *displacement_;
    int stride = g_.fNu + 1;
    // Cross products of the undisplaced derivatives, for dNdu and dNdv.
    std::vector<Point>& cross = scratch();
    if (!hasNormals_) {
        cross.resize(static_cast<size_t>(stride) * (g_.fNv + 1));
        for (int j = 0; j <= g_.fNv; ++j) {
            int n = g_.rowVertices(j);
            for (int i = 0; i < n; ++i)
                cross[j * stride + i] = g_.fRows[j][i].dPdu ^ g_.fRows[j][i].dPdv;
        }
    }
    auto crossAt = [&](int i, int j) -> Point const& { return cross[j * stride + i]; };
    for (int j = 0; j <= g_.fNv; ++j) {
        GridVertex* row = g_.fRows[j];
        int n = g_.rowVertices(j);
        for (int i = 0; i < n; ++i) {
            GridVertex& x = row[i];
            double u, v;
            params(i, j, u, v);
            d.P = x.P;
            d.dPdu = x.dPdu;
            d.dPdv = x.dPdv;
            common(d, x.P, x.dPdu, x.dPdv, u, v);
            d.N = hasNormals_ ? cornerNormal(u, v) : localNg_;
            d.Ng = localNg_;
            if (hasNormals_) {
                // Bilinear corner normals: their exact partial derivatives.
                d.dNdu = (normals_[1] - normals_[0]) * (1 - v) + (normals_[3] - normals_[2]) * v;
                d.dNdv = (normals_[2] - normals_[0]) * (1 - u) + (normals_[3] - normals_[1]) * u;
            } else {
                neighbour(crossAt, i, j, d.dNdu, d.dNdv);
            }
            d.defaultOutputs();
            d.interpolate(u, v, g_.fUser);
            d.evaluate();
            x.P = d.P;
            if (g_.fMoving) {
                d.P = x.PClose;
                d.defaultOutputs();
                d.interpolate(u, v, g_.fUser);
                d.evaluate();
                x.PClose = d.P;
            }
        }
    }
    // Derivatives and normals anew from the displaced positions.
    auto posAt = [&](int i, int j) -> Point const& { return g_.fRows[j][i].P; };
    for (int j = 0; j <= g_.fNv; ++j) {
        GridVertex* row = g_.fRows[j];
        int n = g_.rowVertices(j);
        for (int i = 0; i < n; ++i) {
            GridVertex& x = row[i];
            neighbour(posAt, i, j, x.dPdu, x.dPdv);
            x.N = faceNormal(x.dPdu, x.dPdv);
        }
    }
}

void Driver::surfaceAt(Point const& P, GridVertex& out) {
    Surface& s = *surface_;
    s.Ng = localNg_;
    if (overrides_) s.N = localN_;
    s.Cs = localCs_;
    s.Os = localOs_;
    s.I = P - s.E;
    s.defaultOutputs();
    s.interpolate(s.u, s.v, g_.fUser);
    s.evaluate();
    if (!atmosphere_) {
        out.Ci = s.Ci;
        out.Oi = s.Oi;
        return;
    }
    Volume& a = *atmosphere_;
    a.P = P;
    a.E = s.E;
    a.I = P - s.E;
    a.Ci = s.Ci;
    a.Oi = s.Oi;
    a.defaultOutputs();
    a.evaluate();
    out.Ci = a.Ci;
    out.Oi = a.Oi;
}

void Driver::shadeSmooth() {
    Surface& s = *surface_;
    auto normalAt = [&](int i, int j) -> Point const& { return g_.fRows[j][i].N; };
    for (int j = 0; j <= g_.fNv; ++j) {
        GridVertex* row = g_.fRows[j];
        int n = g_.rowVertices(j);
        for (int i = 0; i < n; ++i) {
            GridVertex& x = row[i];
            double u, v;
            params(i, j, u, v);
            s.P = x.P;
            s.dPdu = x.dPdu;
            s.dPdv = x.dPdv;
            s.N = x.N;
            localN_ = x.N;
            common(s, x.P, x.dPdu, x.dPdv, u, v);
            neighbour(normalAt, i, j, s.dNdu, s.dNdv);
            surfaceAt(x.P, x);
        }
    }
}

void Driver::shadeFlat() {
    Surface& s = *surface_;
    for (int j = 0; j < g_.fNv; ++j) {
        int m = g_.microRow(j);
        GridVertex* r0 = g_.fRows[j];
        GridVertex* r1 = g_.fRows[j + 1];
        for (int i = 0; i < m; ++i) {
            GridVertex& c00 = r0[i];
            GridVertex const& c10 = r0[i + 1];
            GridVertex const& c01 = r1[i];
            GridVertex const& c11 = r1[i + 1];
            double u, v;
            params(i + 0.5, j + 0.5, u, v);
            Point P = (c00.P + c10.P + c01.P + c11.P) * 0.25;
            Point dPdu = (c00.dPdu + c10.dPdu + c01.dPdu + c11.dPdu) * 0.25;
            Point dPdv = (c00.dPdv + c10.dPdv + c01.dPdv + c11.dPdv) * 0.25;
            Point N = (c00.N + c10.N + c01.N + c11.N) * 0.25;
            s.P = P;
            s.dPdu = dPdu;
            s.dPdv = dPdv;
            s.N = N;
            localN_ = N;
            common(s, P, dPdu, dPdv, u, v);
            s.dNdu = ((c10.N + c11.N) * 0.5 - (c00.N + c01.N) * 0.5) * (1.0 / du_);
            s.dNdv = ((c01.N + c11.N) * 0.5 - (c00.N + c10.N) * 0.5) * (1.0 / dv_);
            surfaceAt(P, c00);
        }
    }
}

}  // namespace

void Grid::shade() {
    if (!fAttrib || !fRows) return;
    Driver driver(*this);
    driver.run();
}
