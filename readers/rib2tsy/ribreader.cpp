/*
 * Turns the requests of a RIB stream into calls of the binding's Ri functions, whose writer
 * produces the bytestream. parseAll opens the binding and runs the base reader; handleRequest gets
 * a request's index and picks the handler, which reads the arguments in file order, checks their
 * counts and makes the Ri call once they have been read. Strings, numbers and parameter lists land
 * in fStrings, fInts, fReals and fParams, scratch space the handlers share, so nothing in them may
 * be relied on after the next request. After a handled request the colour sample and basis step
 * counts are taken back from the writer, because the array lengths of later requests depend on
 * them. Light and object numbers of the file are tied to the binding's handles through fLights and
 * fObjects.
 */
#include "readers/rib2tsy/ribreader.h"

#include <cstdio>
#include <cstring>

#include "common/enums.h"
#include "interfaces/ri2tsy/binding.h"
#include "interfaces/ri2tsy/include/ri.h"

namespace {

// The position of a name here is the index the constructor registers and handleRequest gets back,
// so it has to equal the kRib constant of the same request. Expanding the same list for the names
// and for the switch keeps the two in step.
char const* const kRequestNames[] = {
#define RIB_NAME(name) #name,
    RIB_READER_REQUESTS(RIB_NAME)
#undef RIB_NAME
};
constexpr int kRequestCount = sizeof kRequestNames / sizeof kRequestNames[0];
// Adding a request to the list, or dropping one, stops the build here until the number is changed
// too, a reminder that the request needs its handler.
static_assert(kRequestCount == 93, "one handler per RIB request");

// The binding's classes (none, uniform, varying, vertex) and types (none,
// float, integer, string, point, color) in the renderer's codes.
int const kClasses[] = {kClassNone, kClassConst, kClassVary, kClassVertex};
// info() uses the binding's own codes as positions in these two tables, so the order of the
// entries must follow the binding's enumerations, and the bounds 4 and 6 in info() must follow the
// table lengths.
int const kTypes[] = {kTypeNone, kTypeFloat, kTypeInteger, kTypeString, kTypePoint, kTypeColor};

// The Ri functions take char* where the reader holds std::string. For an empty string this gives
// the address of the terminating null, so the callee still gets a valid empty text. The pointer
// holds only until the string is next changed.
char* mutableText(std::string& s) { return &s[0]; }

// Ties the name a RIB file uses for a filter to the binding's function; readFilter searches a
// table of these.
struct NamedFilter {
  char const* name;
  RtFilterFunc function;
};

}  // namespace

// Only registers the request names; the binding is not opened until parseAll, so building a reader
// writes nothing.
RibReader::RibReader(ByteInput& input, char const* name)
    : RequestReader(input, name, kRibDialect), fOptionLike(false), fOutputFailed(false),
      fEnded(false) {
  for (int i = 0; i < kRequestCount; ++i) addRequest(kRequestNames[i], i);
}

RibReader::~RibReader() = default;

// The token handed out is the address of the table's entry, which is why tokens can be compared
// with RI_P and passed straight on to the Ri calls. On an unknown name token is left as it was.
// The leading :: is needed, since this method hides the binding's function of the same name.
bool RibReader::BindingTyping::find(char const* name, Tok& token) {
  Token* t = ::find(const_cast<char*>(name));
  if (!t) return false;
  token = reinterpret_cast<Tok>(t);
  return true;
}

// Expects a token the table holds, as the entry is read without a test for null.
TokenInfo RibReader::BindingTyping::info(Tok token) {
  Token const* t = ::find(token);
  // As unsigned, a negative code becomes a large number, so one comparison covers both ends of the
  // range. A class of 2 gives kClassVary; a class of 7 or -1 falls back to kClassConst, and a type
  // outside 0 to 5 to kTypeInteger.
  unsigned cls = static_cast<unsigned>(t->fClass), type = static_cast<unsigned>(t->fType);
  return {cls < 4 ? kClasses[cls] : kClassConst, type < 6 ? kTypes[type] : kTypeInteger,
          static_cast<TsyLong>(t->fCount), t->fName.text()};
}

// Begin is issued before any input is read, so a file that has no Begin of its own still has an
// open binding for its first request.
void RibReader::parseAll() {
  handleBegin();
  RequestReader::parseAll();
  // The writer reports a failed write of the bytestream at its end (and
  // forgets it); whether the bytestream reached its file is known here.
  fOutputFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
  // A file that carried its own End, with no Begin after it, has already closed the binding; a
  // second RiEnd is avoided.
  if (!fEnded) handleEnd();
}

void RibReader::handleRequest(int index) {
  // After End the binding and its writer are gone until a Begin: a request
  // there would reach a writer without its core.
  if (fEnded && index != kRibBegin && index != kRibversion) {
    // The message names the request, and recover() then drops what belongs to it, so its arguments
    // are not taken for requests.
    report(kParseSyntax, kSeverityError, "%s after End ignored", kRequestNames[index]);
    recover();
    return;
  }
  switch (index) {
// Pastes the listed name into both the constant and the method: Sphere gives kRibSphere and
// handleSphere, and version gives handleversion, hence that handler's lower-case spelling.
#define RIB_CASE(name) \
  case kRib##name:     \
    handle##name();    \
    break;
    RIB_READER_REQUESTS(RIB_CASE)
#undef RIB_CASE
    default:
      return;
  }
  // Reached whether or not the handler managed to read its arguments, since handlers return
  // nothing; the default case alone leaves before it.
  followWriter();
}

void RibReader::followWriter() {
  // The writer's core may refuse a request or undo it at a block's end; its
  // counts are the ones the bytestream's values will be read with.
  BindingCounts counts = bindingCounts();
  // After an AttributeEnd, for example, the sample count may be back at an earlier value, and the
  // next Color must be read with that number of values, not with the last one this reader saw.
  fColorSamples = counts.colorSamples;
  fUStep = counts.uStep;
  fVStep = counts.vStep;
}

// Called with the name already taken and the reader standing at the value. The value has to be
// consumed as well, or it would be read as the next parameter's name.
bool RibReader::unknownParameter(char const* name, bool brackets) {
  // Options and attributes drop an unknown parameter without a warning. The flag is set by
  // readParams just for the length of its call.
  if (fOptionLike) return skipArray();
  (void)brackets;
  // Files from other tools carry parameters meant for other renderers:
  // the parameter goes, the request stays.
  if (fWarned.insert(name).second)
    report(kParseBadValue, kSeverityWarning, "Undefined token '%s', parameter ignored", name);
  // A bracketed value is skipped whole, while a bare number or string is a single token. Anything
  // else is left where it stands, for the parameter list reader to judge.
  if (token() == kLexOpen) return skipArray();
  if (isNumber() || token() == kLexString) next();
  return true;
}

// Reads n separate numbers and stops at the first that fails. The entries from there on are then
// unset, so callers use out only when the result is true.
bool RibReader::readReals(double* out, int n) {
  for (int i = 0; i < n; ++i)
    if (!readFloat(out[i])) return false;
  return true;
}

// Fills fParams, replacing what the last request left there. The flag is lowered again on failure
// too, so a broken option cannot silence the warnings of the request after it.
bool RibReader::readParams(bool optionLike) {
  fOptionLike = optionLike;
  bool ok = readParamList(fParams, fTyping, optionLike);
  fOptionLike = false;
  return ok;
}

// Passing 1 for all three counts asks for a single element whatever the parameter's class; a type
// with array size 4, such as "Pw", then needs four values.
bool RibReader::readOneEach(bool optionLike) {
  // The writer writes one element of each parameter of a request that is
  // not a primitive, and the binding reads that many; fewer would be read
  // past.
  return readParams(optionLike) && checkCounts(1, 1, 1);
}

// Hands the three expected counts to checkParams, together with those required tokens that are not
// null. For example, with {RI_P, RI_PW, RI_PZ} and a null RI_PW, known becomes RI_P, RI_PZ and n
// is 2. At most three tokens are kept; a request that needs more has to enlarge known and the
// switch.
bool RibReader::checkCounts(TsyLong uniform, TsyLong varying, TsyLong vertex,
                            std::initializer_list<Tok> required) {
  // A required token the table does not hold is left out.
  Tok known[3];
  size_t n = 0;
  for (Tok t : required)
    if (t && n < 3) known[n++] = t;
  // The length of an initializer_list is fixed where it is written, so it cannot be built from
  // known and n at run time; hence one call for each possible length.
  switch (n) {
    case 0: return checkParams(fParams, fTyping, uniform, varying, vertex);
    case 1: return checkParams(fParams, fTyping, uniform, varying, vertex, {known[0]});
    case 2: return checkParams(fParams, fTyping, uniform, varying, vertex, {known[0], known[1]});
    default:
      return checkParams(fParams, fTyping, uniform, varying, vertex,
                         {known[0], known[1], known[2]});
  }
}

// ---------------------------------------------------------------------------
// Structure, declarations and blocks.

void RibReader::handleversion() {
  double version;
  if (!readFloat(version)) return;
  // The margin absorbs rounding of the decimal fraction: 3.03 passes, 3.04 differs by about 0.01
  // and is warned about. The warning does not stop the conversion.
  if (version - 3.03 > 0.001)
    report(kParseVersion, kSeverityWarning, "Version %4.2f too new", version);
}

void RibReader::handleDeclare() {
  if (readString(fStrings[0]) && readString(fStrings[1]))
    RiDeclare(mutableText(fStrings[0]), mutableText(fStrings[1]));
}

// Serves both the file's own Begin and the one parseAll issues. Clearing fEnded lets requests
// through again after an End.
void RibReader::handleBegin() {
  RiBegin(nullptr);
  fEnded = false;
}
void RibReader::handleEnd() {
  RiEnd();
  // From here handleRequest refuses requests other than Begin and version, and parseAll knows not
  // to end the binding again.
  fEnded = true;
}

// The frame number may be left out, in which case 0 is passed; a number that is present but cannot
// be read drops the request.
void RibReader::handleFrameBegin() {
  TsyLong n = 0;
  if (token() == kLexInteger && !readInteger(n)) return;
  RiFrameBegin(n);
}

void RibReader::handleFrameEnd() { RiFrameEnd(); }
void RibReader::handleWorldBegin() { RiWorldBegin(); }
void RibReader::handleWorldEnd() { RiWorldEnd(); }
void RibReader::handleAttributeBegin() { RiAttributeBegin(); }
void RibReader::handleAttributeEnd() { RiAttributeEnd(); }
void RibReader::handleReverseOrientation() { RiReverseOrientation(); }
void RibReader::handleIdentity() { RiIdentity(); }
void RibReader::handleTransformBegin() { RiTransformBegin(); }
void RibReader::handleTransformEnd() { RiTransformEnd(); }
void RibReader::handleSolidEnd() { RiSolidEnd(); }
void RibReader::handleObjectEnd() { RiObjectEnd(); }
void RibReader::handleMotionEnd() { RiMotionEnd(); }

// ---------------------------------------------------------------------------
// Options.

void RibReader::handleFormat() {
  TsyLong x, y;
  double aspect;
  // The reads are chained with &&, so they run in file order and the first failure leaves the Ri
  // call out. The same pattern carries the other handlers with plain arguments.
  if (readInteger(x) && readInteger(y) && readFloat(aspect)) RiFormat(x, y, aspect);
}

void RibReader::handleFrameAspectRatio() {
  double v;
  if (readFloat(v)) RiFrameAspectRatio(v);
}
void RibReader::handlePixelVariance() {
  double v;
  if (readFloat(v)) RiPixelVariance(v);
}
void RibReader::handleRelativeDetail() {
  double v;
  if (readFloat(v)) RiRelativeDetail(v);
}
void RibReader::handleShadingRate() {
  double v;
  if (readFloat(v)) RiShadingRate(v);
}
void RibReader::handlePerspective() {
  double v;
  if (readFloat(v)) RiPerspective(v);
}

void RibReader::handleScreenWindow() {
  // readFloatArray returns how many numbers it got, and 0 stands for failure; v is read only after
  // that test, as the array need not hold four numbers before it.
  if (readFloatArray(fReals[0], 4, false) == 0) return;
  double const* v = fReals[0].data();
  RiScreenWindow(v[0], v[1], v[2], v[3]);
}
void RibReader::handleCropWindow() {
  if (readFloatArray(fReals[0], 4, false) == 0) return;
  double const* v = fReals[0].data();
  RiCropWindow(v[0], v[1], v[2], v[3]);
}
void RibReader::handleDetailRange() {
  if (readFloatArray(fReals[0], 4, false) == 0) return;
  double const* v = fReals[0].data();
  RiDetailRange(v[0], v[1], v[2], v[3]);
}

void RibReader::handleClipping() {
  double v[2];
  if (readReals(v, 2)) RiClipping(v[0], v[1]);
}
void RibReader::handleShutter() {
  double v[2];
  if (readReals(v, 2)) RiShutter(v[0], v[1]);
}
void RibReader::handlePixelSamples() {
  double v[2];
  if (readReals(v, 2)) RiPixelSamples(v[0], v[1]);
}
void RibReader::handleExposure() {
  double v[2];
  if (readReals(v, 2)) RiExposure(v[0], v[1]);
}

void RibReader::handleDepthOfField() {
  // A request with no arguments turns depth of field off, so the next token is only looked at
  // here, not taken.
  if (!isNumber()) {
    RiDepthOfField(RI_INFINITY, 0, 0);  // off
    return;
  }
  double v[3];
  if (readReals(v, 3)) RiDepthOfField(v[0], v[1], v[2]);
}

// Names are compared exactly, case included. The name goes to fFilterName and not to fStrings,
// because the map requests read their file names first and still need them when the filter has
// been found.
bool RibReader::readFilter(RtFilterFunc& function) {
  static NamedFilter const kFilters[] = {
      {"box", RiBoxFilter},           {"triangle", RiTriangleFilter},
      {"catmull-rom", RiCatmullRomFilter}, {"gaussian", RiGaussianFilter},
      {"sinc", RiSincFilter},
  };
  if (!readString(fFilterName)) return false;
  for (NamedFilter const& f : kFilters)
    if (fFilterName == f.name) {
      function = f.function;
      return true;
    }
  // function keeps its old value here; callers chain on the result and make no Ri call with it.
  return fail(kParseSyntax, "Unknown filter function '%s'", fFilterName.c_str());
}

void RibReader::handlePixelFilter() {
  RtFilterFunc filter = nullptr;
  double v[2];
  if (readFilter(filter) && readReals(v, 2))
    RiPixelFilter(filter, v[0], v[1]);
}

void RibReader::handleQuantize() {
  TsyLong one, min, max;
  double amplitude;
  if (readString(fStrings[0]) && readInteger(one) && readInteger(min) && readInteger(max) &&
      readFloat(amplitude))
    RiQuantize(mutableText(fStrings[0]), one, min, max, amplitude);
}

void RibReader::handleDisplay() {
  // Three slots are used because the binding gets pointers into all three strings in one call;
  // sharing a slot would make an earlier argument change under it.
  if (readString(fStrings[0]) && readString(fStrings[1]) && readString(fStrings[2]) &&
      readOneEach())
    RiDisplayV(mutableText(fStrings[0]), mutableText(fStrings[1]), mutableText(fStrings[2]),
               fParams.size(), fParams.tokens(), fParams.values());
}

// The common form of the shader-like requests: a name, then parameters of one element each.
bool RibReader::readShaderRequest(std::string& name) { return readString(name) && readOneEach(); }

// Writes the handler of a request made of a name and parameters. For Surface it yields
// handleSurface, which calls RiSurfaceV. A request with further arguments in between needs a
// handler of its own.
#define RIB_NAMED_V(request)                                                              \
  void RibReader::handle##request() {                                                     \
    if (readShaderRequest(fStrings[0]))                                                   \
      Ri##request##V(mutableText(fStrings[0]), fParams.size(), fParams.tokens(),         \
                     fParams.values());                                                   \
  }
RIB_NAMED_V(Projection)
RIB_NAMED_V(Hider)
RIB_NAMED_V(Imager)
RIB_NAMED_V(Surface)
RIB_NAMED_V(Atmosphere)
RIB_NAMED_V(Interior)
RIB_NAMED_V(Exterior)
RIB_NAMED_V(Deformation)
RIB_NAMED_V(Displacement)
#undef RIB_NAMED_V

void RibReader::handleColorSamples() {
  // The first array sets the length, being read with -1 for no expected count, and the second must
  // then have the same length.
  uint32_t c = readFloatArray(fReals[0], -1, true);
  if (c == 0 || readFloatArray(fReals[1], c, true) == 0) return;
  // Fewer than three numbers, or a count that is no multiple of three,
  // would make a colour of no samples, or leave numbers over.
  if (c % 3 != 0) {
    report(kParseBadColor, kSeverityError, nullptr);
    return;
  }
  // The matrices are three numbers wide in one direction, so the sample count is a third of the
  // length: 12 numbers in each array make 4 samples, and Color and Opacity then read 4 values.
  RiColorSamples(static_cast<RtInt>(c / 3), fReals[0].data(), fReals[1].data());
  // Holds only until handleRequest calls followWriter, which puts the writer's count in its place,
  // should the writer have refused the change.
  fColorSamples = static_cast<TsyLong>(c / 3);
}

// The option's name must itself be in the binding's table. It is looked up before the parameters
// are read, so for an unknown option they are dropped unread; for a known one, unknown parameters
// are skipped silently.
void RibReader::handleOption() {
  if (!readString(fStrings[0])) return;
  if (!::find(mutableText(fStrings[0]))) return recover();  // not a known option: dropped
  if (readOneEach(true))
    RiOptionV(mutableText(fStrings[0]), fParams.size(), fParams.tokens(), fParams.values());
}

// ---------------------------------------------------------------------------
// Attributes.

void RibReader::handleColor() {
  // The number of values is the current sample count, not a fixed three, so a Color after a
  // ColorSamples of another size is read to its right end.
  if (readFloatArray(fReals[0], fColorSamples, false) != 0) RiColor(fReals[0].data());
}
void RibReader::handleOpacity() {
  if (readFloatArray(fReals[0], fColorSamples, false) != 0) RiOpacity(fReals[0].data());
}

void RibReader::handleTextureCoordinates() {
  if (readFloatArray(fReals[0], 8, false) == 0) return;
  double const* v = fReals[0].data();
  // The eight numbers are four s, t pairs, one for each corner of the parameter square.
  RiTextureCoordinates(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

// Reads what both light requests share, in file order: shader name, light number, parameters. The
// name stays in fStrings[0] for the caller's Ri call.
bool RibReader::readLightRequest(TsyLong& h) {
  if (!readString(fStrings[0]) || !readInteger(h)) return false;
  // No result is tested here, so a number the check complains about does not end the request;
  // fLightMax supplies the earlier number used in the second message.
  checkHandle(h, fLightMax, "Light handle %ld is not in range 0 - 65535",
              "Light handle %ld is signficantly larger than previous %u");
  return readOneEach();
}

void RibReader::handleLightSource() {
  TsyLong h;
  // The binding makes its own handle for the light, and it is stored under the file's number, by
  // which a later Illuminate finds it. If reading fails no light is made and nothing is stored.
  if (readLightRequest(h))
    fLights.add(h, RiLightSourceV(mutableText(fStrings[0]), fParams.size(), fParams.tokens(),
                                  fParams.values()));
}

void RibReader::handleAreaLightSource() {
  TsyLong h;
  if (readLightRequest(h))
    fLights.add(h, RiAreaLightSourceV(mutableText(fStrings[0]), fParams.size(), fParams.tokens(),
                                      fParams.values()));
}

void RibReader::handleIlluminate() {
  void* light;
  // The first light's handle is null: found with a null handle is not
  // "not found".
  if (!readKnownHandle(fLights, light, "Unknown light handle %ld")) return;
  short on;
  if (readBoolean(on)) RiIlluminate(light, on);
}

void RibReader::handleShadingInterpolation() {
  if (readString(fStrings[0])) RiShadingInterpolation(mutableText(fStrings[0]));
}
void RibReader::handleOrientation() {
  if (readString(fStrings[0])) RiOrientation(mutableText(fStrings[0]));
}
void RibReader::handleCoordinateSystem() {
  if (readString(fStrings[0])) RiCoordinateSystem(mutableText(fStrings[0]));
}
void RibReader::handleSolidBegin() {
  if (readString(fStrings[0])) RiSolidBegin(mutableText(fStrings[0]));
}

void RibReader::handleMatte() {
  short on;
  if (readBoolean(on)) RiMatte(on);
}

void RibReader::handleBound() {
  if (readFloatArray(fReals[0], 6, false) != 0) RiBound(fReals[0].data());
}
void RibReader::handleDetail() {
  if (readFloatArray(fReals[0], 6, false) != 0) RiDetail(fReals[0].data());
}

void RibReader::handleGeometricApproximation() {
  double v;
  if (readString(fStrings[0]) && readFloat(v))
    RiGeometricApproximation(mutableText(fStrings[0]), v);
}

void RibReader::handleSides() {
  TsyLong n;
  if (readInteger(n)) RiSides(n);
}

// Follows handleOption: an unknown attribute is dropped as a whole, and unknown parameters of a
// known one go without a warning.
void RibReader::handleAttribute() {
  if (!readString(fStrings[0])) return;
  if (!::find(mutableText(fStrings[0]))) return recover();  // not a known attribute: dropped
  if (readOneEach(true))
    RiAttributeV(mutableText(fStrings[0]), fParams.size(), fParams.tokens(), fParams.values());
}

// ---------------------------------------------------------------------------
// Transforms.

void RibReader::handleTransform() {
  // The sixteen numbers lie one after another and are passed as four rows of four, so number 12,
  // counted from 0, becomes row 3, column 0. The cast relies on RtFloat being the double that
  // fReals stores.
  if (readFloatArray(fReals[0], 16, true) != 0)
    RiTransform(reinterpret_cast<RtFloat(*)[4]>(fReals[0].data()));
}
void RibReader::handleConcatTransform() {
  if (readFloatArray(fReals[0], 16, true) != 0)
    RiConcatTransform(reinterpret_cast<RtFloat(*)[4]>(fReals[0].data()));
}
void RibReader::handleTranslate() {
  double v[3];
  if (readReals(v, 3)) RiTranslate(v[0], v[1], v[2]);
}
void RibReader::handleScale() {
  double v[3];
  if (readReals(v, 3)) RiScale(v[0], v[1], v[2]);
}
void RibReader::handleRotate() {
  double v[4];
  if (readReals(v, 4)) RiRotate(v[0], v[1], v[2], v[3]);
}
void RibReader::handleSkew() {
  if (readFloatArray(fReals[0], 7, false) == 0) return;
  double const* v = fReals[0].data();
  // The first number is the angle, followed by the two vectors of three numbers each.
  RiSkew(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

// ---------------------------------------------------------------------------
// Polygons.

void RibReader::handlePolygon() {
  if (!readParams()) return;
  // The vertex count is the number of points given for "P".
  TsyLong n = 0;
  // RIB does not state the count, so it has to be found after the parameters are read and before
  // they are checked. Twelve numbers for "P" give n = 4. With no "P" n stays 0, and the check that
  // requires RI_P follows.
  for (TsyLong i = 0; i < fParams.size(); ++i)
    if (fParams.token(i) == RI_P) n = static_cast<TsyLong>(fParams.count(i));
  if (!checkCounts(1, n, n, {RI_P})) return;
  RiPolygonV(n, fParams.size(), fParams.tokens(), fParams.values());
}

void RibReader::handleGeneralPolygon() {
  uint32_t nloops = readIntArray(fInts[0], -1, true);
  if (nloops == 0) return recover();
  // The loop sizes add up to the number of points: loops of 4 and 3 need 7. The sum is kept in a
  // long long and held to kWideValueLimit before it is narrowed; a negative result ends the
  // request.
  long long s = countTotal(fInts[0], kWideValueLimit);
  if (s < 0 || !readParams()) return;
  TsyLong n = static_cast<TsyLong>(s);
  if (!checkCounts(1, n, n, {RI_P})) return;
  RiGeneralPolygonV(static_cast<RtInt>(nloops), fInts[0].data(), fParams.size(), fParams.tokens(),
                    fParams.values());
}

// The arrays depend on one another. The number of sizes is the number of polygons, and their sum
// is the number of indices to read: sizes 4 and 4 call for 8 indices.
void RibReader::handlePointsPolygons() {
  uint32_t npolys = readIntArray(fInts[0], -1, false);
  if (npolys == 0) return recover();
  long long s = countTotal(fInts[0], kWideValueLimit);
  if (s < 0) return;
  if (readIntArray(fInts[1], static_cast<TsyLong>(s), true) == 0) return recover();
  // Points may be shared, so the number needed follows from the indices and not from their count.
  // By the RenderMan rule, indices running from 0 to 5 need 6 points, even when 8 indices are
  // given.
  long long vertices = vertexTotal(fInts[1], kWideValueLimit);
  if (vertices < 0 || !readParams()) return;
  TsyLong nv = static_cast<TsyLong>(vertices);
  // Uniform parameters need one element per polygon, varying and vertex ones one per point.
  if (!checkCounts(static_cast<TsyLong>(npolys), nv, nv, {RI_P})) return;
  RiPointsPolygonsV(static_cast<RtInt>(npolys), fInts[0].data(), fInts[1].data(), fParams.size(),
                    fParams.tokens(), fParams.values());
}

// One level deeper than handlePointsPolygons: loops per polygon, sizes per loop, then indices.
// Loop counts 2 and 1 call for 3 sizes, and sizes 4, 3 and 3 call for 10 indices. A total must be
// known before the next array can be read, so the steps cannot be reordered.
void RibReader::handlePointsGeneralPolygons() {
  uint32_t npolys = readIntArray(fInts[0], -1, false);
  if (npolys == 0) return recover();
  long long l = countTotal(fInts[0], kWideValueLimit);
  if (l < 0) return;
  if (readIntArray(fInts[1], static_cast<TsyLong>(l), true) == 0) return recover();
  long long s = countTotal(fInts[1], kWideValueLimit);
  if (s < 0) return;
  if (readIntArray(fInts[2], static_cast<TsyLong>(s), true) == 0) return recover();
  long long vertices = vertexTotal(fInts[2], kWideValueLimit);
  if (vertices < 0 || !readParams()) return;
  TsyLong nv = static_cast<TsyLong>(vertices);
  if (!checkCounts(static_cast<TsyLong>(npolys), nv, nv, {RI_P})) return;
  RiPointsGeneralPolygonsV(static_cast<RtInt>(npolys), fInts[0].data(), fInts[1].data(),
                           fInts[2].data(), fParams.size(), fParams.tokens(), fParams.values());
}

// ---------------------------------------------------------------------------
// Patches.

bool RibReader::readBasis(RtFloat (*&basis)[4], RtBasis& matrix) {
  // The binding knows the standard matrices by their addresses.
  struct Named {
    char const* name;
    RtBasis* basis;
  };
  // Holds pointers to the binding's matrices rather than copies, since a copy would have another
  // address and no longer be recognised as a standard basis.
  static Named const kBases[] = {
      {"bezier", &RiBezierBasis},   {"b-spline", &RiBSplineBasis},
      {"catmull-rom", &RiCatmullRomBasis}, {"hermite", &RiHermiteBasis},
      {"power", &RiPowerBasis},
  };
  if (token() == kLexString) {
    for (Named const& b : kBases)
      if (std::strcmp(lexer().tokenText(), b.name) == 0) {
        // The string is taken only after a match. On a mismatch it is still the current token, so
        // the error below can quote it.
        next();
        // This yields the address of the standard matrix itself; the caller's matrix stays unused.
        basis = *b.basis;
        return true;
      }
    return fail(kParseBadBasis, "Unknown Basis '%s'", lexer().tokenText());
  }
  if (readFloatArray(fReals[0], 16, true) == 0) return false;
  // The numbers must leave fReals[0], because Basis reads a second matrix into the same array
  // before it uses the first.
  std::memcpy(matrix, fReals[0].data(), sizeof matrix);
  basis = matrix;
  return true;
}

void RibReader::handleBasis() {
  // Storage for matrices written out as numbers. ubasis and vbasis may point into it, so it has to
  // live until RiBasis returns.
  RtBasis umatrix, vmatrix;
  RtFloat(*ubasis)[4] = nullptr;
  RtFloat(*vbasis)[4] = nullptr;
  TsyLong ustep, vstep;
  if (!readBasis(ubasis, umatrix) || !readInteger(ustep) || !readBasis(vbasis, vmatrix) ||
      !readInteger(vstep))
    return;
  // A step below 1 would divide by zero in the patch counts.
  for (TsyLong step : {ustep, vstep})
    if (step < 1) {
      report(kParseBadValue, kSeverityError, "basis step %ld out of range",
             static_cast<long>(step));
      return;
    }
  // Both steps have been read and tested before this call, so a bad v step does not leave a
  // changed u basis behind.
  RiBasis(ubasis, ustep, vbasis, vstep);
}

void RibReader::handlePatch() {
  if (!readString(fStrings[0]) || !readParams()) return;
  // Any type other than "bicubic" is checked as a bilinear patch. A bicubic one has 16 control
  // points but still 4 corners, which is why the varying count is 4 either way.
  bool bicubic = fStrings[0] == "bicubic";
  if (!checkCounts(1, 4, bicubic ? 16 : 4, {RI_P, RI_PW})) return;
  RiPatchV(mutableText(fStrings[0]), fParams.size(), fParams.tokens(), fParams.values());
}

void RibReader::handlePatchMesh() {
  TsyLong nu, nv;
  if (!readString(fStrings[0]) || !readInteger(nu) || !checkCount(nu) ||
      !readString(fStrings[1]) || !readInteger(nv) || !checkCount(nv) || !readString(fStrings[2]))
    return;
  // One factor is widened before multiplying, so the product cannot overflow before it is compared
  // with the limit.
  if (!checkLimit(static_cast<long long>(nu) * nv, kWideValueLimit) || !readParams()) return;
  TsyLong uniform, varying, vertex;
  // The steps matter for bicubic meshes. By the RenderMan rule, a non-periodic mesh of 7 by 4
  // points with step 3 has (7 - 4) / 3 + 1 = 2 patches by 1: 2 uniform elements, 3 * 2 = 6 varying
  // and 28 vertex. A wrap word other than "periodic" counts as no wrap.
  patchMeshCounts(fStrings[0] == "bicubic" ? kPatchBicubic : kPatchBilinear, nu,
                  fStrings[1] == "periodic" ? kPatchWrap : kPatchNoWrap, nv,
                  fStrings[2] == "periodic" ? kPatchWrap : kPatchNoWrap, fUStep, fVStep, uniform,
                  varying, vertex);
  if (!checkCounts(uniform, varying, vertex, {RI_P, RI_PW, RI_PZ})) return;
  RiPatchMeshV(mutableText(fStrings[0]), nu, mutableText(fStrings[1]), nv,
               mutableText(fStrings[2]), fParams.size(), fParams.tokens(), fParams.values());
}

void RibReader::handleNuPatch() {
  TsyLong nu, uorder, nv, vorder;
  double umin, umax, vmin, vmax;
  if (!readInteger(nu) || !checkCount(nu) || !readInteger(uorder) || !checkCount(uorder) ||
      !checkLimit(static_cast<long long>(nu) + uorder, kWideValueLimit))
    return;
  // A knot vector holds as many knots as points plus order: 4 points of order 4 need 8. The u
  // knots stay in fReals[0] while the v knots go to fReals[1], as both are passed in the same
  // call.
  if (readFloatArray(fReals[0], nu + uorder, true) == 0) return recover();
  if (!readFloat(umin) || !readFloat(umax)) return;
  if (!readInteger(nv) || !checkCount(nv) || !readInteger(vorder) || !checkCount(vorder) ||
      !checkLimit(static_cast<long long>(nv) + vorder, kWideValueLimit))
    return;
  if (readFloatArray(fReals[1], nv + vorder, true) == 0) return recover();
  if (!readFloat(vmin) || !readFloat(vmax)) return;
  long long count = static_cast<long long>(nu) * nv;
  if (!checkLimit(count, kWideValueLimit) || !readParams()) return;
  // Narrowed only after checkLimit has accepted the product; the count then serves for varying and
  // vertex parameters alike.
  TsyLong n = static_cast<TsyLong>(count);
  if (!checkCounts(1, n, n, {RI_P, RI_PW})) return;
  RiNuPatchV(nu, uorder, fReals[0].data(), umin, umax, nv, vorder, fReals[1].data(), vmin, vmax,
             fParams.size(), fParams.tokens(), fParams.values());
}

// The arrays come in a fixed order, and the length of most depends on earlier ones: curves per
// loop give the number of orders, minima, maxima and point counts, and those point counts give the
// length of u, v and w. Knots fill fReals[0], the parameter ranges fReals[1] and fReals[2], the
// coordinates fReals[3] to fReals[5].
void RibReader::handleTrimCurve() {
  // ncurves, order, knot, min, max, n, u, v, w
  GrowArray<TsyLong>& ncurves = fInts[0];
  GrowArray<TsyLong>& order = fInts[1];
  GrowArray<TsyLong>& n = fInts[2];
  uint32_t nloops = readIntArray(ncurves, -1, true);
  if (nloops == 0) return recover();
  TsyLong negative = 0;
  // Loops of 2 and 1 curves give c = 3, so 3 orders are read next. For a negative sum, checkCount
  // is given the value sumCounts left in negative.
  long long c = sumCounts(ncurves, negative);
  if (c < 0 && !checkCount(negative)) return;
  if (!checkLimit(c) || readIntArray(order, static_cast<TsyLong>(c), true) == 0) return recover();
  // The file gives the knots before the point counts, so their expected number is not known yet;
  // any length is taken here and compared further down.
  if (readFloatArray(fReals[0], -1, true) == 0) return recover();
  if (readFloatArray(fReals[1], static_cast<TsyLong>(c), true) == 0 ||
      readFloatArray(fReals[2], static_cast<TsyLong>(c), true) == 0 ||
      readIntArray(n, static_cast<TsyLong>(c), true) == 0)
    return recover();
  // The point counts of all curves together; u, v and w are each read with this length.
  long long p = sumCounts(n, negative);
  if (p < 0 && !checkCount(negative)) return;
  if (!checkLimit(p)) return;
  for (int i = 3; i < 6; ++i)
    if (readFloatArray(fReals[i], static_cast<TsyLong>(p), true) == 0) return recover();
  long long knots = 0;
  // A curve has its order plus its point count in knots: order 3 with 5 points and order 3 with 4
  // points make 8 + 7 = 15. Indexing n by order's length is sound because both were read with the
  // count c.
  for (uint32_t i = 0; i < order.size(); ++i) knots += static_cast<long long>(order[i]) + n[i];
  // Reported, and the request still goes on.
  if (knots != fReals[0].size())
    report(kParseBadValue, kSeverityError, "Number of knots inconsistent with order and n.");
  RiTrimCurve(static_cast<RtInt>(nloops), ncurves.data(), order.data(), fReals[0].data(),
              fReals[1].data(), fReals[2].data(), n.data(), fReals[3].data(), fReals[4].data(),
              fReals[5].data());
}

// ---------------------------------------------------------------------------
// Quadrics and other geometry.

bool RibReader::readQuadric(double* v, int n) {
  // A quadric is one surface with four corners, hence 1 uniform element and 4 varying or vertex
  // ones.
  if (readFloatArray(fReals[0], n, false) == 0 || !readParams() || !checkCounts(1, 4, 4))
    return false;
  // v is written only when everything has been read and checked. It must have room for n numbers,
  // so the array size in a handler and the n it passes have to change together.
  std::memcpy(v, fReals[0].data(), sizeof(double) * static_cast<size_t>(n));
  return true;
}

void RibReader::handleSphere() {
  double v[4];
  if (readQuadric(v, 4))
    RiSphereV(v[0], v[1], v[2], v[3], fParams.size(), fParams.tokens(), fParams.values());
}
void RibReader::handleCone() {
  double v[3];
  if (readQuadric(v, 3))
    RiConeV(v[0], v[1], v[2], fParams.size(), fParams.tokens(), fParams.values());
}
void RibReader::handleCylinder() {
  double v[4];
  if (readQuadric(v, 4))
    RiCylinderV(v[0], v[1], v[2], v[3], fParams.size(), fParams.tokens(), fParams.values());
}
void RibReader::handleHyperboloid() {
  double v[7];
  // Two points of three numbers each, passed as pointers into v, then the sweep angle.
  if (readQuadric(v, 7))
    RiHyperboloidV(v, v + 3, v[6], fParams.size(), fParams.tokens(), fParams.values());
}
void RibReader::handleParaboloid() {
  double v[4];
  if (readQuadric(v, 4))
    RiParaboloidV(v[0], v[1], v[2], v[3], fParams.size(), fParams.tokens(), fParams.values());
}
void RibReader::handleDisk() {
  double v[3];
  if (readQuadric(v, 3))
    RiDiskV(v[0], v[1], v[2], fParams.size(), fParams.tokens(), fParams.values());
}
void RibReader::handleTorus() {
  double v[5];
  if (readQuadric(v, 5))
    RiTorusV(v[0], v[1], v[2], v[3], v[4], fParams.size(), fParams.tokens(), fParams.values());
}

void RibReader::handleGeometry() {
  if (!readString(fStrings[0])) return;
  if (!::find(mutableText(fStrings[0]))) return recover();  // not a known geometry: dropped
  if (readOneEach())
    RiGeometryV(mutableText(fStrings[0]), fParams.size(), fParams.tokens(), fParams.values());
}

// ---------------------------------------------------------------------------
// Objects and motion.

void RibReader::handleObjectBegin() {
  TsyLong h;
  if (!readInteger(h)) return;
  checkHandle(h, fObjectMax, "Object handle %ld is not in range 0 - 65535",
              "Object handle %ld is signficantly larger than previous %u");
  // The file's number is only a key; the handle RiObjectBegin returns is what a later
  // ObjectInstance passes on.
  fObjects.add(h, RiObjectBegin());
}

void RibReader::handleObjectInstance() {
  void* object;
  // As with lights, finding the number is told by the result and not by the handle's value, which
  // is passed on untested.
  if (!readKnownHandle(fObjects, object, "Unknown object handle %ld")) return;
  RiObjectInstance(object);
}

void RibReader::handleMotionBegin() {
  // The number of times is whatever the array holds; with none read, no motion block is begun.
  uint32_t n = readFloatArray(fReals[0], -1, true);
  if (n != 0) RiMotionBeginV(static_cast<RtInt>(n), fReals[0].data());
}

// ---------------------------------------------------------------------------
// Maps and errors.

void RibReader::handleMakeTexture() {
  RtFilterFunc filter = nullptr;
  double w[2];
  // The four names keep to separate slots, as the call passes them all together; the filter name
  // and the widths follow them in the file.
  for (int i = 0; i < 4; ++i)
    if (!readString(fStrings[i])) return;
  if (!readFilter(filter) || !readReals(w, 2) || !readOneEach()) return;
  RiMakeTextureV(mutableText(fStrings[0]), mutableText(fStrings[1]), mutableText(fStrings[2]),
                 mutableText(fStrings[3]), filter, w[0], w[1],
                 fParams.size(), fParams.tokens(), fParams.values());
}

void RibReader::handleMakeBump() {
  RtFilterFunc filter = nullptr;
  double w[2];
  for (int i = 0; i < 4; ++i)
    if (!readString(fStrings[i])) return;
  if (!readFilter(filter) || !readReals(w, 2) || !readOneEach()) return;
  RiMakeBumpV(mutableText(fStrings[0]), mutableText(fStrings[1]), mutableText(fStrings[2]),
              mutableText(fStrings[3]), filter, w[0], w[1],
              fParams.size(), fParams.tokens(), fParams.values());
}

void RibReader::handleMakeLatLongEnvironment() {
  RtFilterFunc filter = nullptr;
  double w[2];
  if (!readString(fStrings[0]) || !readString(fStrings[1]) || !readFilter(filter) ||
      !readReals(w, 2) || !readOneEach())
    return;
  RiMakeLatLongEnvironmentV(mutableText(fStrings[0]), mutableText(fStrings[1]),
                            filter, w[0], w[1], fParams.size(),
                            fParams.tokens(), fParams.values());
}

void RibReader::handleMakeCubeFaceEnvironment() {
  RtFilterFunc filter = nullptr;
  double fov, w[2];
  // Reads as many names as fStrings has slots, and the call below passes seven. The length of that
  // array is therefore part of this request's syntax and cannot be changed for other handlers'
  // sake.
  for (std::string& s : fStrings)
    if (!readString(s)) return;
  if (!readFloat(fov) || !readFilter(filter) || !readReals(w, 2) || !readOneEach()) return;
  RiMakeCubeFaceEnvironmentV(mutableText(fStrings[0]), mutableText(fStrings[1]),
                             mutableText(fStrings[2]), mutableText(fStrings[3]),
                             mutableText(fStrings[4]), mutableText(fStrings[5]),
                             mutableText(fStrings[6]), fov, filter,
                             w[0], w[1], fParams.size(), fParams.tokens(), fParams.values());
}

void RibReader::handleMakeShadow() {
  if (readString(fStrings[0]) && readString(fStrings[1]) && readOneEach())
    RiMakeShadowV(mutableText(fStrings[0]), mutableText(fStrings[1]), fParams.size(),
                  fParams.tokens(), fParams.values());
}

// The same choice is applied twice, to the binding for errors of the Ri calls and to the lexer for
// errors met while reading, so both kinds are treated alike from here on.
void RibReader::handleErrorHandler() {
  if (!readString(fStrings[0])) return;
  std::string const& name = fStrings[0];
  if (name == "ignore") {
    RiErrorHandler(RiErrorIgnore);
    lexer().setErrorHandler(ignoreError);
  } else if (name == "print") {
    RiErrorHandler(RiErrorPrint);
    lexer().setErrorHandler(printError);
  } else if (name == "abort") {
    RiErrorHandler(RiErrorAbort);
    lexer().setErrorHandler(abortError);
  } else {
    // With an unknown name neither handler is touched, and the error is reported under the one in
    // force.
    fail(kParseSyntax, "Unknown error function '%s'", name.c_str());
  }
}
