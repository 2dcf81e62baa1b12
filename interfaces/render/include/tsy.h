/* The native call interface of the Tessaly renderer.
 *
 * A client calls tsyBegin first, describes one or more frames through the
 * calls below and calls tsyEnd last. Every call that takes a parameter list
 * comes in two forms: the variadic form takes pairs of a token and a pointer
 * to its value, ended by a token 0; the form ending in V takes the count, an
 * array of tokens and an array of value pointers. Values are TsyLong
 * integers, double reals, char* strings, or arrays of these, as many as the
 * token's class and type require. The caller owns every array and string it
 * passes; light and object handles are owned by the renderer.
 *
 * Usable from C and C++. */
#ifndef TSY_H
#define TSY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface's integer: counts, indices and integer values, 32 bits. */
typedef int32_t TsyLong;

/* A pixel filter: weight at (x, y) from the pixel centre for the full widths. */
typedef double (*TsyFilterFunc)(double x, double y, double xwidth, double ywidth);
/* A client's error handler and message printer. */
typedef void (*TsyErrorHandlerFunc)(TsyLong code, TsyLong severity, char const* message);
/* The callback types are declared in core/state/tsycore.h as well. A source that includes both
   headers compiles only while the two declarations agree, so they have to be changed together. */
typedef void (*TsyErrorPrinterFunc)(char const* message);
/* A procedural primitive's callbacks. */
typedef void (*TsySubdivideFunc)(void* data, double detail);
typedef void (*TsyFreeFunc)(void* data);

/* Enumeration codes. */
enum {
  /* Each group of codes has its own high byte, which keeps a code of one group from being mistaken
     for one of another. The exceptions are TSY_HIDER_NONE, which is 0, and TSY_BASIS_CATMULLROM,
     which has the same value as the filter of that name. */
  TSY_FILTER_GAUSSIAN = 0x100, TSY_FILTER_CATMULLROM = 0x101, TSY_FILTER_BOX = 0x102,
  TSY_FILTER_TRIANGLE = 0x103, TSY_FILTER_SINC = 0x104,
  TSY_FORMAT_TIFF = 0x201,
  /* The low bits name the channels: 1 for RGB, 2 for A, 4 for Z. RGBAZ is therefore 0x300 + 1 + 2
     + 4 = 0x307, and a single channel can be tested with a bit mask. */
  TSY_SAMPLES_RGB = 0x301, TSY_SAMPLES_A = 0x302, TSY_SAMPLES_RGBA = 0x303, TSY_SAMPLES_Z = 0x304,
  TSY_SAMPLES_RGBZ = 0x305, TSY_SAMPLES_AZ = 0x306, TSY_SAMPLES_RGBAZ = 0x307,
  TSY_HIDER_NONE = 0, TSY_HIDER_ZBUFFER = 0x400, TSY_HIDER_PAINT = 0x401,
  TSY_SHADING_FLAT = 0x500, TSY_SHADING_GOURAUD = 0x501,
  TSY_ORIENT_LH = 0x600, TSY_ORIENT_RH = 0x601, TSY_ORIENT_INSIDE = 0x602,
  TSY_ORIENT_OUTSIDE = 0x603, TSY_ORIENT_REVERSE = 0x604,
  TSY_PATCH_BILINEAR = 0x700, TSY_PATCH_BICUBIC = 0x701,
  TSY_BASIS_U = 0x800, TSY_BASIS_V = 0x801, TSY_BASIS_UV = 0x802,
  TSY_BASIS_BEZIER = 0x900, TSY_BASIS_BSPLINE = 0x901, TSY_BASIS_HERMITE = 0x902,
  /* A range test from 0x900 to 0x904 is no valid check for a basis code: it would miss Catmull-Rom
     and let 0x903 through, which names no basis here. */
  TSY_BASIS_POWER = 0x904, TSY_BASIS_CATMULLROM = 0x101,
  TSY_WRAP_PERIODIC = 0xa00, TSY_WRAP_NONPERIODIC = 0xa01,
  /* Severities are bits on the common base 0xb00, so they can be joined with | to set one handler
     for several: TSY_SEVERITY_WARNING | TSY_SEVERITY_ERROR is 0xb06, and the four together are
     TSY_SEVERITY_ALL. */
  TSY_SEVERITY_INFO = 0xb01, TSY_SEVERITY_WARNING = 0xb02, TSY_SEVERITY_ERROR = 0xb04,
  TSY_SEVERITY_SEVERE = 0xb08, TSY_SEVERITY_ALL = 0xb0f,
  TSY_ACTION_IGNORE = 0xc00, TSY_ACTION_PRINT = 0xc01, TSY_ACTION_ABORT = 0xc02,
  TSY_CLASS_NONE = 0xd00, TSY_CLASS_CONST = 0xd01, TSY_CLASS_VARY = 0xd02,
  TSY_CLASS_VERTEX = 0xd03,
  TSY_TYPE_NONE = 0xe00, TSY_TYPE_ENUM = 0xe01, TSY_TYPE_INTEGER = 0xe02, TSY_TYPE_FLOAT = 0xe03,
  TSY_TYPE_STRING = 0xe04, TSY_TYPE_PAIR = 0xe05, TSY_TYPE_POINT = 0xe06,
  TSY_TYPE_POINTW = 0xe07, TSY_TYPE_COLOR = 0xe08,
  /* A texture map made with no parameters is described as "diagonal black black", that is
     TSY_PATTERN_DIAGONAL with the black wrap mode in both directions. */
  TSY_MAPWRAP_TILE = 0xf00, TSY_MAPWRAP_CLAMP = 0xf01, TSY_MAPWRAP_BLACK = 0xf02,
  TSY_PATTERN_SINGLE = 0x1000, TSY_PATTERN_DIAGONAL = 0x1001, TSY_PATTERN_ALL = 0x1002,
  TSY_UNIT_INCH = 0x1100, TSY_UNIT_CENTIMETER = 0x1101,
  TSY_COMPRESS_LZW = 0x1200, TSY_COMPRESS_PACKBITS = 0x1201, TSY_COMPRESS_JPEG = 0x1202,
  TSY_COMPRESS_DEFLATE = 0x1203, TSY_COMPRESS_PIXARLOG = 0x1204
};

/* Predefined tokens (fixed ids). */
enum {
  /* Ids start at 1 because 0 ends a variadic parameter list. They have to match the renderer's own
     token table, where looking up "plastic" gives 15. Clients have the numbers compiled in, so a
     new token needs a new number, and renumbering an old one would change the meaning of existing
     programs. */
  TSY_POINT = 1, TSY_POINTW = 2, TSY_HEIGHT = 3, TSY_NORMAL = 4, TSY_PLANE = 5, TSY_COLOR = 6,
  TSY_OPACITY = 7, TSY_S = 8, TSY_T = 9, TSY_ST = 10, TSY_CONSTANT = 11, TSY_DIFFUSE = 12,
  TSY_METAL = 13, TSY_REFLECTMETAL = 14, TSY_PLASTIC = 15, TSY_TEXTUREPLASTIC = 16, TSY_KA = 17,
  TSY_KD = 18, TSY_KS = 19, TSY_ROUGHNESS = 20, TSY_KR = 21, TSY_TEXTURENAME = 22,
  TSY_SPECULARCOLOR = 23, TSY_AMBIENT = 24, TSY_OMNI = 25, TSY_DISTANT = 26, TSY_SPOT = 27,
  TSY_INTENSITY = 28, TSY_LIGHTCOLOR = 29, TSY_FROM = 30, TSY_TO = 31, TSY_CONEANGLE = 32,
  TSY_CONEDELTAANGLE = 33, TSY_BEAMDISTRIBUTION = 34, TSY_DEPTHCUE = 35, TSY_FOG = 36,
  TSY_HITHER = 37, TSY_YON = 38, TSY_BACKGROUND = 39, TSY_DISTANCE = 40, TSY_BUMPY = 41,
  TSY_AMPLITUDE = 42, TSY_RASTER = 43, TSY_IMAGE = 44, TSY_EYE = 45, TSY_WORLD = 46,
  TSY_MODEL = 47, TSY_SHADER = 48, TSY_CURRENT = 49, TSY_SWRAP = 50, TSY_TWRAP = 51,
  TSY_CHANNELS = 52, TSY_TEXDEPTH = 53, TSY_PATTERN = 54, TSY_FILTER = 55, TSY_SWIDTH = 56,
  TSY_TWIDTH = 57, TSY_FOV = 58
};

/* Lifecycle, tokens and the client-driven render loop. */
void tsyBegin(void);
void tsyEnd(void);
void tsyReset(void);
unsigned int tsyQuark(char const* name);
/* A value pointer in a parameter list carries neither type nor length. The class and type declared
   here are what tell how many values of which kind stand behind the pointer, so they must fit the
   data that is later passed with the token. */
unsigned int tsyVariable(char const* name, int tokenClass, int tokenType);
unsigned int tsyFind(char const* name);
char* tsyGetString(unsigned int token);
int tsyGetClass(unsigned int token);
int tsyGetType(unsigned int token);
void tsyRenderInit(void);
short tsyRenderBucket(void);
TsyLong tsyProgress(void);

/* Blocks. */
void tsyFrameBegin(void);
void tsyFrameEnd(void);
void tsySceneBegin(void);
/* Blocks close from the inside out: attribute blocks opened in the scene are popped before this
   call, and tsyFrameEnd comes after it. */
void tsySceneEnd(void);
void tsyAttributePush(void);
void tsyAttributePop(void);
void tsyMatrixPush(void);
void tsyMatrixPop(void);
void* tsyObjectBegin(void);
void tsyObjectEnd(void);
void tsyObjectCall(void const* object);
void tsyMotionBegin(void);
void tsyMotionEnd(void);

/* Camera, image and output options. */
void tsyRasterViewport(TsyLong xres, TsyLong yres);
void tsyRasterOrigin(TsyLong x, TsyLong y);
void tsyRasterAspect(double aspect);
/* The limits go in pairs by axis, the x pair before the y pair, as in tsyImageCrop; they are not
   two corner points. */
void tsyImageWindow(double left, double right, double bottom, double top);
void tsyImageAspect(double aspect);
void tsyImageCrop(double xmin, double xmax, double ymin, double ymax);
void tsyViewOrthographic(void);
void tsyViewIdentity(void);
void tsyViewPerspective(double fov);
void tsyClip(double nearDistance, double farDistance);
void tsyDepthOfField(double aperture, double focaldistance);
void tsySampleAdaptive(double threshold);
void tsySampleUniform(double xsamples, double ysamples);
void tsySampleJitter(double jitter);
void tsyFilter(int filter);
/* The widths passed to the filter are full widths while x and y are measured from the centre, so a
   width of 2 covers offsets from -1 to 1. */
void tsyCustomFilter(TsyFilterFunc filter);
void tsyFilterWidth(double xwidth, double ywidth);
void tsyColorGain(double gain);
void tsyColorGamma(double gamma);
void tsyColorQuantize(TsyLong one, TsyLong min, TsyLong max);
void tsyDepthQuantize(TsyLong one, TsyLong min, TsyLong max);
void tsyColorJitter(double amplitude);
void tsyDepthJitter(double amplitude);
void tsyOutputDisplay(char const* name);
void tsyOutputFile(int format, char const* name);
void tsyOutputSamples(int samples);
void tsyOutputResolution(double xres, double yres, int unit);
void tsyOutputCompression(int compression);
void tsyHider(int hider);
void tsyColorSpace(TsyLong n, double const* nRGB, double const* RGBn);
void tsyTune(TsyLong gridsize, TsyLong bucketwidth, TsyLong bucketheight);
void tsyMapMemory(TsyLong kilobytes);
void tsyOpacityLimit(double limit);
void tsyDisplaceLimit(TsyLong pixels);
void tsySplitLimit(TsyLong splits);
void tsyShadowBias(double min, double max);
void tsyMapPath(char const* path);

/* Attributes and shaders. */
void tsyColor(double const* color);
void tsyOpacity(double const* opacity);
void tsyTextureCoordinates(double s1, double t1, double s2, double t2, double s3, double t3,
                           double s4, double t4);
/* The list after shader must end with a token 0: the pairs are counted by walking to it, and
   without it the walk runs past the arguments. Each value is read as a pointer, so even a single
   number is passed by address. For example, TSY_INTENSITY, &intensity, TSY_FROM, from, TSY_TO, to,
   0 makes three pairs. */
void* tsyLightSource(unsigned int shader, ...);
/* For lists whose length is known only at run time, which a variadic call cannot express. No
   ending 0 is needed, since n alone gives the number of entries in both arrays. */
void* tsyLightSourceV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                      void* const* values);
void tsyLightSwitch(void const* light, short on);
void tsySurface(unsigned int shader, ...);
void tsySurfaceV(unsigned int shader, TsyLong n, unsigned int const* tokens, void* const* values);
void tsyAtmosphere(unsigned int shader, ...);
void tsyAtmosphereV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                    void* const* values);
void tsyDisplacement(unsigned int shader, ...);
void tsyDisplacementV(unsigned int shader, TsyLong n, unsigned int const* tokens,
                      void* const* values);
void tsyShadingRate(double rate);
void tsyShadingModel(int interpolation);
void tsyMatteObject(short on);
void tsyBound(double const* bound);
void tsyFlatness(double pixels);
void tsyOrientation(int orientation);
void tsyBackface(short on);
void tsyBasis(int target, int basis);
/* basis points to rows of four doubles, so a double[4][4] can be passed as it is. step is the
   advance in control points from one patch of a mesh to the next: 3 for a Bezier basis, whose
   neighbouring cubic pieces share an end point, and 1 for a B-spline. */
void tsyCustomBasis(int target, double const (*basis)[4], TsyLong step);
void tsyDiceBinary(short on);
void tsyBoundDisplacement(double distance);
void tsyObjectName(char const* name);
void tsyGroupName(char const* name);

/* Transforms and coordinate systems. */
void tsyLoadIdentity(void);
void tsyLoadMatrix(double const (*matrix)[4]);
void tsyMultMatrix(double const (*matrix)[4]);
void tsyPerspective(double fov);
void tsyTranslate(double dx, double dy, double dz);
void tsyRotate(double angle, double dx, double dy, double dz);
void tsyScale(double sx, double sy, double sz);
void tsySkew(double angle, double dx1, double dy1, double dz1, double dx2, double dy2,
             double dz2);
void tsyMarkSpace(unsigned int space);
/* Reads as a function that returns a pointer to rows of three doubles, the same type as points.
   points is not const, so a caller that still needs the original coordinates should keep a copy. */
double (*tsyProjectPoints(unsigned int from, unsigned int to, TsyLong n, double (*points)[3]))[3];

/* Primitives. */
void tsyPolygon(TsyLong nvertices, ...);
void tsyPolygonV(TsyLong nvertices, TsyLong n, unsigned int const* tokens, void* const* values);
/* nvertices has one entry per loop. A square with a triangular hole has nloops 2 and nvertices {4,
   3}, seven vertices in all. */
void tsyGeneralPolygon(TsyLong nloops, TsyLong const* nvertices, ...);
void tsyGeneralPolygonV(TsyLong nloops, TsyLong const* nvertices, TsyLong n,
                        unsigned int const* tokens, void* const* values);
void tsyPolygonMesh(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices, ...);
void tsyPolygonMeshV(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices,
                     TsyLong n, unsigned int const* tokens, void* const* values);
void tsyGeneralPolygonMesh(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                           TsyLong const* vertices, ...);
void tsyGeneralPolygonMeshV(TsyLong npolys, TsyLong const* nloops, TsyLong const* nvertices,
                            TsyLong const* vertices, TsyLong n, unsigned int const* tokens,
                            void* const* values);
void tsyPatch(int type, ...);
void tsyPatchV(int type, TsyLong n, unsigned int const* tokens, void* const* values);
void tsyPatchMesh(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, ...);
void tsyPatchMeshV(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap, TsyLong n,
                   unsigned int const* tokens, void* const* values);
/* There are no control point counts here, unlike in tsyNurbMesh; the two orders are the only sizes
   the call is given. */
void tsyNurb(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
             double const* vknot, double vmin, double vmax, ...);
void tsyNurbV(TsyLong uorder, double const* uknot, double umin, double umax, TsyLong vorder,
              double const* vknot, double vmin, double vmax, TsyLong n,
              unsigned int const* tokens, void* const* values);
/* In each direction a NURBS has as many knots as control points and order together: nu 7 with
   uorder 4 needs 11 values in uknot. The knot arrays come without a length, so these counts have
   to be exact. */
void tsyNurbMesh(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                 TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax, ...);
void tsyNurbMeshV(TsyLong nu, TsyLong uorder, double const* uknot, double umin, double umax,
                  TsyLong nv, TsyLong vorder, double const* vknot, double vmin, double vmax,
                  TsyLong n, unsigned int const* tokens, void* const* values);
/* The prototype converts the four named arguments to double, so tsySphere(1, -1, 1, 360, 0) works
   with plain integers. Its last 0 is not a dimension but the end of an empty parameter list.
   Nothing after the named arguments is converted, so a value there must already have the right
   type. */
void tsySphere(double radius, double zmin, double zmax, double thetamax, ...);
void tsySphereV(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                unsigned int const* tokens, void* const* values);
void tsyCone(double radius, double height, double cutheight, double thetamax, ...);
void tsyConeV(double radius, double height, double cutheight, double thetamax, TsyLong n,
              unsigned int const* tokens, void* const* values);
void tsyCylinder(double radius, double zmin, double zmax, double thetamax, ...);
void tsyCylinderV(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                  unsigned int const* tokens, void* const* values);
void tsyHyperboloid(double const* point1, double const* point2, double thetamax, ...);
void tsyHyperboloidV(double const* point1, double const* point2, double thetamax, TsyLong n,
                     unsigned int const* tokens, void* const* values);
void tsyParaboloid(double rmax, double zmin, double zmax, double thetamax, ...);
void tsyParaboloidV(double rmax, double zmin, double zmax, double thetamax, TsyLong n,
                    unsigned int const* tokens, void* const* values);
void tsyDisk(double innerradius, double outerradius, double thetamax, ...);
void tsyDiskV(double innerradius, double outerradius, double thetamax, TsyLong n,
              unsigned int const* tokens, void* const* values);
void tsyTorus(double majorradius, double minorradius, double phimin, double phimax,
              double thetamax, ...);
void tsyTorusV(double majorradius, double minorradius, double phimin, double phimax,
               double thetamax, TsyLong n, unsigned int const* tokens, void* const* values);
void tsyProcedural(void* data, double const* bound, TsySubdivideFunc subdivide, TsyFreeFunc free);

/* Maps. */
void tsyMakeTexture(char const* picture, char const* name, ...);
void tsyMakeTextureV(char const* picture, char const* name, TsyLong n, unsigned int const* tokens,
                     void* const* values);
void tsyMakeBump(char const* picture, char const* name, ...);
void tsyMakeBumpV(char const* picture, char const* name, TsyLong n, unsigned int const* tokens,
                  void* const* values);
void tsyMakeSphereEnv(char const* picture, char const* name, ...);
void tsyMakeSphereEnvV(char const* picture, char const* name, TsyLong n,
                       unsigned int const* tokens, void* const* values);
void tsyMakeCubeEnv(char const* px, char const* nx, char const* py, char const* ny,
                    char const* pz, char const* nz, char const* name, ...);
void tsyMakeCubeEnvV(char const* px, char const* nx, char const* py, char const* ny,
                     char const* pz, char const* nz, char const* name, TsyLong n,
                     unsigned int const* tokens, void* const* values);
void tsyMakeShadow(char const* picture, char const* name, ...);
void tsyMakeShadowV(char const* picture, char const* name, TsyLong n, unsigned int const* tokens,
                    void* const* values);

/* Errors and comments. */
void tsyErrorHandler(int severities, int action);
/* severities is the same joined set of bits that tsyErrorHandler takes, so a client can handle
   some severities itself and leave the others to a standard action. */
void tsyCustomErrorHandler(int severities, TsyErrorHandlerFunc handler);
void tsyErrorPrinter(TsyErrorPrinterFunc printer);
TsyLong tsyLastError(void);
/* Unlike the other variadic calls, this one takes no token list: the arguments after format are
   those that format asks for, with no ending 0. It also has no counted V form. */
void tsyComment(char const* format, ...);

#ifdef __cplusplus
}
#endif

#endif
