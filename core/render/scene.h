// The scene: the bucket grid of the image being rendered, the filing of
// primitives into their first bucket, the bucket-by-bucket render loop, and
// the geometric requests that make primitives (with motion pairing).
#ifndef TSY_CORE_RENDER_SCENE_H
#define TSY_CORE_RENDER_SCENE_H

#include <cstdint>
#include <vector>

#include "common/platform.h"

class Bucket;
class Grid;
// Counters of the last render, reset when Scene::renderInit starts a frame:
// the render loop counts the primitives it takes from the buckets (pieces),
// the grids and micropolygons it dices and the micropolygon-bucket visits
// (each grid's micropolygons once per bucket it is handed to), the buckets
// the samples they place, and grids count how many of them live at once.
// The benchmark prints them.
struct RenderStats {
    uint64_t pieces;
    uint64_t grids;
    uint64_t micropolygons;
    uint64_t visits;
    uint64_t seams;  // strips that closed gaps between pieces' grids
    uint64_t samples;
    uint64_t liveGrids;  // grids alive now (not reset with the others)
    uint64_t peakGrids;  // most grids alive at once since the reset
};
RenderStats& renderStats();

class Primitive;
class Object;

class Scene {
public:
    Scene();
    ~Scene();
    Scene(Scene const&) = delete;
    Scene& operator=(Scene const&) = delete;

    // Deletes every bucket still in the grid (with the primitives waiting
    // in them, each once) and the grid itself, drops a primitive held for
    // its motion twin, forgets the object under definition (the graphics
    // state's object list owns it); the current bucket goes back to (0, 0).
    void flush();
    // Builds the bucket grid over the crop window of the image output.
    void init();

    // Routes a new primitive: to the object under definition, to the motion
    // hold inside a motion block, else into the bucket grid. Takes ownership.
    void add(Primitive* p);
    // Culls the primitive or files it in its first bucket. Takes ownership.
    void insert(Primitive* p);

    // Starts the bucket loop (or resumes it at the current bucket).
    void renderInit();
    // Renders the current bucket and moves on: 1 while buckets remain,
    // 0 once the last bucket is done or without a grid.
    short renderBucket();
    // Percentage of buckets done (0 without a grid).
    TsyLong progress() const;
    // The whole loop, with "%d0%% complete" info messages.
    void render();

    void setObject(Object* object) { fObject = object; }
    Object* object() const { return fObject; }
    Primitive* blurred() const { return fBlurred; }
    bool hasGrid() const { return fBuckets != nullptr; }
    TsyLong columns() const { return fColumns; }
    TsyLong rows() const { return fRows; }
    TsyLong column() const { return fColumn; }
    TsyLong row() const { return fRow; }
    // Raster window: xmin, xmax, ymin, ymax.
    double const* window() const { return fWindow; }
    // The bucket at (row, column), or null when rendered or out of range.
    Bucket* bucket(TsyLong row, TsyLong column) const;

    // Geometric requests (the parameter list n, tokens, values comes last).
    void polygon(TsyLong nvertices, TsyLong n, unsigned int const* tokens, void* const* values);
    void generalPolygon(TsyLong nloops, TsyLong const* nvertices, TsyLong n,
                        unsigned int const* tokens, void* const* values);
    void polygonMesh(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices, TsyLong n,
                     unsigned int const* tokens, void* const* values);
    void generalPolygonMesh(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                            TsyLong const* vertices, TsyLong n, unsigned int const* tokens,
                            void* const* values);
    void patch(int type, TsyLong n, unsigned int const* tokens, void* const* values);
    void patchMesh(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
                   unsigned int const* tokens, void* const* values);
    void nurb(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
              double const* vknot, double vmin, double vmax, TsyLong n, unsigned int const* tokens,
              void* const* values);
    void nurbMesh(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                  TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
                  TsyLong n, unsigned int const* tokens, void* const* values);
    void sphere(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                unsigned int const* tokens, void* const* values);
    void cone(double radius, double height, double cutheight, double thetamax, TsyLong n,
              unsigned int const* tokens, void* const* values);
    void cylinder(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                  unsigned int const* tokens, void* const* values);
    void hyperboloid(double const* point1, double const* point2, double thetamax, TsyLong n,
                     unsigned int const* tokens, void* const* values);
    void paraboloid(double rmax, double zmin, double zmax, double thetamax, TsyLong n,
                    unsigned int const* tokens, void* const* values);
    void disk(double inner, double outer, double thetamax, TsyLong n, unsigned int const* tokens,
              void* const* values);
    void torus(double majorradius, double minorradius, double phimin, double phimax,
               double thetamax, TsyLong n, unsigned int const* tokens, void* const* values);
    void procedural(void* data, double const* bound, void (*subdivide)(void* data, double detail),
                    void (*free)(void* data));
    void objectInstance(void const* object);

private:
    // First line of the crop window in pixels (0 without an image output).
    TsyLong cropY0() const;
    // Deletes the buckets and the row arrays, leaving no grid.
    void freeGrid();
    // Narrows the bucket range [firstRow, lastRow] x [firstColumn,
    // lastColumn] to the buckets that a projected grid's vertices reach.
    void gridRange(Grid const& g, TsyLong& firstRow, TsyLong& lastRow, TsyLong& firstColumn,
                   TsyLong& lastColumn) const;
    // Gives a projected grid to the buckets it reaches, from the current
    // bucket up to the last row and column of its primitive.
    void hand(Grid& g, uint64_t micropolygons, TsyLong lastRow, TsyLong lastColumn);
    // Prepends p to the waiting list of bucket (row, column).
    void file(Primitive* p, TsyLong row, TsyLong column);
    // The steps of a geometric request after its own checks: inside a
    // motion block with a primitive held, pairs with it when it is a T
    // (close(T*) gives it the shutter-close geometry) and files it, else
    // reports the mismatch and drops it;
    // otherwise makes a new primitive (make()) and adds it.
    template <class T, class Make, class Close> void request(Make make, Close close);

    Bucket*** fBuckets;
    TsyLong fColumns, fRows;
    TsyLong fColumn, fRow;
    double fWindow[4];
    Object* fObject;
    Primitive* fBlurred;
    // The loop has started on the current grid (rows above the crop window
    // are written): renderInit then resumes instead of starting over.
    bool fStarted;
    std::vector<Grid*> fSeams;  // the seam grids of the grid being handed out
};

class Boundw;
class Matrix;
// The side-plane test of a piece: whether the camera-space bound lies wholly outside one of the four planes through the
// eye that the window's edges make under the camera-to-raster matrix
// (window: xmin, xmax, ymin, ymax).
bool outsideSidePlane(Boundw const& b, Matrix const& toRaster, double const* window);
// Whether every part of a 4 x 4 division of the primitive's parameters has
// a camera-space bound wholly outside the window or one of its side planes
// (`raster` is the primitive's whole bound in raster space). Tested only
// where the primitive's box spans a wide range of depths in front of the
// eye, which makes the box's image far larger than the primitive's.
bool partsOutsideView(Primitive const& p, Boundw const& raster, double const* window);
// Raises x and y to the least raster x and y of the camera-space box's
// image, from its corners; leaves them when a corner lies at or behind
// the eye (the image is unbounded there).
void projectedMinimum(Boundw const& b, Matrix const& toRaster, double& x, double& y);
// Whether the camera-space bound is larger (its longest side) than its
// distance from the eye.
bool largerThanItsDistance(Boundw const& b);

// The one scene of the process (null before tsycoreBegin / after tsycoreEnd).
extern Scene* gScene;
// Set once the extreme-displacement warning was given in this render.
extern bool gDisplaceWarned;

#endif
