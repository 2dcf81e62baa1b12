// The standard's requests as native calls on the bytestream writer.
//
// Parameter names become native ids first (which may write tsyQuark lines
// for names seen the first time), then the request's own words, in the
// order the bytestream must show them. Named requests prefix the binding's
// messages with their name and run with the binding's allocation-failure
// handler, whose std::bad_alloc ends the request here, at the C boundary.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "interfaces/ri2tsy/binding.h"
#include "interfaces/stream/include/tsystream.h"

using namespace ri2tsy;

extern "C" {
// The standard bases (values as the core holds them), row-major for row
// vectors. RiBasis recognises them by address.
RtBasis RiBezierBasis = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};
// The divisions use 1.0 and not 1 because integer 1 / 6 would be zero. With row vector (t^3, t^2,
// t, 1) the last row holds the weights at t = 0, here 1/6, 4/6, 1/6 and 0, so the curve passes
// near its control points, not through them.
RtBasis RiBSplineBasis = {{-1.0 / 6, 3.0 / 6, -3.0 / 6, 1.0 / 6},
                          {3.0 / 6, -6.0 / 6, 3.0 / 6, 0},
                          {-3.0 / 6, 0, 3.0 / 6, 0},
                          {1.0 / 6, 4.0 / 6, 1.0 / 6, 0}};
// At t = 0 the last row selects the second control point. At t = 1 the columns add up to 0, 0, 1,
// 0, which selects the third.
RtBasis RiCatmullRomBasis = {{-0.5, 1.5, -1.5, 0.5}, {1, -2.5, 2, -0.5}, {-0.5, 0, 0.5, 0},
                             {0, 1, 0, 0}};
// The columns weight point, tangent, point, tangent in that order. At t = 1 they add up to 0, 0,
// 1, 0, the second point. basisKind pairs this layout with step 2, one point and its tangent.
RtBasis RiHermiteBasis = {{2, 1, -2, 1}, {-3, -2, 3, -1}, {0, 1, 0, 0}, {1, 0, 0, 0}};
RtBasis RiPowerBasis = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// The standard filters are known to the core by kind; these stand for them.
// Each must keep an address of its own (no code folding).
RtFloat RiGaussianFilter(RtFloat, RtFloat, RtFloat, RtFloat) { return 0.0; }
RtFloat RiBoxFilter(RtFloat, RtFloat, RtFloat, RtFloat) { return 0.0; }
RtFloat RiTriangleFilter(RtFloat, RtFloat, RtFloat, RtFloat) { return 0.0; }
RtFloat RiCatmullRomFilter(RtFloat, RtFloat, RtFloat, RtFloat) { return 0.0; }
RtFloat RiSincFilter(RtFloat, RtFloat, RtFloat, RtFloat) { return 0.0; }
}

namespace {

// Values remembered across frames and RiBegin.
RtInt gGridSize = 256, gBucketWidth = 16, gBucketHeight = 16;
// Both biases are kept because a single RiOption call may name just one of them, while
// tsyShadowBias takes the pair.
RtFloat gBias0 = 0.15, gBias1 = 0.3;

// Disk heights within this distance of zero count as zero, so disk() writes no transform for them.
constexpr RtFloat kTiny = 1e-10;

// Names a request for its duration.
class RequestName {
 public:
  // The destructor clears the name and does not restore an earlier one, so two of these must not
  // nest: the inner one would leave the rest of the outer request unnamed.
  explicit RequestName(char const* name) { setRequestName(name); }
  ~RequestName() { setRequestName(nullptr); }
  // A copy would clear the name when it died, while the original request was still running.
  RequestName(RequestName const&) = delete;
  RequestName& operator=(RequestName const&) = delete;
};

// Storage for a short list in the object, a longer one on the heap.
template <class T>
class Scratch {
 public:
  // Up to 16 elements live in fInline; 17 or more take new T[n], which may throw std::bad_alloc,
  // so build one only under PLAIN. For the plain types used here the elements start uninitialised
  // and must be written before they are read.
  explicit Scratch(RtInt n) : fData(n > kInline ? new T[n] : fInline) {}
  ~Scratch() {
    // fData equals fInline exactly when nothing was allocated, so this comparison serves as the
    // ownership flag.
    if (fData != fInline) delete[] fData;
  }
  // A copied fData would point into the other object's fInline or be deleted twice.
  Scratch(Scratch const&) = delete;
  Scratch& operator=(Scratch const&) = delete;
  T* data() { return fData; }

 private:
  static constexpr RtInt kInline = 16;
  T fInline[kInline];
  T* fData;
};

// A variadic list collected into counted arrays.
class RiList {
 public:
  // Reads the list twice: count() walks a copy to find the length, then the loop takes the pairs
  // from args itself. Afterwards the caller may only va_end its va_list, which is what LISTED
  // does.
  explicit RiList(va_list args) : fCount(count(args)), fTokens(fCount), fValues(fCount) {
    for (RtInt i = 0; i < fCount; ++i) {
      // The token must be fetched before its value, in separate statements, because va_arg moves
      // through the list in call order.
      fTokens.data()[i] = va_arg(args, RtToken);
      fValues.data()[i] = va_arg(args, RtPointer);
    }
  }
  RtInt n() const { return fCount; }
  // An empty list gives null here and in values(), although Scratch would have inline storage to
  // point at. The natives then see a count of 0 with null arrays.
  RtToken* tokens() { return fCount ? fTokens.data() : nullptr; }
  RtPointer* values() { return fCount ? fValues.data() : nullptr; }

 private:
  // Counts token and value pairs up to the null token that ends the list; no value is read after
  // it. The list "a", &x, null gives 1, and a lone null gives 0. A caller that leaves out the null
  // sends the walk past its arguments.
  static RtInt count(va_list args) {
    va_list walk;
    // The walk needs its own copy, since advancing args would leave nothing for the constructor to
    // collect.
    va_copy(walk, args);
    RtInt n = 0;
    while (va_arg(walk, RtToken) != nullptr) {
      (void)va_arg(walk, RtPointer);
      ++n;
    }
    va_end(walk);
    return n;
  }
  // Must stay declared before the two arrays: members are initialised in declaration order and
  // both sizes come from fCount.
  RtInt fCount;
  Scratch<RtToken> fTokens;
  Scratch<RtPointer> fValues;
};

// Compares by address, so t has to be the binding's own Token and not an equal text. A null t
// matches nothing, which lets callers pass the result of a lookup unchecked.
bool is(Token const* t, StandardToken which) { return t && t == standard(which); }
Token* tokenAt(RtToken const* tokens, RtInt i) { return lookup(tokens[i]); }
// Values arrive as pointers to the data, even for a single number. Neither this nor intAt checks
// for null, so values[i] must point at an object of the type its parameter name calls for.
RtFloat realAt(RtPointer const* values, RtInt i) { return *static_cast<RtFloat*>(values[i]); }
RtInt intAt(RtPointer const* values, RtInt i) { return *static_cast<RtInt*>(values[i]); }
// A string value is a pointer to a char*, one level deeper than the text itself. The char* that
// comes back may be null, and display() tests for that where it compares the text.
char* textAt(RtPointer const* values, RtInt i) { return *static_cast<char**>(values[i]); }

// The shader requests: parameter ids first, then the shader's.
using ShaderCall = void (*)(unsigned, TsyLong, unsigned const*, void* const*);
void shader(ShaderCall call, RtToken name, RtInt n, RtToken* tokens, RtPointer* values) {
  TokenIds ids(n, tokens);
  // A statement of its own, because tokenId may write a declaration. As an argument of call() it
  // would still precede the call, but its order against the other arguments would be unspecified.
  unsigned const id = tokenId(name);
  call(id, n, ids.ids(), values);
}

// Passes the light on with a private copy of the pointer array. Entries that are cone angles are
// redirected to converted numbers in degrees; the others keep pointing at the caller's data.
RtLightHandle lightSource(RtToken name, RtInt n, RtToken* tokens, RtPointer* values) {
  TokenIds ids(n, tokens);
  unsigned const id = tokenId(name);
  // Cone angles arrive in radians; the native lights take degrees. The
  // caller's values stay as they are.
  Scratch<RtPointer> passed(n);
  // One slot for each parameter, so slot i can be addressed without counting angles. The storage
  // does not move and outlives the native call, which keeps the pointers in passed valid.
  Scratch<RtFloat> degrees(n);
  for (RtInt i = 0; i < n; ++i) {
    passed.data()[i] = values[i];
    Token* t = tokenAt(tokens, i);
    if (is(t, kStdCONEANGLE) || is(t, kStdCONEDELTAANGLE)) {
      // An angle of pi / 6, about 0.5236, becomes 30.
      degrees.data()[i] = realAt(values, i) * (180 / 3.141592653589793);
      passed.data()[i] = &degrees.data()[i];
    }
  }
  // Keeps the convention of RiList that an empty list has a null value array.
  return tsyLightSourceV(id, n, ids.ids(), n > 0 ? passed.data() : nullptr);
}

// Reads the parameters before choosing the view, because the perspective call takes fov as an
// argument. Without a fov the angle is 90; if fov is given twice the last one wins.
void projection(RtToken name, RtInt n, RtToken* tokens, RtPointer* values) {
  RtFloat fov = 90;
  bool fovGiven = false;
  for (RtInt i = 0; i < n; ++i) {
    if (is(tokenAt(tokens, i), kStdFOV)) {
      fov = realAt(values, i);
      fovGiven = true;
    }
  }
  bool perspective = false;
  // A null name is a legal choice of its own, the identity view, and not an unknown projection.
  if (!name) {
    tsyViewIdentity();
  } else {
    Token* t = lookup(name);
    if (is(t, kStdPERSPECTIVE)) {
      perspective = true;
      tsyViewPerspective(fov);
    } else {
      // A name without a token (t null) also becomes orthographic, but raises no message here, as
      // the message needs t->fName.
      if (t && !is(t, kStdORTHOGRAPHIC))
        riError(42, 2, "unknown projection type \"%s\", using orthographic", t->fName.text());
      tsyViewOrthographic();
    }
  }
  // Checked last so that it covers the null, orthographic and unknown cases alike. The view has
  // been set by then, and the fov is simply not used.
  if (fovGiven && !perspective) riError(43, 2, "only perspective projection has fov");
}

// Works in three stages: the output itself, its samples, then the parameters. An unknown type ends
// the request before anything is written; the mode is examined only after the output call.
void display(RtToken name, RtToken type, RtToken mode, RtInt n, RtToken* tokens,
             RtPointer* values) {
  Token* t = findDeclared(type);
  if (!t) return;
  if (is(t, kStdFRAMEBUFFER)) {
    // This output takes just the name. The three file-like types below share one branch and one
    // format, TIFF.
    tsyOutputDisplay(name);
  } else if (is(t, kStdFILE) || is(t, kStdTIFF) || is(t, kStdSHADOW)) {
    tsyOutputFile(TSY_FORMAT_TIFF, name);
  } else {
    riError(42, 2, "unknown display type \"%s\"", t->fName.text());
    return;
  }
  Token* m = findDeclared(mode);
  if (!m) return;
  static StandardToken const kModes[] = {kStdRGB, kStdA, kStdRGBA, kStdZ, kStdRGBZ, kStdAZ, kStdRGBAZ};
  bool known = false;
  // Membership in kModes is the gate for the next step, which passes the token's id straight
  // through. A new mode must be added to the array or it is reported as unknown.
  for (StandardToken s : kModes) known = known || is(m, s);
  if (!known) {
    riError(42, 2, "%s: unknown display mode \"%s\"", name ? name : "null", m->fName.text());
    return;
  }
  // The mode word's own id serves as the native sample code, so no translation table is needed.
  tsyOutputSamples(m->fId);
  // Resolution and unit come as separate parameters in either order, but go out in one call, so
  // they are collected in the loop and written after it.
  RtInt xres = 0, yres = 0;
  char const* unit = nullptr;
  for (RtInt i = 0; i < n; ++i) {
    Token* p = tokenAt(tokens, i);
    if (!p) continue;
    if (is(p, kStdORIGIN)) {
      // The value points at two integers, x then y; resolution below has the same layout.
      RtInt const* xy = static_cast<RtInt*>(values[i]);
      tsyRasterOrigin(xy[0], xy[1]);
    } else if (is(p, kStdRESOLUTION)) {
      RtInt const* xy = static_cast<RtInt*>(values[i]);
      xres = xy[0];
      yres = xy[1];
    } else if (is(p, kStdRESOLUTIONUNIT)) {
      unit = textAt(values, i);
    } else if (is(p, kStdCOMPRESSION)) {
      char const* c = textAt(values, i);
      // A null string must not reach strcmp. A word other than the three below is skipped without
      // a message, and no compression call is made for it.
      if (!c) continue;
      if (std::strcmp(c, "LZW") == 0)
        tsyOutputCompression(TSY_COMPRESS_LZW);
      else if (std::strcmp(c, "packbits") == 0)
        tsyOutputCompression(TSY_COMPRESS_PACKBITS);
      else if (std::strcmp(c, "jpeg") == 0)
        tsyOutputCompression(TSY_COMPRESS_JPEG);
    }
  }
  // Needs a unit and two positive numbers: a resolution of 300 by 300 without a unit writes
  // nothing. The zero start values make a missing resolution fail the same test.
  if (unit && xres > 0 && yres > 0) {
    if (std::strcmp(unit, "inch") == 0)
      tsyOutputResolution(xres, yres, TSY_UNIT_INCH);
    else if (std::strcmp(unit, "centimeter") == 0)
      tsyOutputResolution(xres, yres, TSY_UNIT_CENTIMETER);
  }
}

// The hider itself is set first and then its parameters. A null type asks for no hider at all,
// whereas an unknown word is reported and falls back to the z-buffer.
void hider(RtToken type, RtInt n, RtToken* tokens, RtPointer* values) {
  if (!type) {
    tsyHider(TSY_HIDER_NONE);
  } else {
    Token* t = lookup(type);
    if (is(t, kStdHIDDEN)) {
      tsyHider(TSY_HIDER_ZBUFFER);
    } else if (is(t, kStdPAINT)) {
      tsyHider(TSY_HIDER_PAINT);
    } else {
      // Uses nameOf(type) and not t->fName because t may be null here.
      riError(42, 2, "unknown hider type \"%s\", using hidden", nameOf(type));
      tsyHider(TSY_HIDER_ZBUFFER);
    }
  }
  // Jitter arrives as an integer switch: any nonzero value becomes the amount 0.5, zero becomes 0.
  // Other parameter names are passed over.
  for (RtInt i = 0; i < n; ++i)
    if (is(tokenAt(tokens, i), kStdJITTER)) tsySampleJitter(intAt(values, i) != 0 ? 0.5 : 0);
}

// Handles the three option groups tested below. Other groups, and unknown parameters inside a
// known group, are ignored without a message here.
void option(RtToken name, RtInt n, RtToken* tokens, RtPointer* values) {
  Token* t = lookup(name);
  if (!t) return;
  if (is(t, kStdLIMITS)) {
    for (RtInt i = 0; i < n; ++i) {
      Token* p = tokenAt(tokens, i);
      if (is(p, kStdBUCKETSIZE)) {
        RtInt const* size = static_cast<RtInt*>(values[i]);
        gBucketWidth = size[0];
        gBucketHeight = size[1];
        // tsyTune takes the grid and bucket sizes together, so a change to one resends the
        // remembered others. From the starting values, a grid size of 64 alone gives tsyTune(64,
        // 16, 16).
        tsyTune(gGridSize, gBucketWidth, gBucketHeight);
      } else if (is(p, kStdGRIDSIZE)) {
        gGridSize = intAt(values, i);
        tsyTune(gGridSize, gBucketWidth, gBucketHeight);
      } else if (is(p, kStdTEXTUREMEMORY)) {
        tsyMapMemory(intAt(values, i));
      } else if (is(p, kStdZTHRESHOLD)) {
        tsyOpacityLimit(realAt(values, i));
      } else if (is(p, kStdEXTREMEDISPLACEMENT)) {
        tsyDisplaceLimit(intAt(values, i));
      } else if (is(p, kStdEYESPLITS)) {
        tsySplitLimit(intAt(values, i));
      }
    }
  } else if (is(t, kStdSHADOW)) {
    for (RtInt i = 0; i < n; ++i) {
      Token* p = tokenAt(tokens, i);
      if (is(p, kStdBIAS0)) gBias0 = realAt(values, i);
      if (is(p, kStdBIAS1)) gBias1 = realAt(values, i);
    }
    // Sent once after the loop, so naming both biases produces one call with both new values. The
    // starting values 0.15 and 0.3 scale to 0.003 and 0.004.
    tsyShadowBias(gBias0 * 0.02, gBias1 * 0.013333333333333334);
  } else if (is(t, kStdSEARCHPATH)) {
    for (RtInt i = 0; i < n; ++i)
      if (is(tokenAt(tokens, i), kStdTEXTURE)) tsyMapPath(textAt(values, i));
  }
}

// Same dispatch as option(): the group word picks a branch, then each parameter is matched by
// token. Words that match nothing have no effect.
void attribute(RtToken name, RtInt n, RtToken* tokens, RtPointer* values) {
  Token* t = lookup(name);
  if (!t) return;
  if (is(t, kStdDICE)) {
    // Only the low 16 bits of the value are kept, since the native call takes a short: 65537
    // arrives as 1.
    for (RtInt i = 0; i < n; ++i)
      if (is(tokenAt(tokens, i), kStdBINARY))
        tsyDiceBinary(static_cast<short>(intAt(values, i) & 0xffff));
  } else if (is(t, kStdDISPLACEMENTBOUND)) {
    // Declared outside the loop because the native call is made for each parameter: one that
    // follows the sphere radius then repeats that radius and does not reset it to zero.
    RtFloat bound = 0;
    for (RtInt i = 0; i < n; ++i) {
      if (is(tokenAt(tokens, i), kStdSPHERE)) bound = realAt(values, i);
      tsyBoundDisplacement(bound);
    }
  } else if (is(t, kStdIDENTIFIER)) {
    for (RtInt i = 0; i < n; ++i) {
      Token* p = tokenAt(tokens, i);
      if (is(p, kStdNAME)) tsyObjectName(textAt(values, i));
      if (is(p, kStdSHADINGGROUP)) tsyGroupName(textAt(values, i));
    }
  }
}

// The FilterKind of a standard filter function; 0 (reported) for another.
int filterCode(RtFilterFunc filter) {
  // Matches by function address, so a caller's own function with the same shape is not recognised.
  // The result 0 can mean "not standard" only as long as no TSY_FILTER_ code used here is 0.
  if (filter == RiGaussianFilter) return TSY_FILTER_GAUSSIAN;
  if (filter == RiBoxFilter) return TSY_FILTER_BOX;
  if (filter == RiTriangleFilter) return TSY_FILTER_TRIANGLE;
  if (filter == RiCatmullRomFilter) return TSY_FILTER_CATMULLROM;
  if (filter == RiSincFilter) return TSY_FILTER_SINC;
  return 0;
}

// The message is raised here and not in filterCode, because RiPixelFilter treats the same 0 as a
// custom filter. Map making has no custom route, so its callers give up on 0.
int makeFilter(RtFilterFunc filter) {
  int code = filterCode(filter);
  if (!code) riError(42, 2, "unknown filter function");
  return code;
}

// The MapWrap code of a wrap word; 0 (reported) for another.
TsyLong wrapCode(RtToken word) {
  Token* t = findDeclared(word);
  if (!t) return 0;
  if (is(t, kStdPERIODIC)) return TSY_MAPWRAP_TILE;
  if (is(t, kStdCLAMP)) return TSY_MAPWRAP_CLAMP;
  if (is(t, kStdBLACK)) return TSY_MAPWRAP_BLACK;
  riError(42, 2, "unknown wrap mode \"%s\"", t->fName.text());
  return 0;
}

using MakeCall = void (*)(char const*, char const*, ...);
// Shared by texture and bump maps, which differ only in call. Filter and both wraps are checked
// before anything is made, so one bad word means no map at all; the first failure ends the checks.
void makeTexture(MakeCall call, char* picture, char* texture, RtToken swrap, RtToken twrap,
                 RtFilterFunc filter, RtFloat swidth, RtFloat twidth) {
  TsyLong const f = makeFilter(filter);
  if (!f) return;
  TsyLong const s = wrapCode(swrap);
  if (!s) return;
  TsyLong const t = wrapCode(twrap);
  if (!t) return;
  // A variadic call converts nothing behind a pointer, so each variable must already have the type
  // the core reads, which is why the codes are held as TsyLong. The list must end with the 0.
  call(picture, texture, TSY_FILTER, &f, TSY_SWRAP, &s, TSY_TWRAP, &t, TSY_SWIDTH, &swidth,
       TSY_TWIDTH, &twidth, 0);
}

// Like makeTexture, but there are no wrap modes to check, so the filter is the only thing that can
// stop it.
void latLong(char* picture, char* texture, RtFilterFunc filter, RtFloat swidth, RtFloat twidth) {
  TsyLong const f = makeFilter(filter);
  if (!f) return;
  tsyMakeSphereEnv(picture, texture, TSY_FILTER, &f, TSY_SWIDTH, &swidth, TSY_TWIDTH, &twidth, 0);
}

void cubeFace(char* px, char* nx, char* py, char* ny, char* pz, char* nz, char* texture,
              RtFloat fov, RtFilterFunc filter, RtFloat swidth, RtFloat twidth) {
  TsyLong const f = makeFilter(filter);
  if (!f) return;
  // The field of view travels as a listed parameter by address, next to the filter and widths,
  // while the six faces keep their fixed order.
  tsyMakeCubeEnv(px, nx, py, ny, pz, nz, texture, TSY_FOV, &fov, TSY_FILTER, &f, TSY_SWIDTH,
                 &swidth, TSY_TWIDTH, &twidth, 0);
}

// Returns the native kind only if both the address and the step fit. RiBezierBasis with step 3
// gives the Bezier kind; with step 1 it gives 0, and so does a caller's own copy of the same
// numbers.
int basisKind(RtFloat const (*basis)[4], RtInt step) {
  struct Kind {
    RtFloat const (*matrix)[4];
    int code;
    // The step that the native kind implies, since tsyBasis is given no step of its own.
    RtInt step;
  } const kinds[] = {{RiBezierBasis, TSY_BASIS_BEZIER, 3},
                     {RiBSplineBasis, TSY_BASIS_BSPLINE, 1},
                     {RiCatmullRomBasis, TSY_BASIS_CATMULLROM, 1},
                     {RiHermiteBasis, TSY_BASIS_HERMITE, 2},
                     {RiPowerBasis, TSY_BASIS_POWER, 4}};
  for (Kind const& k : kinds)
    if (basis == k.matrix) return step == k.step ? k.code : 0;
  return 0;
}

void basis(int target, RtFloat const (*matrix)[4], RtInt step) {
  // A standard kind carries its own step; with another step the matrix goes
  // as a custom basis, so the step reaches the core.
  if (int kind = basisKind(matrix, step))
    tsyBasis(target, kind);
  else
    tsyCustomBasis(target, matrix, step);
}

}  // namespace

// Runs statements at the C boundary. The variadic form lets them contain commas, and do-while
// makes the result one statement. Names declared inside end with the try block, so results go to a
// variable declared outside. Exceptions other than std::bad_alloc are not caught.
#define PLAIN(...)                    \
  do {                                \
    try {                             \
      __VA_ARGS__;                    \
    } catch (std::bad_alloc const&) { \
    }                                 \
  } while (0)

// The name object stands outside the try, so the name is cleared after the handler has run, on
// success and failure alike.
#define NAMED(NAME, ...)        \
  do {                          \
    RequestName request_(NAME); \
    PLAIN(__VA_ARGS__);         \
  } while (0)

// A named variadic request: L_ is its collected list.
#define LISTED(NAME, LAST, ...)             \
  do {                                      \
    RequestName request_(NAME);             \
    va_list ap_;                            \
    va_start(ap_, LAST);                    \
    PLAIN(RiList L_(ap_); __VA_ARGS__);     \
    va_end(ap_);                            \
  } while (0)
// Three arguments in one word, valid only inside LISTED, where L_ exists. LISTED keeps va_end
// outside the try block, so it still runs when collecting the list throws.
#define LIST L_.n(), L_.tokens(), L_.values()

extern "C" {

// The token table is set up first because later requests compare against its standard entries. The
// renderer name is ignored.
RtVoid RiBegin(RtToken) {
  PLAIN(initTokens(); tsyBegin());
}
RtVoid RiEnd(void) { PLAIN(tsyEnd()); }
RtVoid RiFrameBegin(RtInt) { PLAIN(tsyFrameBegin()); }
RtVoid RiFrameEnd(void) { PLAIN(tsyFrameEnd()); }
RtVoid RiWorldBegin(void) { PLAIN(tsySceneBegin()); }
RtVoid RiWorldEnd(void) { PLAIN(tsySceneEnd()); }

RtVoid RiFormat(RtInt xresolution, RtInt yresolution, RtFloat pixelaspectratio) {
  PLAIN(tsyRasterViewport(xresolution, yresolution); tsyRasterAspect(pixelaspectratio));
}
RtVoid RiFrameAspectRatio(RtFloat aspect) { PLAIN(tsyImageAspect(aspect)); }
RtVoid RiScreenWindow(RtFloat left, RtFloat right, RtFloat bottom, RtFloat top) {
  PLAIN(tsyImageWindow(left, right, bottom, top));
}
RtVoid RiCropWindow(RtFloat xmin, RtFloat xmax, RtFloat ymin, RtFloat ymax) {
  PLAIN(tsyImageCrop(xmin, xmax, ymin, ymax));
}
RtVoid RiProjection(RtToken name, ...) { LISTED("RiProjection", name, projection(name, LIST)); }
RtVoid RiProjectionV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]) {
  NAMED("RiProjectionV", projection(name, n, tokens, values));
}
RtVoid RiClipping(RtFloat hither, RtFloat yon) { PLAIN(tsyClip(hither, yon)); }
// The first native argument is focal length over f-stop: 2 / 4 gives 0.5. An f-stop of 1e38 or
// more stands for infinity and gives exactly 0.
RtVoid RiDepthOfField(RtFloat fstop, RtFloat focallength, RtFloat focaldistance) {
  PLAIN(tsyDepthOfField(fstop >= 1e38 ? 0 : focallength / fstop, focaldistance));
}
RtVoid RiShutter(RtFloat, RtFloat) {}
RtVoid RiPixelVariance(RtFloat variation) { PLAIN(tsySampleAdaptive(variation)); }
RtVoid RiPixelSamples(RtFloat xsamples, RtFloat ysamples) {
  PLAIN(tsySampleUniform(xsamples, ysamples));
}
RtVoid RiPixelFilter(RtFilterFunc filterfunc, RtFloat xwidth, RtFloat ywidth) {
  // Here 0 from filterCode is no error: the function itself is handed over as a custom filter. The
  // widths apply to both routes.
  PLAIN({
    if (int code = filterCode(filterfunc))
      tsyFilter(code);
    else
      tsyCustomFilter(filterfunc);
    tsyFilterWidth(xwidth, ywidth);
  });
}
RtVoid RiExposure(RtFloat gain, RtFloat gamma) { PLAIN(tsyColorGain(gain); tsyColorGamma(gamma)); }
RtVoid RiImager(RtToken, ...) {}
RtVoid RiImagerV(RtToken, RtInt, RtToken[], RtPointer[]) {}
RtVoid RiQuantize(RtToken type, RtInt one, RtInt min, RtInt max, RtFloat ditheramplitude) {
  // Declared outside PLAIN so it survives the block, and null so that an allocation failure ends
  // in the return below. The lookup runs before the request is named.
  Token* t = nullptr;
  PLAIN(t = findDeclared(type));
  if (!t) return;
  NAMED("RiQuantize", {
    if (is(t, kStdRGBA)) {
      tsyColorQuantize(one, min, max);
      tsyColorJitter(ditheramplitude);
    } else if (is(t, kStdZ)) {
      tsyDepthQuantize(one, min, max);
      tsyDepthJitter(ditheramplitude);
    } else {
      riError(42, 2, "unknown quantization type \"%s\"", t->fName.text());
    }
  });
}
RtVoid RiDisplay(RtToken name, RtToken type, RtToken mode, ...) {
  LISTED("RiDisplay", mode, display(name, type, mode, LIST));
}
RtVoid RiDisplayV(RtToken name, RtToken type, RtToken mode, RtInt n, RtToken tokens[],
                  RtPointer values[]) {
  NAMED("RiDisplayV", display(name, type, mode, n, tokens, values));
}
RtVoid RiHider(RtToken type, ...) { LISTED("RiHider", type, hider(type, LIST)); }
RtVoid RiHiderV(RtToken type, RtInt n, RtToken tokens[], RtPointer values[]) {
  NAMED("RiHiderV", hider(type, n, tokens, values));
}
RtVoid RiColorSamples(RtInt n, RtFloat nRGB[], RtFloat RGBn[]) {
  PLAIN(tsyColorSpace(n, nRGB, RGBn));
}
RtVoid RiRelativeDetail(RtFloat) {}
RtVoid RiOption(RtToken name, ...) { LISTED("RiOption", name, option(name, LIST)); }
RtVoid RiOptionV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]) {
  NAMED("RiOptionV", option(name, n, tokens, values));
}

RtVoid RiAttributeBegin(void) { PLAIN(tsyAttributePush()); }
RtVoid RiAttributeEnd(void) { PLAIN(tsyAttributePop()); }
RtVoid RiColor(RtColor color) { PLAIN(tsyColor(color)); }
RtVoid RiOpacity(RtColor color) { PLAIN(tsyOpacity(color)); }
RtVoid RiTextureCoordinates(RtFloat s1, RtFloat t1, RtFloat s2, RtFloat t2, RtFloat s3,
                            RtFloat t3, RtFloat s4, RtFloat t4) {
  PLAIN(tsyTextureCoordinates(s1, t1, s2, t2, s3, t3, s4, t4));
}
RtLightHandle RiLightSource(RtToken name, ...) {
  // Null is what the caller gets if the request runs out of memory.
  RtLightHandle h = nullptr;
  LISTED("RiLightSource", name, h = lightSource(name, LIST));
  return h;
}
RtLightHandle RiLightSourceV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]) {
  RtLightHandle h = nullptr;
  NAMED("RiLightSourceV", h = lightSource(name, n, tokens, values));
  return h;
}
// The name is used only to start the variadic list; TSY_OMNI is the light that gets made.
// Parameters go on unchanged, without the angle conversion of lightSource().
RtLightHandle RiAreaLightSource(RtToken name, ...) {
  RtLightHandle h = nullptr;
  LISTED("RiAreaLightSource", name, TokenIds ids(L_.n(), L_.tokens());
         h = tsyLightSourceV(TSY_OMNI, L_.n(), ids.ids(), L_.values()));
  return h;
}
RtLightHandle RiAreaLightSourceV(RtToken, RtInt n, RtToken tokens[], RtPointer values[]) {
  RtLightHandle h = nullptr;
  NAMED("RiAreaLightSourceV", TokenIds ids(n, tokens);
        h = tsyLightSourceV(TSY_OMNI, n, ids.ids(), values));
  return h;
}
RtVoid RiIlluminate(RtLightHandle light, RtBoolean onoff) {
  PLAIN(tsyLightSwitch(light, onoff != 0));
}

// Generates the variadic and the V form of a shader request. NAME is both pasted into the function
// name and turned into text, so Surface yields RiSurface and RiSurfaceV, each reporting under its
// own name.
#define TSY_RI_SHADER(NAME, CALL)                                                            \
  RtVoid Ri##NAME(RtToken name, ...) { LISTED("Ri" #NAME, name, shader(CALL, name, LIST)); } \
  RtVoid Ri##NAME##V(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]) {          \
    NAMED("Ri" #NAME "V", shader(CALL, name, n, tokens, values));                            \
  }
TSY_RI_SHADER(Surface, tsySurfaceV)
TSY_RI_SHADER(Atmosphere, tsyAtmosphereV)
TSY_RI_SHADER(Displacement, tsyDisplacementV)
#undef TSY_RI_SHADER

RtVoid RiInterior(RtToken, ...) {}
RtVoid RiInteriorV(RtToken, RtInt, RtToken[], RtPointer[]) {}
RtVoid RiExterior(RtToken, ...) {}
RtVoid RiExteriorV(RtToken, RtInt, RtToken[], RtPointer[]) {}
RtVoid RiShadingRate(RtFloat size) { PLAIN(tsyShadingRate(size)); }
RtVoid RiShadingInterpolation(RtToken type) {
  // Same pattern as in RiQuantize: look the word up unnamed, leave if it has no token, then act
  // under the request's name.
  Token* t = nullptr;
  PLAIN(t = findDeclared(type));
  if (!t) return;
  NAMED("RiShadingInterpolation", {
    if (is(t, kStdCONSTANT))
      tsyShadingModel(TSY_SHADING_FLAT);
    else if (is(t, kStdSMOOTH))
      tsyShadingModel(TSY_SHADING_GOURAUD);
    else
      riError(42, 2, "unknown shading interpolation \"%s\"", t->fName.text());
  });
}
RtVoid RiMatte(RtBoolean onoff) { PLAIN(tsyMatteObject(onoff != 0)); }
RtVoid RiBound(RtBound bound) { PLAIN(tsyBound(bound)); }
RtVoid RiDetail(RtBound bound) { NAMED("RiDetail", tsyBound(bound)); }
RtVoid RiDetailRange(RtFloat, RtFloat, RtFloat, RtFloat) {}
RtVoid RiGeometricApproximation(RtToken type, RtFloat value) {
  Token* t = nullptr;
  PLAIN(t = lookup(type));
  // is() is false for a null token too, so a failed lookup and any approximation other than
  // flatness both end here.
  if (!is(t, kStdFLATNESS)) return;
  NAMED("RiGeometricApproximation", tsyFlatness(value));
}
RtVoid RiOrientation(RtToken orientation) {
  Token* t = nullptr;
  PLAIN(t = findDeclared(orientation));
  if (!t) return;
  // The ids of the four accepted words double as the native orientation codes, so the test must
  // come before t->fId is passed on.
  NAMED("RiOrientation", {
    if (is(t, kStdLH) || is(t, kStdRH) || is(t, kStdINSIDE) || is(t, kStdOUTSIDE))
      tsyOrientation(t->fId);
    else
      riError(42, 2, "unknown orientation \"%s\"", t->fName.text());
  });
}
RtVoid RiReverseOrientation(void) { PLAIN(tsyOrientation(TSY_ORIENT_REVERSE)); }
// Only 1 turns the flag on; 2 and every other number give 0.
RtVoid RiSides(RtInt sides) { PLAIN(tsyBackface(sides == 1 ? 1 : 0)); }

RtVoid RiIdentity(void) { PLAIN(tsyLoadIdentity()); }
RtVoid RiTransform(RtMatrix transform) { PLAIN(tsyLoadMatrix(transform)); }
RtVoid RiConcatTransform(RtMatrix transform) { PLAIN(tsyMultMatrix(transform)); }
RtVoid RiPerspective(RtFloat fov) { PLAIN(tsyPerspective(fov)); }
RtVoid RiTranslate(RtFloat dx, RtFloat dy, RtFloat dz) { PLAIN(tsyTranslate(dx, dy, dz)); }
RtVoid RiRotate(RtFloat angle, RtFloat dx, RtFloat dy, RtFloat dz) {
  PLAIN(tsyRotate(angle, dx, dy, dz));
}
RtVoid RiScale(RtFloat sx, RtFloat sy, RtFloat sz) { PLAIN(tsyScale(sx, sy, sz)); }
RtVoid RiSkew(RtFloat angle, RtFloat dx1, RtFloat dy1, RtFloat dz1, RtFloat dx2, RtFloat dy2,
              RtFloat dz2) {
  PLAIN(tsySkew(angle, dx1, dy1, dz1, dx2, dy2, dz2));
}
RtVoid RiDeformation(RtToken, ...) {}
RtVoid RiDeformationV(RtToken, RtInt, RtToken[], RtPointer[]) {}
RtVoid RiCoordinateSystem(RtToken space) {
  NAMED("RiCoordinateSystem", tsyMarkSpace(tokenId(space)));
}
RtPoint* RiTransformPoints(RtToken fromspace, RtToken tospace, RtInt n, RtPoint points[]) {
  // Stays null if memory runs out before the points are projected.
  RtPoint* r = nullptr;
  NAMED("RiTransformPoints", {
    // The destination first, as the bytestream shows the declarations.
    unsigned const to = tokenId(tospace);
    unsigned const from = tokenId(fromspace);
    r = tsyProjectPoints(from, to, n, points);
  });
  return r;
}
RtVoid RiTransformBegin(void) { PLAIN(tsyMatrixPush()); }
RtVoid RiTransformEnd(void) { PLAIN(tsyMatrixPop()); }
RtVoid RiAttribute(RtToken name, ...) { LISTED("RiAttribute", name, attribute(name, LIST)); }
RtVoid RiAttributeV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]) {
  NAMED("RiAttributeV", attribute(name, n, tokens, values));
}

// Primitives: the parameter ids, then the native V call.
#define TSY_RI_PRIMITIVE(NAME, LAST, PARAMS, ARGS, CALL)                                      \
  RtVoid Ri##NAME(PARAMS, ...) {                                                              \
    LISTED("Ri" #NAME, LAST, TokenIds ids(L_.n(), L_.tokens());                               \
           CALL(ARGS, L_.n(), ids.ids(), L_.values()));                                       \
  }                                                                                           \
  RtVoid Ri##NAME##V(PARAMS, RtInt n, RtToken tokens[], RtPointer values[]) {                 \
    NAMED("Ri" #NAME "V", TokenIds ids(n, tokens); CALL(ARGS, n, ids.ids(), values));         \
  }
// A comma the preprocessor does not see while it splits arguments. "nloops TSY_COMMA nvertices"
// counts as one argument and turns into two parameters only on expansion; a plain comma would
// shift the arguments after it.
#define TSY_COMMA ,
// LAST repeats the final fixed parameter for va_start. ARGS sets the native order, which may
// differ from PARAMS: Cone receives height, radius and passes radius, height, height.
TSY_RI_PRIMITIVE(Polygon, nvertices, RtInt nvertices, nvertices, tsyPolygonV)
TSY_RI_PRIMITIVE(GeneralPolygon, nvertices, RtInt nloops TSY_COMMA RtInt nvertices[],
                 nloops TSY_COMMA nvertices, tsyGeneralPolygonV)
TSY_RI_PRIMITIVE(PointsPolygons, vertices,
                 RtInt npolys TSY_COMMA RtInt nvertices[] TSY_COMMA RtInt vertices[],
                 npolys TSY_COMMA nvertices TSY_COMMA vertices, tsyPolygonMeshV)
TSY_RI_PRIMITIVE(PointsGeneralPolygons, vertices,
                 RtInt npolys TSY_COMMA RtInt nloops[] TSY_COMMA RtInt nvertices[] TSY_COMMA
                     RtInt vertices[],
                 npolys TSY_COMMA nloops TSY_COMMA nvertices TSY_COMMA vertices,
                 tsyGeneralPolygonMeshV)
TSY_RI_PRIMITIVE(NuPatch, vmax,
                 RtInt nu TSY_COMMA RtInt uorder TSY_COMMA RtFloat uknot[] TSY_COMMA RtFloat umin
                     TSY_COMMA RtFloat umax TSY_COMMA RtInt nv TSY_COMMA RtInt vorder TSY_COMMA
                         RtFloat vknot[] TSY_COMMA RtFloat vmin TSY_COMMA RtFloat vmax,
                 nu TSY_COMMA uorder TSY_COMMA uknot TSY_COMMA umin TSY_COMMA umax TSY_COMMA nv
                     TSY_COMMA vorder TSY_COMMA vknot TSY_COMMA vmin TSY_COMMA vmax,
                 tsyNurbMeshV)
TSY_RI_PRIMITIVE(Sphere, thetamax,
                 RtFloat radius TSY_COMMA RtFloat zmin TSY_COMMA RtFloat zmax TSY_COMMA
                     RtFloat thetamax,
                 radius TSY_COMMA zmin TSY_COMMA zmax TSY_COMMA thetamax, tsySphereV)
TSY_RI_PRIMITIVE(Cone, thetamax, RtFloat height TSY_COMMA RtFloat radius TSY_COMMA RtFloat thetamax,
                 radius TSY_COMMA height TSY_COMMA height TSY_COMMA thetamax, tsyConeV)
TSY_RI_PRIMITIVE(Cylinder, thetamax,
                 RtFloat radius TSY_COMMA RtFloat zmin TSY_COMMA RtFloat zmax TSY_COMMA
                     RtFloat thetamax,
                 radius TSY_COMMA zmin TSY_COMMA zmax TSY_COMMA thetamax, tsyCylinderV)
TSY_RI_PRIMITIVE(Hyperboloid, thetamax,
                 RtPoint point1 TSY_COMMA RtPoint point2 TSY_COMMA RtFloat thetamax,
                 point1 TSY_COMMA point2 TSY_COMMA thetamax, tsyHyperboloidV)
TSY_RI_PRIMITIVE(Paraboloid, thetamax,
                 RtFloat rmax TSY_COMMA RtFloat zmin TSY_COMMA RtFloat zmax TSY_COMMA
                     RtFloat thetamax,
                 rmax TSY_COMMA zmin TSY_COMMA zmax TSY_COMMA thetamax, tsyParaboloidV)
TSY_RI_PRIMITIVE(Torus, thetamax,
                 RtFloat majorradius TSY_COMMA RtFloat minorradius TSY_COMMA RtFloat phimin
                     TSY_COMMA RtFloat phimax TSY_COMMA RtFloat thetamax,
                 majorradius TSY_COMMA minorradius TSY_COMMA phimin TSY_COMMA phimax TSY_COMMA
                     thetamax,
                 tsyTorusV)
#undef TSY_RI_PRIMITIVE
#undef TSY_COMMA

namespace {
// Expresses the height as a translation around the disk instead of an argument. The ids are
// resolved before the push, so running out of memory there leaves no push without its pop.
void disk(RtFloat height, RtFloat radius, RtFloat thetamax, RtInt n, RtToken* tokens,
          RtPointer* values) {
  TokenIds ids(n, tokens);
  // Kept in a variable so that push and pop depend on the same answer. A height of 0.5 is lifted;
  // 0 or 1e-12 is drawn with no transform.
  bool const lifted = height < -kTiny || height > kTiny;
  if (lifted) {
    tsyMatrixPush();
    tsyTranslate(0, 0, height);
  }
  tsyDiskV(0, radius, thetamax, n, ids.ids(), values);
  if (lifted) tsyMatrixPop();
}

void patch(RtToken type, RtInt n, RtToken* tokens, RtPointer* values) {
  TokenIds ids(n, tokens);
  unsigned const t = tokenId(type);
  tsyPatchV(t, n, ids.ids(), values);
}

// The ids are resolved as v wrap, u wrap, then type, the reverse of their order in the call.
// Separate statements fix that order, and with it the order of any new declarations in the
// bytestream.
void patchMesh(RtToken type, RtInt nu, RtToken uwrap, RtInt nv, RtToken vwrap, RtInt n,
               RtToken* tokens, RtPointer* values) {
  TokenIds ids(n, tokens);
  unsigned const v = tokenId(vwrap);
  unsigned const u = tokenId(uwrap);
  unsigned const t = tokenId(type);
  tsyPatchMeshV(t, nu, u, nv, v, n, ids.ids(), values);
}
}  // namespace

RtVoid RiDisk(RtFloat height, RtFloat radius, RtFloat thetamax, ...) {
  LISTED("RiDisk", thetamax, disk(height, radius, thetamax, LIST));
}
RtVoid RiDiskV(RtFloat height, RtFloat radius, RtFloat thetamax, RtInt n, RtToken tokens[],
               RtPointer values[]) {
  NAMED("RiDiskV", disk(height, radius, thetamax, n, tokens, values));
}
// An array parameter is passed as a pointer, so basis() still sees the address of the caller's
// matrix and can recognise a standard one. Each direction is judged separately and may be standard
// or custom.
RtVoid RiBasis(RtBasis ubasis, RtInt ustep, RtBasis vbasis, RtInt vstep) {
  PLAIN(basis(TSY_BASIS_U, ubasis, ustep); basis(TSY_BASIS_V, vbasis, vstep));
}
RtVoid RiPatch(RtToken type, ...) { LISTED("RiPatch", type, patch(type, LIST)); }
RtVoid RiPatchV(RtToken type, RtInt n, RtToken tokens[], RtPointer values[]) {
  NAMED("RiPatchV", patch(type, n, tokens, values));
}
RtVoid RiPatchMesh(RtToken type, RtInt nu, RtToken uwrap, RtInt nv, RtToken vwrap, ...) {
  LISTED("RiPatchMesh", vwrap, patchMesh(type, nu, uwrap, nv, vwrap, LIST));
}
RtVoid RiPatchMeshV(RtToken type, RtInt nu, RtToken uwrap, RtInt nv, RtToken vwrap, RtInt n,
                    RtToken tokens[], RtPointer values[]) {
  NAMED("RiPatchMeshV", patchMesh(type, nu, uwrap, nv, vwrap, n, tokens, values));
}
RtVoid RiTrimCurve(RtInt, RtInt[], RtInt[], RtFloat[], RtFloat[], RtFloat[], RtInt[], RtFloat[],
                   RtFloat[], RtFloat[]) {}
// The data, bound and both functions are passed on as given; neither function is called here.
RtVoid RiProcedural(RtPointer data, RtBound bound, RtProcSubdivFunc subdividefunc,
                    RtProcFreeFunc freefunc) {
  PLAIN(tsyProcedural(data, bound, subdividefunc, freefunc));
}
RtVoid RiGeometry(RtToken type, ...) { NAMED("RiGeometry", (void)lookup(type)); }
RtVoid RiGeometryV(RtToken type, RtInt, RtToken[], RtPointer[]) {
  NAMED("RiGeometryV", (void)lookup(type));
}

RtVoid RiSolidBegin(RtToken) {}
RtVoid RiSolidEnd(void) {}
RtObjectHandle RiObjectBegin(void) {
  // As with light handles, null tells the caller that no object was begun for lack of memory.
  RtObjectHandle h = nullptr;
  PLAIN(h = tsyObjectBegin());
  return h;
}
RtVoid RiObjectEnd(void) { PLAIN(tsyObjectEnd()); }
RtVoid RiObjectInstance(RtObjectHandle handle) { PLAIN(tsyObjectCall(handle)); }
RtVoid RiMotionBegin(RtInt, ...) { PLAIN(tsyMotionBegin()); }
RtVoid RiMotionBeginV(RtInt, RtFloat[]) { PLAIN(tsyMotionBegin()); }
RtVoid RiMotionEnd(void) { PLAIN(tsyMotionEnd()); }

RtVoid RiMakeTexture(char* picturename, char* texturename, RtToken swrap, RtToken twrap,
                     RtFilterFunc filterfunc, RtFloat swidth, RtFloat twidth, ...) {
  // Only the fixed arguments are used. The trailing list is not read, so it needs no va_start and
  // its names are not declared.
  NAMED("RiMakeTexture", makeTexture(tsyMakeTexture, picturename, texturename, swrap, twrap,
                                     filterfunc, swidth, twidth));
}
RtVoid RiMakeTextureV(char* picturename, char* texturename, RtToken swrap, RtToken twrap,
                      RtFilterFunc filterfunc, RtFloat swidth, RtFloat twidth, RtInt,
                      RtToken[], RtPointer[]) {
  NAMED("RiMakeTextureV", makeTexture(tsyMakeTexture, picturename, texturename, swrap, twrap,
                                      filterfunc, swidth, twidth));
}
RtVoid RiMakeBump(char* picturename, char* texturename, RtToken swrap, RtToken twrap,
                  RtFilterFunc filterfunc, RtFloat swidth, RtFloat twidth, ...) {
  NAMED("RiMakeBump", makeTexture(tsyMakeBump, picturename, texturename, swrap, twrap,
                                  filterfunc, swidth, twidth));
}
RtVoid RiMakeBumpV(char* picturename, char* texturename, RtToken swrap, RtToken twrap,
                   RtFilterFunc filterfunc, RtFloat swidth, RtFloat twidth, RtInt, RtToken[],
                   RtPointer[]) {
  NAMED("RiMakeBumpV", makeTexture(tsyMakeBump, picturename, texturename, swrap, twrap,
                                   filterfunc, swidth, twidth));
}
RtVoid RiMakeLatLongEnvironment(char* picturename, char* texturename, RtFilterFunc filterfunc,
                                RtFloat swidth, RtFloat twidth, ...) {
  NAMED("RiMakeLatLongEnvironment", latLong(picturename, texturename, filterfunc, swidth, twidth));
}
RtVoid RiMakeLatLongEnvironmentV(char* picturename, char* texturename, RtFilterFunc filterfunc,
                                 RtFloat swidth, RtFloat twidth, RtInt, RtToken[], RtPointer[]) {
  NAMED("RiMakeLatLongEnvironmentV",
        latLong(picturename, texturename, filterfunc, swidth, twidth));
}
RtVoid RiMakeCubeFaceEnvironment(char* px, char* nx, char* py, char* ny, char* pz, char* nz,
                                 char* texturename, RtFloat fov, RtFilterFunc filterfunc,
                                 RtFloat swidth, RtFloat twidth, ...) {
  NAMED("RiMakeCubeFaceEnvironment",
        cubeFace(px, nx, py, ny, pz, nz, texturename, fov, filterfunc, swidth, twidth));
}
RtVoid RiMakeCubeFaceEnvironmentV(char* px, char* nx, char* py, char* ny, char* pz, char* nz,
                                  char* texturename, RtFloat fov, RtFilterFunc filterfunc,
                                  RtFloat swidth, RtFloat twidth, RtInt, RtToken[], RtPointer[]) {
  NAMED("RiMakeCubeFaceEnvironmentV",
        cubeFace(px, nx, py, ny, pz, nz, texturename, fov, filterfunc, swidth, twidth));
}
RtVoid RiMakeShadow(char* picturename, char* texturename, ...) {
  // The 0 ends an empty parameter list.
  NAMED("RiMakeShadow", tsyMakeShadow(picturename, texturename, 0));
}
RtVoid RiMakeShadowV(char* picturename, char* texturename, RtInt, RtToken[], RtPointer[]) {
  NAMED("RiMakeShadowV", tsyMakeShadow(picturename, texturename, 0));
}

RtVoid RiArchiveRecord(RtToken type, char* format, ...) {
  Token* t = nullptr;
  PLAIN(t = lookup(type));
  // Only the comment type is written; other record types and unknown words return without a
  // message here.
  if (!is(t, kStdCOMMENT)) return;
  char text[256];
  // Makes a null format produce an empty comment instead of reading an unset buffer.
  text[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    // Output longer than the buffer is cut to 255 characters plus the closing zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  // The finished text goes through "%s" so that a percent sign in it is not taken as a format:
  // "%d%%" with 50 has become "50%" by now and must be printed as it stands.
  PLAIN(tsyComment("%s", text));
}

}  // extern "C"
