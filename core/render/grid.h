// Grids of micropolygons: what a primitive's dice produces and what the
// buckets sample. A Grid holds rows of vertices (camera space after dice,
// raster space after project) together with the attributes and parameters
// of the primitive it came from. A MicroPolygon is a view of one cell of a
// grid; a GridIterator walks the cells row by row.
#ifndef TSY_CORE_RENDER_GRID_H
#define TSY_CORE_RENDER_GRID_H

#include <cstdint>

#include "common/arglist.h"
#include "common/point.h"

class Attrib;
class Transform;

// One vertex of a grid: seven triples of doubles.
struct GridVertex {
  Point P;       // camera space after dice; raster x, y and normalised depth after project
  Point PClose;  // shutter-close position (moving grids only), projected like P
  Point N;       // surface normal, written by the shading driver
  Point dPdu;    // derivatives of the position along u and v in camera space
  Point dPdv;
  Color Ci;      // colour, written by shading; zero when made
  Color Oi;      // opacity, written by shading; zero when made
};

// Allocates nv + 1 rows of nu + 1 vertices, every field zero (colour and
// opacity included), as one block. The rows go to Grid::Grid, which owns
// and frees them; rows made any other way must not be given to a grid.
GridVertex** newGridVertices(uint16_t nu, uint16_t nv);

class Grid {
 public:
  // Takes ownership of the rows (from newGridVertices), counts the Attrib,
  // starts with no reference, and sorts copies of the parameter entries:
  // tokens 1 to 3 are dropped, 4 to 10 go to fPredefined, every other token
  // to fUser, in their order. Both lists are then carried into camera space
  // by the transform's matrix (a null transform leaves them as given).
  Grid(uint16_t nu, uint16_t nv, GridVertex** rows, Attrib* attrib, Transform* transform,
       uint32_t serial, short flip, short triangular, short moving, ArgList const& parameters);
  ~Grid();
  Grid(Grid const&) = delete;
  Grid& operator=(Grid const&) = delete;

  // Runs the shaders of the attributes over the grid (the shading driver).
  void shade();
  // Carries every vertex (and its close position when moving) to raster
  // space; depth becomes (z - near) / (far - near) under a projection.
  void project();

  // Buckets take and release references; the last release destroys it.
  void addRef() { ++fCount; }
  static void release(Grid* grid);

  // Vertices in vertex row j (fNu + 1 for rectangular grids; the
  // triangular rule otherwise).
  int rowVertices(int j) const {
    if (!fTriangular || j == 0) return fNu + 1;
    return microRow(j - 1) + 1;
  }
  // Micropolygons in micropolygon row r.
  int microRow(int r) const {
    if (!fTriangular || fNv == 0) return fNu;
    return fNu - static_cast<int>((static_cast<int64_t>(r) * fNu) / fNv);
  }

  uint32_t fCount;           // references held by buckets
  uint16_t fNu, fNv;         // micropolygons along u and v
  GridVertex** fRows;        // fNv + 1 rows of fNu + 1 vertices (one block)
  Attrib* fAttrib;           // counted shared snapshot
  uint32_t fSerial;          // drawing order of the paint hider
  uint16_t fFlip;            // transform handedness differs from the orientation
  uint16_t fTriangular;      // rows of decreasing length
  uint16_t fMoving;          // vertices carry a shutter-close position
  ArgList fPredefined;       // tokens 4 to 10
  ArgList fUser;             // every other parameter
};

// A view of the cell (u, v) of a grid. Corners 00, 10, 01, 11 are the
// vertices (u, v), (u + 1, v), (u, v + 1), (u + 1, v + 1).
class MicroPolygon {
 public:
  explicit MicroPolygon(Grid* grid) : fGrid(grid), fU(0), fV(0), fFacing(0) {}
  void set(uint16_t u, uint16_t v) {
    fU = u;
    fV = v;
  }

  // Twice the signed area of the outline 00 -> 10 -> 11 -> 01, sign
  // reversed (raster x and y only).
  static double quadArea(Point const& a, Point const& b, Point const& c, Point const& d) {
    return (b.x - a.x) * (b.y + a.y) + (d.x - b.x) * (b.y + d.y) + (c.x - d.x) * (d.y + c.y) +
           (a.x - c.x) * (a.y + c.y);
  }
  // 1 when the micropolygon is degenerate or faces away under one-sided
  // attributes; sets the facing flag that sample then uses. Moving grids
  // are never culled here.
  short isCulled();
  // Raster x, y and depth range of the corners (and close corners), widened
  // for the lens.
  Bound bound() const;
  // The hit test at one sample: 1 with depth, colour and opacity written,
  // or 0 with the outputs untouched. Lens offsets are in raster units.
  short sample(double x, double y, double lensX, double lensY, double time, double* depth,
               Color* colour, Color* opacity);

  GridVertex const& corner(int du, int dv) const { return fGrid->fRows[fV + dv][fU + du]; }

  Grid* fGrid;
  uint16_t fU;       // column
  uint16_t fV;       // row
  uint16_t fFacing;  // set by isCulled
};

// Walks the micropolygons of a grid, row by row.
class GridIterator {
 public:
  explicit GridIterator(Grid* grid) : fGrid(grid), fPoly(grid) { reset(); }
  // Column 0, row 0, row length fNu.
  void reset();
  // The next micropolygon, or null at the end.
  MicroPolygon* next();

  Grid* fGrid;
  MicroPolygon fPoly;
  uint16_t fColumn;
  uint16_t fRow;
  uint16_t fLength;  // micropolygons in the current row
};

#endif
