// The TSY bytestream reader: one handler per request of the format, each
// reading its arguments and making the native call of the same name (the V
// form for requests with a parameter list).
#ifndef TSY_READERS_TSYRUN_TSYREADER_H
#define TSY_READERS_TSYRUN_TSYREADER_H

#include <string>

#include "readers/framework/reader.h"

// The requests in the order of the request table.
#define TSY_READER_REQUESTS(X)                                                                    \
  X(Quark) X(Variable) X(FrameBegin) X(FrameEnd) X(SceneBegin) X(SceneEnd) X(RasterViewport)    \
  X(RasterOrigin) X(RasterAspect) X(ImageWindow) X(ImageAspect) X(ImageCrop)                    \
  X(ViewOrthographic) X(ViewPerspective) X(ViewIdentity) X(Clip) X(DepthOfField)                \
  X(SampleAdaptive) X(SampleUniform) X(SampleJitter) X(Filter) X(FilterWidth) X(ColorGain)     \
  X(ColorGamma) X(ColorQuantize) X(ColorJitter) X(DepthQuantize) X(DepthJitter)                 \
  X(OutputDisplay) X(OutputFile) X(OutputSamples) X(OutputResolution) X(OutputCompression)      \
  X(Hider) X(ColorSpace) X(Tune) X(MapMemory) X(OpacityLimit) X(DisplaceLimit) X(SplitLimit)   \
  X(ShadowBias) X(MapPath) X(AttributePush) X(AttributePop) X(Color) X(Opacity)                 \
  X(TextureCoordinates) X(LightSource) X(LightSwitch) X(Surface) X(Atmosphere)                  \
  X(ShadingRate) X(ShadingModel) X(MatteObject) X(Bound) X(Flatness) X(Orientation)             \
  X(Backface) X(Displacement) X(MatrixPush) X(MatrixPop) X(LoadIdentity) X(LoadMatrix)          \
  X(MultMatrix) X(Perspective) X(Translate) X(Rotate) X(Scale) X(Skew) X(MarkSpace)             \
  X(DiceBinary) X(BoundDisplacement) X(ObjectName) X(GroupName) X(Polygon) X(GeneralPolygon)   \
  X(PolygonMesh) X(GeneralPolygonMesh) X(Basis) X(CustomBasis) X(Patch) X(PatchMesh) X(Nurb)   \
  X(NurbMesh) X(Sphere) X(Cone) X(Cylinder) X(Hyperboloid) X(Paraboloid) X(Disk) X(Torus)       \
  X(ObjectBegin) X(ObjectEnd) X(ObjectCall) X(MotionBegin) X(MotionEnd) X(MakeTexture)          \
  X(MakeBump) X(MakeSphereEnv) X(MakeCubeEnv) X(MakeShadow) X(ErrorHandler)

class TsyReader : public RequestReader {
 public:
  TsyReader(ByteInput& input, char const* name);
  ~TsyReader() override;

  // Sets the readers' printer and hands it to the native interface, so that
  // the core's messages and the reader's go to one printer.
  void setPrinter(ReaderPrinter printer) override;
  // The percentage of buckets rendered.
  TsyLong progress();

 protected:
  void reset() override;
  void handleRequest(int index) override;

 private:
#define TSY_DECLARE_HANDLER(name) void handle##name();
  TSY_READER_REQUESTS(TSY_DECLARE_HANDLER)
#undef TSY_DECLARE_HANDLER

  // Follows the colour-sample count and patch steps that the core uses.
  void followCore();
  bool readReals(double* out, int n);
  bool readIntegers(TsyLong* out, int n);
  // Sets the patch steps for a basis target.
  void setSteps(int target, TsyLong step);
  // Reads a shader name and its parameter list.
  bool readShader(unsigned& shader);
  // Reads and checks the parameter list of a quadric.
  bool readQuadricParams();
  // Parameter lists and token names typed by the native interface.
  bool readParamList(ParameterList<unsigned>& list) {
    return RequestReader::readParamList(list, fTyping);
  }
  bool checkParams(ParameterList<unsigned> const& list, TsyLong uniform, TsyLong varying,
                   TsyLong vertex, std::initializer_list<unsigned> required = {}) {
    return RequestReader::checkParams(list, fTyping, uniform, varying, vertex, required);
  }
  bool readQuark(unsigned& token) { return RequestReader::readQuark(token, fTyping); }

  // The native interface's token queries.
  class NativeTyping : public TokenTyping<unsigned> {
   public:
    bool find(char const* name, unsigned& token) override;
    TokenInfo info(unsigned token) override;
  };

  NativeTyping fTyping;
  ParameterList<unsigned> fParams;
  GrowArray<TsyLong> fInts[3];
  GrowArray<double> fReals[2];
  std::string fStrings[7];
};

#endif
