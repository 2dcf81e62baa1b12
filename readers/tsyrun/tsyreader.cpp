/*
 * Turns the requests of a TSY bytestream into calls of the core's tsy functions. The constructor
 * enters the request names and enumeration words in the base reader's tables; the base reader then
 * passes handleRequest an index, which selects the handler. A handler reads its arguments in
 * stream order, gives up at the first one that fails, and otherwise makes the matching call.
 * Arrays, strings and the parameter list are members shared by the handlers, so their contents
 * hold only until a later request reads into them. After each handler followCore takes the
 * colour-sample count and patch steps from the core, and these size the arrays of the requests
 * that follow.
 */
#include "readers/tsyrun/tsyreader.h"

#include <cstring>

#include "common/enums.h"
#include "common/point.h"
#include "common/token.h"
#include "core/state/attrib.h"
#include "interfaces/render/include/tsy.h"

namespace {

// The request list is expanded three times: here for the names, and in handleRequest for the
// indices and the cases. Quark becomes "tsyQuark". Since the three share one order, a name's
// position here is also the index of its handler.
char const* const kRequestNames[] = {
#define TSY_NAME(name) "tsy" #name,
    TSY_READER_REQUESTS(TSY_NAME)
#undef TSY_NAME
};
constexpr int kRequestCount = sizeof kRequestNames / sizeof kRequestNames[0];
// Stops the build when the request list grows or shrinks, until the number here is changed with
// it.
static_assert(kRequestCount == 102, "one handler per request of the format");

// A word of the format and the code it is read as. The part above the low eight bits is the word's
// group, the rest its value within the group. Where words combine, the low bits are flags: "rgb"
// 0x301, "a" 0x302 and "z" 0x304 together give "rgbaz" 0x307, and the four severities together
// give "iwes" 0xb0f.
struct EnumWord {
  char const* word;
  int32_t code;
};

// Filled in this order; "no" is entered as a class and then as a type, and
// the later entry (the type) is the one found.
EnumWord const kEnumWords[] = {
    {"null", 0},
    {"gaussian", 0x100}, {"catmullrom", 0x101}, {"box", 0x102}, {"triangle", 0x103},
    {"sinc", 0x104},
    {"tiff", 0x201},
    {"rgb", 0x301}, {"a", 0x302}, {"z", 0x304}, {"rgba", 0x303}, {"rgbz", 0x305}, {"az", 0x306},
    {"rgbaz", 0x307},
    {"zbuffer", 0x400}, {"paint", 0x401},
    {"flat", 0x500}, {"gouraud", 0x501},
    {"lh", 0x600}, {"rh", 0x601}, {"inside", 0x602}, {"outside", 0x603}, {"reverse", 0x604},
    {"bilinear", 0x700}, {"bicubic", 0x701},
    {"ubasis", 0x800}, {"vbasis", 0x801}, {"uvbasis", 0x802},
    {"bezier", 0x900}, {"bspline", 0x901}, {"hermite", 0x902}, {"power", 0x904},
    {"wrap", 0xa00}, {"nowrap", 0xa01},
    {"info", 0xb01}, {"warning", 0xb02}, {"error", 0xb04}, {"severe", 0xb08}, {"iw", 0xb03},
    {"ie", 0xb05}, {"is", 0xb09}, {"we", 0xb06}, {"ws", 0xb0a}, {"es", 0xb0c}, {"iwe", 0xb07},
    {"iws", 0xb0b}, {"wes", 0xb0e}, {"iwes", 0xb0f},
    {"ignore", 0xc00}, {"print", 0xc01}, {"abort", 0xc02},
    {"no", 0xd00}, {"const", 0xd01}, {"vary", 0xd02}, {"vertex", 0xd03},
    {"no", 0xe00}, {"enum", 0xe01}, {"integer", 0xe02}, {"float", 0xe03}, {"string", 0xe04},
    {"pair", 0xe05}, {"point", 0xe06}, {"pointw", 0xe07}, {"color", 0xe08},
    {"tile", 0xf00}, {"clamp", 0xf01}, {"black", 0xf02},
    {"single", 0x1000}, {"diagonal", 0x1001}, {"all", 0x1002},
    {"inch", 0x1100}, {"centimeter", 0x1101},
    {"lzw", 0x1200}, {"packbits", 0x1201}, {"jpeg", 0x1202}, {"deflate", 0x1203},
    {"pixarlog", 0x1204},
};
// Guards against a word dropped or added by accident; the repeated "no" counts twice.
static_assert(sizeof kEnumWords / sizeof kEnumWords[0] == 77, "the enumeration words");

// "null" stands for a null text.
inline char const* text(std::string const& s) { return s == "null" ? nullptr : s.c_str(); }

}  // namespace

// The position i given with each name is what handleRequest later receives. The words must be
// entered in table order, because the second "no" (0xe00) has to replace the first (0xd00);
// handleVariable relies on that.
TsyReader::TsyReader(ByteInput& input, char const* name) : RequestReader(input, name) {
  for (int i = 0; i < kRequestCount; ++i) addRequest(kRequestNames[i], i);
  for (EnumWord const& e : kEnumWords) addEnum(e.word, e.code);
}

TsyReader::~TsyReader() = default;

// The core gets the same printer as the reader, so that messages from both arrive in one place.
void TsyReader::setPrinter(ReaderPrinter printer) {
  RequestReader::setPrinter(printer);
  tsyErrorPrinter(printer);
}

TsyLong TsyReader::progress() { return tsyProgress(); }

// The core's state goes back first and its figures are taken afterwards. In the other order the
// next input would size its colours and patch meshes by what the previous input had set.
void TsyReader::reset() {
  tsyReset();
  followCore();
}

// Runs the handler of one request and then brings the reader's counts into line with the core.
void TsyReader::handleRequest(int index) {
  // A jump table over the request table's order.
  enum {
// Yields kRequestQuark and so on, numbered from 0 in the order of kRequestNames.
#define TSY_INDEX(name) kRequest##name,
    TSY_READER_REQUESTS(TSY_INDEX)
#undef TSY_INDEX
  };
  switch (index) {
#define TSY_CASE(name)   \
  case kRequest##name:   \
    handle##name();      \
    break;
    TSY_READER_REQUESTS(TSY_CASE)
#undef TSY_CASE
    default:
      // No handler ran, so there is nothing to take over from the core.
      return;
  }
  // Reached also when the handler gave up early. Whatever a handler itself put in fColorSamples is
  // provisional and is replaced here by the figure the core really holds.
  followCore();
}

void TsyReader::followCore() {
  // The core may refuse a request (by its nesting rules) or undo it at the
  // end of a block; counting values with its own figures keeps the arrays
  // handed to it as long as it reads them.
  fColorSamples = Color::colorSamples();
  // While there are no current attributes to ask, the steps keep the values that setSteps last
  // gave them.
  if (gAttrib) {
    fUStep = gAttrib->fUStep;
    fVStep = gAttrib->fVStep;
  }
}

// Stops at the first real that cannot be read, leaving the rest of out unset; callers may use the
// values only when the result is true.
bool TsyReader::readReals(double* out, int n) {
  for (int i = 0; i < n; ++i)
    if (!readFloat(out[i])) return false;
  return true;
}

bool TsyReader::readIntegers(TsyLong* out, int n) {
  for (int i = 0; i < n; ++i)
    if (!readInteger(out[i])) return false;
  return true;
}

// Token 0 is the core's answer for an unknown name, so it never counts as found.
bool TsyReader::NativeTyping::find(char const* name, unsigned& token) {
  token = tsyFind(name);
  return token != 0;
}

// Class and type are asked of the core at each call and not kept here, so a name declared again by
// an earlier request is typed by its latest declaration.
TokenInfo TsyReader::NativeTyping::info(unsigned token) {
  return {tsyGetClass(token), tsyGetType(token), 1, tsyGetString(token)};
}

// A target of kBasisUV passes both tests and sets both steps; a target that is none of the three
// changes neither.
void TsyReader::setSteps(int target, TsyLong step) {
  if (target == kBasisU || target == kBasisUV) fUStep = step;
  if (target == kBasisV || target == kBasisUV) fVStep = step;
}

// Shared by the surface, atmosphere and displacement requests; the list stays in fParams for the
// caller to pass on. A light source cannot use it, because its handle number stands between the
// shader and the list.
bool TsyReader::readShader(unsigned& shader) {
  return readQuark(shader) && readParamList(fParams);
}

// The quadrics share these counts: one uniform value, and four varying and four vertex values, one
// for each corner of the parameter square. No position token is demanded, since the shape comes
// from the reals read before the list.
bool TsyReader::readQuadricParams() {
  return readParamList(fParams) && checkParams(fParams, 1, 4, 4);
}

// ---------------------------------------------------------------------------
// Tokens and blocks.

void TsyReader::handleQuark() {
  // The pointer made by text points into fStrings[0], so it holds only until the next string is
  // read into that slot.
  if (readString(fStrings[0])) tsyQuark(text(fStrings[0]));
}

void TsyReader::handleVariable() {
  int cls, type;
  if (!readString(fStrings[0]) || !readEnum(cls) || !readEnum(type)) return;
  // The word "no" is both the class none and the type none, and the table
  // yields the type; in the class position it can only mean the class.
  if (cls == kTypeNone) cls = kClassNone;
  // The type is passed as read. For "no" "no" the table gives 0xe00 twice, and only the first is
  // turned into kClassNone.
  tsyVariable(text(fStrings[0]), cls, type);
}

// The requests from here to handleMotionEnd take no arguments. Their nesting is left to the core;
// what a closing request restores there reaches the reader through followCore.
void TsyReader::handleFrameBegin() { tsyFrameBegin(); }
void TsyReader::handleFrameEnd() { tsyFrameEnd(); }
void TsyReader::handleSceneBegin() { tsySceneBegin(); }
void TsyReader::handleSceneEnd() { tsySceneEnd(); }
void TsyReader::handleAttributePush() { tsyAttributePush(); }
void TsyReader::handleAttributePop() { tsyAttributePop(); }
void TsyReader::handleMatrixPush() { tsyMatrixPush(); }
void TsyReader::handleMatrixPop() { tsyMatrixPop(); }
void TsyReader::handleLoadIdentity() { tsyLoadIdentity(); }
void TsyReader::handleViewOrthographic() { tsyViewOrthographic(); }
void TsyReader::handleViewIdentity() { tsyViewIdentity(); }
void TsyReader::handleObjectEnd() { tsyObjectEnd(); }
void TsyReader::handleMotionBegin() { tsyMotionBegin(); }
void TsyReader::handleMotionEnd() { tsyMotionEnd(); }

// ---------------------------------------------------------------------------
// Options.

void TsyReader::handleRasterViewport() {
  // Here and in the handlers below, the values go into locals first, so that a request broken off
  // midway makes no call and the core's setting stays whole.
  TsyLong v[2];
  if (readIntegers(v, 2)) tsyRasterViewport(v[0], v[1]);
}
void TsyReader::handleRasterOrigin() {
  TsyLong v[2];
  if (readIntegers(v, 2)) tsyRasterOrigin(v[0], v[1]);
}
void TsyReader::handleRasterAspect() {
  double v;
  if (readFloat(v)) tsyRasterAspect(v);
}
void TsyReader::handleImageWindow() {
  double v[4];
  if (readReals(v, 4)) tsyImageWindow(v[0], v[1], v[2], v[3]);
}
void TsyReader::handleImageAspect() {
  double v;
  if (readFloat(v)) tsyImageAspect(v);
}
void TsyReader::handleImageCrop() {
  double v[4];
  if (readReals(v, 4)) tsyImageCrop(v[0], v[1], v[2], v[3]);
}
void TsyReader::handleViewPerspective() {
  double v;
  if (readFloat(v)) tsyViewPerspective(v);
}
void TsyReader::handleClip() {
  double v[2];
  if (readReals(v, 2)) tsyClip(v[0], v[1]);
}
void TsyReader::handleDepthOfField() {
  double v[2];
  if (readReals(v, 2)) tsyDepthOfField(v[0], v[1]);
}
void TsyReader::handleSampleAdaptive() {
  double v;
  if (readFloat(v)) tsySampleAdaptive(v);
}
void TsyReader::handleSampleUniform() {
  double v[2];
  if (readReals(v, 2)) tsySampleUniform(v[0], v[1]);
}
void TsyReader::handleSampleJitter() {
  double v;
  if (readFloat(v)) tsySampleJitter(v);
}
void TsyReader::handleFilter() {
  int code;
  if (readEnum(code)) tsyFilter(code);
}
void TsyReader::handleFilterWidth() {
  double v[2];
  if (readReals(v, 2)) tsyFilterWidth(v[0], v[1]);
}
void TsyReader::handleColorGain() {
  double v;
  if (readFloat(v)) tsyColorGain(v);
}
void TsyReader::handleColorGamma() {
  double v;
  if (readFloat(v)) tsyColorGamma(v);
}
void TsyReader::handleColorQuantize() {
  TsyLong v[3];
  if (readIntegers(v, 3)) tsyColorQuantize(v[0], v[1], v[2]);
}
void TsyReader::handleColorJitter() {
  double v;
  if (readFloat(v)) tsyColorJitter(v);
}
void TsyReader::handleDepthQuantize() {
  TsyLong v[3];
  if (readIntegers(v, 3)) tsyDepthQuantize(v[0], v[1], v[2]);
}
void TsyReader::handleDepthJitter() {
  double v;
  if (readFloat(v)) tsyDepthJitter(v);
}
void TsyReader::handleOutputDisplay() {
  if (readString(fStrings[0])) tsyOutputDisplay(text(fStrings[0]));
}
void TsyReader::handleOutputFile() {
  int format;
  // The operands of && are evaluated from left to right, so their order is the order of the
  // arguments in the stream: the format word comes before the file name.
  if (readEnum(format) && readString(fStrings[0])) tsyOutputFile(format, text(fStrings[0]));
}
void TsyReader::handleOutputSamples() {
  int code;
  if (readEnum(code)) tsyOutputSamples(code);
}
void TsyReader::handleOutputResolution() {
  double v[2];
  int unit;
  if (readReals(v, 2) && readEnum(unit)) tsyOutputResolution(v[0], v[1], unit);
}
void TsyReader::handleOutputCompression() {
  int code;
  if (readEnum(code)) tsyOutputCompression(code);
}
void TsyReader::handleHider() {
  int code;
  if (readEnum(code)) tsyHider(code);
}

// Reads the sample count n and two matrices of 3 * n reals each, which need separate arrays
// because the call takes both at once.
void TsyReader::handleColorSpace() {
  TsyLong n;
  if (!readInteger(n)) return;
  // A colour has at least one sample; with n at 0 or below, the matrices and each later colour
  // would have no values to read.
  if (n < 1) {
    fail(kParseBadColor, nullptr);
    return;
  }
  // The factor 3LL widens n before the multiplication, so the limit is tested against the true
  // product and not against one that has already overflowed.
  if (!checkLimit(3LL * n)) return;
  // For n = 2 each matrix has 6 reals, as in 2 [1 0 0 0 1 0] [1 0 0 0 1 0]. A result of 0 means
  // that no array was read.
  if (readFloatArray(fReals[0], 3 * n, true) == 0 || readFloatArray(fReals[1], 3 * n, true) == 0)
    return;
  tsyColorSpace(n, fReals[0].data(), fReals[1].data());
  // Holds only until followCore runs at the end of this request: if the core refused the colour
  // space, its old count comes back.
  fColorSamples = n;
}

void TsyReader::handleTune() {
  TsyLong v[3];
  if (readIntegers(v, 3)) tsyTune(v[0], v[1], v[2]);
}
void TsyReader::handleMapMemory() {
  TsyLong v;
  if (readInteger(v)) tsyMapMemory(v);
}
void TsyReader::handleOpacityLimit() {
  double v;
  if (readFloat(v)) tsyOpacityLimit(v);
}
void TsyReader::handleDisplaceLimit() {
  TsyLong v;
  if (readInteger(v)) tsyDisplaceLimit(v);
}
void TsyReader::handleSplitLimit() {
  TsyLong v;
  if (readInteger(v)) tsySplitLimit(v);
}
void TsyReader::handleShadowBias() {
  double v[2];
  if (readReals(v, 2)) tsyShadowBias(v[0], v[1]);
}
void TsyReader::handleMapPath() {
  if (readString(fStrings[0])) tsyMapPath(text(fStrings[0]));
}

// ---------------------------------------------------------------------------
// Attributes and shaders.

void TsyReader::handleColor() {
  // The length follows the current colour space: three reals with a count of 3, two after a colour
  // space of 2 samples has been accepted. The core reads as many from the bare pointer, so both
  // sides must use the same count.
  if (readFloatArray(fReals[0], fColorSamples, false) != 0) tsyColor(fReals[0].data());
}
void TsyReader::handleOpacity() {
  if (readFloatArray(fReals[0], fColorSamples, false) != 0) tsyOpacity(fReals[0].data());
}
void TsyReader::handleTextureCoordinates() {
  double v[8];
  if (readReals(v, 8)) tsyTextureCoordinates(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

void TsyReader::handleLightSource() {
  unsigned shader;
  TsyLong h;
  if (!readQuark(shader) || !readInteger(h)) return;
  // No result is tested: whatever is found about the number, the list is still read and the light
  // still made.
  checkHandle(h, fLightMax, "Light handle %ld is not in range 0 - 65535",
              "Light handle %ld is signficantly larger than previous %u");
  if (!readParamList(fParams)) return;
  void* light = tsyLightSourceV(shader, fParams.size(), fParams.tokens(), fParams.values());
  // The stream knows a light by its number and the core by its pointer; this entry joins the two
  // for handleLightSwitch. A light whose parameter list failed never gets here, so its number
  // gains no entry.
  fLights.add(h, light);
}

void TsyReader::handleLightSwitch() {
  void* light;
  // Replaces the number in the stream with the pointer entered by handleLightSource. With an
  // unknown number the request ends here, before the switch value is read.
  if (!readKnownHandle(fLights, light, "Unknown light handle %ld")) return;
  short on;
  if (readBoolean(on)) tsyLightSwitch(light, on);
}

void TsyReader::handleSurface() {
  unsigned shader;
  if (readShader(shader)) tsySurfaceV(shader, fParams.size(), fParams.tokens(), fParams.values());
}
void TsyReader::handleAtmosphere() {
  unsigned shader;
  if (readShader(shader))
    tsyAtmosphereV(shader, fParams.size(), fParams.tokens(), fParams.values());
}
void TsyReader::handleDisplacement() {
  unsigned shader;
  if (readShader(shader))
    tsyDisplacementV(shader, fParams.size(), fParams.tokens(), fParams.values());
}
void TsyReader::handleShadingRate() {
  double v;
  if (readFloat(v)) tsyShadingRate(v);
}
void TsyReader::handleShadingModel() {
  int code;
  if (readEnum(code)) tsyShadingModel(code);
}
void TsyReader::handleMatteObject() {
  short on;
  if (readBoolean(on)) tsyMatteObject(on);
}
void TsyReader::handleBound() {
  if (readFloatArray(fReals[0], 6, false) != 0) tsyBound(fReals[0].data());
}
void TsyReader::handleFlatness() {
  double v;
  if (readFloat(v)) tsyFlatness(v);
}
void TsyReader::handleOrientation() {
  int code;
  if (readEnum(code)) tsyOrientation(code);
}
void TsyReader::handleBackface() {
  short on;
  if (readBoolean(on)) tsyBackface(on);
}
void TsyReader::handleDiceBinary() {
  short on;
  if (readBoolean(on)) tsyDiceBinary(on);
}
void TsyReader::handleBoundDisplacement() {
  double v;
  if (readFloat(v)) tsyBoundDisplacement(v);
}
void TsyReader::handleObjectName() {
  if (readString(fStrings[0])) tsyObjectName(text(fStrings[0]));
}
void TsyReader::handleGroupName() {
  if (readString(fStrings[0])) tsyGroupName(text(fStrings[0]));
}

void TsyReader::handleBasis() {
  int target, basis;
  if (!readEnum(target) || !readEnum(basis)) return;
  // The step belongs to the named basis and is not in the stream, unlike in handleCustomBasis. It
  // matters to handlePatchMesh, which counts patches with it.
  setSteps(target, basisStep(basis));
  tsyBasis(target, basis);
}

void TsyReader::handleCustomBasis() {
  int target;
  TsyLong step;
  if (!readEnum(target) || readFloatArray(fReals[0], 16, true) == 0 || !readInteger(step)) return;
  // The step is the number of control points from one patch of a mesh to the next; below 1 the
  // mesh would not advance, and handlePatchMesh could not count its patches.
  if (step < 1) {
    fail(kParseBadValue, "basis step %ld out of range", static_cast<long>(step));
    return;
  }
  setSteps(target, step);
  // The 16 reals lie in one block and are viewed as four rows of four: element [1][2] is the real
  // at index 1 * 4 + 2 = 6.
  tsyCustomBasis(target, reinterpret_cast<double const(*)[4]>(fReals[0].data()), step);
}

// ---------------------------------------------------------------------------
// Transforms and coordinate systems.

void TsyReader::handleLoadMatrix() {
  double m[4][4];
  if (readMatrix(m)) tsyLoadMatrix(m);
}
void TsyReader::handleMultMatrix() {
  double m[4][4];
  if (readMatrix(m)) tsyMultMatrix(m);
}
void TsyReader::handlePerspective() {
  double v;
  if (readFloat(v)) tsyPerspective(v);
}
void TsyReader::handleTranslate() {
  double v[3];
  if (readReals(v, 3)) tsyTranslate(v[0], v[1], v[2]);
}
void TsyReader::handleRotate() {
  double v[4];
  if (readReals(v, 4)) tsyRotate(v[0], v[1], v[2], v[3]);
}
void TsyReader::handleScale() {
  double v[3];
  if (readReals(v, 3)) tsyScale(v[0], v[1], v[2]);
}
void TsyReader::handleSkew() {
  double v[7];
  if (readReals(v, 7)) tsySkew(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}
void TsyReader::handleMarkSpace() {
  unsigned space;
  if (readQuark(space)) tsyMarkSpace(space);
}

// ---------------------------------------------------------------------------
// Primitives.

void TsyReader::handlePolygon() {
  TsyLong n;
  // The count is checked before the list is read, because it determines how many values the list
  // must hold.
  if (!readInteger(n) || !checkCount(n) || !checkLimit(n, kWideValueLimit)) return;
  // One uniform value and n varying and vertex values: a polygon of 4 vertices needs 4 points,
  // which is 12 reals. The position must be given as kTokPoint.
  if (!readParamList(fParams) || !checkParams(fParams, 1, n, n, {kTokPoint})) return;
  tsyPolygonV(n, fParams.size(), fParams.tokens(), fParams.values());
}

void TsyReader::handleGeneralPolygon() {
  TsyLong nloops;
  if (!readInteger(nloops) || !checkCount(nloops) || !checkLimit(nloops, kWideValueLimit))
    return;
  // The size of the parameter list depends on this array, so without it the rest of the request
  // cannot be checked and is given up.
  if (readIntArray(fInts[0], nloops, true) == 0) return recover();
  // Adds the vertices of the loops: an outline of 4 and a hole of 3 make 7. A negative result
  // means the counts were refused, and has to be caught before the conversion to TsyLong.
  long long s = countTotal(fInts[0], kWideValueLimit);
  if (s < 0) return;
  TsyLong n = static_cast<TsyLong>(s);
  if (!readParamList(fParams) || !checkParams(fParams, 1, n, n, {kTokPoint})) return;
  tsyGeneralPolygonV(nloops, fInts[0].data(), fParams.size(), fParams.tokens(), fParams.values());
}

// Each array gives the length of the next: fInts[0] has the vertices of each polygon, their sum is
// the number of indices in fInts[1], and the indices tell how many points the list must hold.
// Polygons [4 3] need 7 indices; with [0 1 2 3 2 1 4] the highest is 4, so there are 5 points.
void TsyReader::handlePolygonMesh() {
  TsyLong npolys;
  if (!readInteger(npolys) || !checkCount(npolys) || !checkLimit(npolys, kWideValueLimit))
    return;
  if (readIntArray(fInts[0], npolys, true) == 0) return recover();
  long long s = countTotal(fInts[0], kWideValueLimit);
  if (s < 0) return;
  if (readIntArray(fInts[1], static_cast<TsyLong>(s), true) == 0) return recover();
  long long vertices = vertexTotal(fInts[1], kWideValueLimit);
  if (vertices < 0) return;
  TsyLong nv = static_cast<TsyLong>(vertices);
  // Uniform values go by polygon, varying and vertex values by shared point and not by index.
  if (!readParamList(fParams) || !checkParams(fParams, npolys, nv, nv, {kTokPoint})) return;
  tsyPolygonMeshV(npolys, fInts[0].data(), fInts[1].data(), fParams.size(), fParams.tokens(),
                  fParams.values());
}

// Works like handlePolygonMesh with one more level. Loops per polygon [2 1] add up to 3, so
// fInts[1] holds three loop sizes; with [4 3 3] these add up to 10, the number of indices in
// fInts[2]. The three arrays are passed on together, hence a slot for each.
void TsyReader::handleGeneralPolygonMesh() {
  TsyLong npolys;
  if (!readInteger(npolys) || !checkCount(npolys) || !checkLimit(npolys, kWideValueLimit))
    return;
  if (readIntArray(fInts[0], npolys, true) == 0) return recover();
  long long l = countTotal(fInts[0], kWideValueLimit);
  if (l < 0) return;
  if (readIntArray(fInts[1], static_cast<TsyLong>(l), true) == 0) return recover();
  long long s = countTotal(fInts[1], kWideValueLimit);
  if (s < 0) return;
  if (readIntArray(fInts[2], static_cast<TsyLong>(s), true) == 0) return recover();
  long long vertices = vertexTotal(fInts[2], kWideValueLimit);
  if (vertices < 0) return;
  TsyLong nv = static_cast<TsyLong>(vertices);
  // The uniform count is npolys and not the number of loops: a polygon with holes still has one
  // uniform value.
  if (!readParamList(fParams) || !checkParams(fParams, npolys, nv, nv, {kTokPoint})) return;
  tsyGeneralPolygonMeshV(npolys, fInts[0].data(), fInts[1].data(), fInts[2].data(),
                         fParams.size(), fParams.tokens(), fParams.values());
}

void TsyReader::handlePatch() {
  int type;
  if (!readEnum(type) || !readParamList(fParams)) return;
  // A bicubic patch has 4 * 4 = 16 control points but only four corners, so its varying count
  // stays 4. Either position token will do; with four reals a vertex in kTokPointw, a bilinear
  // patch takes 16 reals.
  if (!checkParams(fParams, 1, 4, type == kPatchBicubic ? 16 : 4, {kTokPoint, kTokPointw}))
    return;
  tsyPatchV(type, fParams.size(), fParams.tokens(), fParams.values());
}

void TsyReader::handlePatchMesh() {
  int type, uwrap, vwrap;
  TsyLong nu, nv;
  if (!readEnum(type) || !readInteger(nu) || !checkCount(nu) || !readEnum(uwrap) ||
      !readInteger(nv) || !checkCount(nv) || !readEnum(vwrap))
    return;
  // Widened before multiplying: nu = nv = 70000 gives 4,900,000,000, more than 32 bits hold.
  if (!checkLimit(static_cast<long long>(nu) * nv, kWideValueLimit)) return;
  TsyLong uniform, varying, vertex;
  // The counts depend on the wrap words and on the steps of the current basis, so a basis request
  // must already have been followed. In a bicubic mesh without wrap, 7 points along u and a step
  // of 3 make (7 - 4) / 3 + 1 = 2 patches in that direction.
  patchMeshCounts(type, nu, uwrap, nv, vwrap, fUStep, fVStep, uniform, varying, vertex);
  // Besides the two point forms, a mesh may give its position as kTokHeight, which the other
  // primitives here do not accept.
  if (!readParamList(fParams) ||
      !checkParams(fParams, uniform, varying, vertex, {kTokPoint, kTokPointw, kTokHeight}))
    return;
  tsyPatchMeshV(type, nu, uwrap, nv, vwrap, fParams.size(), fParams.tokens(), fParams.values());
}

void TsyReader::handleNurb() {
  TsyLong uorder, vorder;
  double umin, umax, vmin, vmax;
  // This form has as many control points as its order in each direction, and a knot vector has
  // points plus order entries, hence twice the order: order 4 means 8 knots.
  if (!readInteger(uorder) || !checkCount(uorder) || !checkLimit(2LL * uorder, kWideValueLimit))
    return;
  if (readFloatArray(fReals[0], 2 * uorder, true) == 0) return recover();
  if (!readFloat(umin) || !readFloat(umax)) return;
  if (!readInteger(vorder) || !checkCount(vorder) || !checkLimit(2LL * vorder, kWideValueLimit))
    return;
  if (readFloatArray(fReals[1], 2 * vorder, true) == 0) return recover();
  if (!readFloat(vmin) || !readFloat(vmax)) return;
  // One control point for each pair of directions: orders 4 and 3 need 12. The product gets its
  // own limit check, since two orders that pass singly can still multiply to too much.
  long long count = static_cast<long long>(uorder) * vorder;
  if (!checkLimit(count, kWideValueLimit)) return;
  TsyLong n = static_cast<TsyLong>(count);
  if (!readParamList(fParams) || !checkParams(fParams, 1, n, n, {kTokPoint, kTokPointw})) return;
  tsyNurbV(uorder, fReals[0].data(), umin, umax, vorder, fReals[1].data(), vmin, vmax,
           fParams.size(), fParams.tokens(), fParams.values());
}

void TsyReader::handleNurbMesh() {
  TsyLong nu, uorder, nv, vorder;
  double umin, umax, vmin, vmax;
  // The knot vector has nu + uorder entries, 9 for 5 points of order 4. Both numbers are checked
  // before their sum is used as a length.
  if (!readInteger(nu) || !checkCount(nu) || !readInteger(uorder) || !checkCount(uorder) ||
      !checkLimit(static_cast<long long>(nu) + uorder, kWideValueLimit))
    return;
  if (readFloatArray(fReals[0], nu + uorder, true) == 0) return recover();
  if (!readFloat(umin) || !readFloat(umax)) return;
  if (!readInteger(nv) || !checkCount(nv) || !readInteger(vorder) || !checkCount(vorder) ||
      !checkLimit(static_cast<long long>(nv) + vorder, kWideValueLimit))
    return;
  if (readFloatArray(fReals[1], nv + vorder, true) == 0) return recover();
  if (!readFloat(vmin) || !readFloat(vmax)) return;
  // The orders affect only the knots; the control points number nu * nv, and varying values are
  // counted like vertex values.
  long long count = static_cast<long long>(nu) * nv;
  if (!checkLimit(count, kWideValueLimit)) return;
  TsyLong n = static_cast<TsyLong>(count);
  if (!readParamList(fParams) || !checkParams(fParams, 1, n, n, {kTokPoint, kTokPointw})) return;
  tsyNurbMeshV(nu, uorder, fReals[0].data(), umin, umax, nv, vorder, fReals[1].data(), vmin, vmax,
               fParams.size(), fParams.tokens(), fParams.values());
}

void TsyReader::handleSphere() {
  double v[4];
  if (readReals(v, 4) && readQuadricParams())
    tsySphereV(v[0], v[1], v[2], v[3], fParams.size(), fParams.tokens(), fParams.values());
}
void TsyReader::handleCone() {
  double v[4];
  if (readReals(v, 4) && readQuadricParams())
    tsyConeV(v[0], v[1], v[2], v[3], fParams.size(), fParams.tokens(), fParams.values());
}
void TsyReader::handleCylinder() {
  double v[4];
  if (readReals(v, 4) && readQuadricParams())
    tsyCylinderV(v[0], v[1], v[2], v[3], fParams.size(), fParams.tokens(), fParams.values());
}
void TsyReader::handleHyperboloid() {
  // The two end points go to the core as arrays, whereas the other quadrics pass their reals one
  // by one.
  double p1[3], p2[3], theta;
  if (readPoint(p1) && readPoint(p2) && readFloat(theta) && readQuadricParams())
    tsyHyperboloidV(p1, p2, theta, fParams.size(), fParams.tokens(), fParams.values());
}
void TsyReader::handleParaboloid() {
  double v[4];
  if (readReals(v, 4) && readQuadricParams())
    tsyParaboloidV(v[0], v[1], v[2], v[3], fParams.size(), fParams.tokens(), fParams.values());
}
void TsyReader::handleDisk() {
  double v[3];
  if (readReals(v, 3) && readQuadricParams())
    tsyDiskV(v[0], v[1], v[2], fParams.size(), fParams.tokens(), fParams.values());
}
void TsyReader::handleTorus() {
  double v[5];
  if (readReals(v, 5) && readQuadricParams())
    tsyTorusV(v[0], v[1], v[2], v[3], v[4], fParams.size(), fParams.tokens(), fParams.values());
}

// ---------------------------------------------------------------------------
// Objects.

void TsyReader::handleObjectBegin() {
  TsyLong h;
  if (!readInteger(h)) return;
  checkHandle(h, fObjectMax, "Object handle %ld is not in range 0 - 65535",
              "Object handle %ld is signficantly larger than previous %u");
  void* object = tsyObjectBegin();
  // Entered as soon as the object is begun, since the request that ends it carries no number.
  fObjects.add(h, object);
}

void TsyReader::handleObjectCall() {
  void* object;
  // An unknown number ends the request without a call, so the core is handed just pointers that
  // handleObjectBegin entered.
  if (!readKnownHandle(fObjects, object, "Unknown object handle %ld")) return;
  tsyObjectCall(object);
}

// ---------------------------------------------------------------------------
// Maps and errors.

void TsyReader::handleMakeTexture() {
  // The two names need different slots: both pointers are used in one call, and a second read into
  // the same string would overwrite the first name.
  if (readString(fStrings[0]) && readString(fStrings[1]) && readParamList(fParams))
    tsyMakeTextureV(text(fStrings[0]), text(fStrings[1]), fParams.size(), fParams.tokens(),
                    fParams.values());
}
void TsyReader::handleMakeBump() {
  if (readString(fStrings[0]) && readString(fStrings[1]) && readParamList(fParams))
    tsyMakeBumpV(text(fStrings[0]), text(fStrings[1]), fParams.size(), fParams.tokens(),
                 fParams.values());
}
void TsyReader::handleMakeSphereEnv() {
  if (readString(fStrings[0]) && readString(fStrings[1]) && readParamList(fParams))
    tsyMakeSphereEnvV(text(fStrings[0]), text(fStrings[1]), fParams.size(), fParams.tokens(),
                      fParams.values());
}
void TsyReader::handleMakeCubeEnv() {
  // One name is read for each slot of fStrings, and the call below uses slots 0 to 6. The size of
  // that array is therefore part of this request's format and cannot be changed for another
  // handler's sake.
  for (std::string& s : fStrings)
    if (!readString(s)) return;
  if (!readParamList(fParams)) return;
  tsyMakeCubeEnvV(text(fStrings[0]), text(fStrings[1]), text(fStrings[2]), text(fStrings[3]),
                  text(fStrings[4]), text(fStrings[5]), text(fStrings[6]), fParams.size(),
                  fParams.tokens(), fParams.values());
}
void TsyReader::handleMakeShadow() {
  if (readString(fStrings[0]) && readString(fStrings[1]) && readParamList(fParams))
    tsyMakeShadowV(text(fStrings[0]), text(fStrings[1]), fParams.size(), fParams.tokens(),
                   fParams.values());
}

void TsyReader::handleErrorHandler() {
  int severities, action;
  if (!readEnum(severities) || !readEnum(action)) return;
  // The reader's own messages follow the request only if the word is from the severity group and
  // includes "error" (bit 4). "iwes" 0xb0f and "we" 0xb06 pass; "iw" 0xb03 lacks the bit, and
  // "flat" 0x500 is of another group.
  if ((severities & ~0xf) == 0xb00 && (severities & 4)) {
    switch (action) {
      case kActionIgnore: lexer().setErrorHandler(ignoreError); break;
      case kActionPrint: lexer().setErrorHandler(printError); break;
      case kActionAbort: lexer().setErrorHandler(abortError); break;
      // Another action word leaves the reader's handler as it was.
      default: break;
    }
  }
  // Called whether or not the reader's handler changed, with both codes as read, so the core can
  // apply severities that the reader passes over.
  tsyErrorHandler(severities, action);
}
