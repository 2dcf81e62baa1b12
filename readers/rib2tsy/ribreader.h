// The RIB reader: one handler per RIB request, each reading the request's
// arguments and parameter list and making the matching call of the
// RenderMan binding, whose calls the bytestream writer puts on standard
// output. Parameter names are typed by the binding's token table; colour
// sizes and patch steps follow what the writer counts with.
#ifndef TSY_READERS_RIB2TSY_RIBREADER_H
#define TSY_READERS_RIB2TSY_RIBREADER_H

#include <set>
#include <string>

#include "interfaces/ri2tsy/include/ri.h"
#include "readers/framework/reader.h"

// The requests in the order of the request table.
#define RIB_READER_REQUESTS(X)                                                                     \
  X(version) X(Declare) X(Begin) X(End) X(FrameBegin) X(FrameEnd) X(WorldBegin) X(WorldEnd)       \
  X(Format) X(FrameAspectRatio) X(ScreenWindow) X(CropWindow) X(Projection) X(Clipping)           \
  X(DepthOfField) X(Shutter) X(PixelVariance) X(PixelSamples) X(PixelFilter) X(Exposure)          \
  X(Imager) X(Quantize) X(Display) X(Hider) X(ColorSamples) X(RelativeDetail) X(Option)           \
  X(AttributeBegin) X(AttributeEnd) X(Color) X(Opacity) X(TextureCoordinates) X(LightSource)      \
  X(AreaLightSource) X(Illuminate) X(Surface) X(Atmosphere) X(Interior) X(Exterior)               \
  X(ShadingRate) X(ShadingInterpolation) X(Matte) X(Bound) X(Detail) X(DetailRange)               \
  X(GeometricApproximation) X(Orientation) X(ReverseOrientation) X(Sides) X(Identity)             \
  X(Transform) X(ConcatTransform) X(Perspective) X(Translate) X(Rotate) X(Scale) X(Skew)          \
  X(Deformation) X(Displacement) X(CoordinateSystem) X(TransformBegin) X(TransformEnd)            \
  X(Attribute) X(Polygon) X(GeneralPolygon) X(PointsPolygons) X(PointsGeneralPolygons) X(Basis)  \
  X(Patch) X(PatchMesh) X(NuPatch) X(TrimCurve) X(Sphere) X(Cone) X(Cylinder) X(Hyperboloid)     \
  X(Paraboloid) X(Disk) X(Torus) X(Geometry) X(SolidBegin) X(SolidEnd) X(ObjectBegin)             \
  X(ObjectEnd) X(ObjectInstance) X(MotionBegin) X(MotionEnd) X(MakeTexture) X(MakeBump)           \
  X(MakeLatLongEnvironment) X(MakeCubeFaceEnvironment) X(MakeShadow) X(ErrorHandler)

// The requests' indices in the request table: kRibversion, kRibDeclare ...
enum RibRequest {
#define RIB_INDEX(name) kRib##name,
  RIB_READER_REQUESTS(RIB_INDEX)
#undef RIB_INDEX
};

class RibReader : public RequestReader {
 public:
  RibReader(ByteInput& input, char const* name);
  ~RibReader() override;

  // Begin, every request of the input, End.
  void parseAll() override;

  // Whether the input ended at a byte that starts no token.
  bool stoppedAtBadByte() { return lexer().stoppedAtBadByte(); }
  // Whether writing the bytestream to standard output failed (parseAll).
  bool outputFailed() const { return fOutputFailed; }

  // The binding's tokens, as it takes them in a parameter list: a pointer
  // to the Token in a character pointer.
  typedef char* Tok;

 protected:
  void handleRequest(int index) override;
  // Option and Attribute skip unknown parameters silently; every other
  // request reports each unknown name once and skips its value.
  bool unknownParameter(char const* name, bool brackets) override;

 private:
#define RIB_DECLARE_HANDLER(name) void handle##name();
  RIB_READER_REQUESTS(RIB_DECLARE_HANDLER)
#undef RIB_DECLARE_HANDLER

  // The binding's token table.
  class BindingTyping : public TokenTyping<Tok> {
   public:
    bool find(char const* name, Tok& token) override;
    TokenInfo info(Tok token) override;
  };

  // Takes the colour-sample count and patch steps the writer counts with.
  void followWriter();
  bool readReals(double* out, int n);
  // A parameter list; Option and Attribute demand bracketed values.
  bool readParams(bool optionLike = false);
  // The parameter list of a request that is no primitive: one element of
  // each parameter (its array size of values).
  bool readOneEach(bool optionLike = false);
  // The list's counts and exactly one of the required position tokens.
  bool checkCounts(TsyLong uniform, TsyLong varying, TsyLong vertex,
                   std::initializer_list<Tok> required = {});
  bool readShaderRequest(std::string& name);
  // A light's shader name, handle number (checked) and parameter list.
  bool readLightRequest(TsyLong& h);
  bool readQuadric(double* v, int n);
  // The filter function of a name; unknown names are reported (recovery done).
  bool readFilter(RtFilterFunc& function);
  // A basis: a name of the standard's or a bracketed matrix (read into matrix).
  bool readBasis(RtFloat (*&basis)[4], RtBasis& matrix);

  BindingTyping fTyping;
  ParameterList<Tok> fParams;
  GrowArray<TsyLong> fInts[3];
  GrowArray<double> fReals[9];
  std::string fStrings[7];
  std::string fFilterName;
  std::set<std::string> fWarned;  // unknown parameter names already reported
  bool fOptionLike;               // reading the list of Option or Attribute
  bool fOutputFailed;
  bool fEnded;  // an End request ended the binding (until a Begin)
};

#endif
