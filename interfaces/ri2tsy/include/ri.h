/* The RenderMan Interface C binding of Tessaly (library ri2tsy).
 *
 * The requests of the published scene-description standard, with its
 * names, argument orders and RI_NULL-terminated parameter lists; each call
 * is written to standard output as TSY bytestream requests (through the
 * library `stream`), which tsyrun renders. Call RiBegin first: it fills the
 * token table behind the RI_ token variables.
 *
 * Parameter lists are pairs of a token (a name, or one of the RI_ token
 * variables) and a pointer to its values: RtFloat for reals, RtInt for
 * integers, RtString for texts, arrays of these for several values. End the
 * list with RI_NULL.
 *
 * Usable from C and C++. In C++ a name written as a literal is a constant
 * text; pass the RI_ variables, or declared tokens, instead. */
#ifndef RI_H
#define RI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The width is fixed at 32 bits because parameter values pass through void pointers: an array of
   another integer width would compile and be read wrongly. */
typedef int32_t RtBoolean;
typedef int32_t RtInt;
/* A double, which is also what C promotes a float to in a variadic call. Arrays get no such help:
   a float array given as parameter values compiles, since the pointer is void, and is then read at
   twice its stride. */
typedef double RtFloat;
/* Holds either a zero-terminated name or a pointer to a binding Token, which begins with the byte
   0xFF. The RI_ variables are of the second kind, so printing one or passing it to strcmp does not
   show the name. */
typedef char* RtToken;
typedef char* RtString;
typedef void* RtPointer;
typedef void RtVoid;

/* As function parameters these array types decay to pointers, so the compiler does not check their
   length. Three values suit RGB; after RiColorSamples a colour has as many values as there are
   samples. */
typedef RtFloat RtColor[3];
typedef RtFloat RtPoint[3];
/* The standard treats points as row vectors, so a translation by (2, 3, 4) sits in m[3][0],
   m[3][1] and m[3][2], not in the last column. */
typedef RtFloat RtMatrix[4][4];
typedef RtFloat RtBasis[4][4];
/* Ordered xmin, xmax, ymin, ymax, zmin, zmax: pairs of limits for an axis, not two corner points. */
typedef RtFloat RtBound[6];

/* Both handle types are plain void pointers, so the compiler accepts a light where an object is
   wanted. */
typedef RtPointer RtObjectHandle;
typedef RtPointer RtLightHandle;

typedef RtFloat (*RtFilterFunc)(RtFloat x, RtFloat y, RtFloat xwidth, RtFloat ywidth);
/* The message may be null. The binding passes a buffer on its own stack, so a handler that keeps
   the text must copy it. */
typedef RtVoid (*RtErrorHandler)(RtInt code, RtInt severity, char* message);
typedef RtVoid (*RtProcSubdivFunc)(RtPointer data, RtFloat detail);
typedef RtVoid (*RtProcFreeFunc)(RtPointer data);

#define RI_FALSE 0
#define RI_TRUE 1
/* A large finite number, not an IEEE infinity: isinf gives false for it, so test against this
   constant instead. */
#define RI_INFINITY 1.0e38
#define RI_EPSILON 1.0e-10
/* A null token: a plain 0 in a variadic list would be read as an int. */
#define RI_NULL ((RtToken)0)

/* Error codes. */
#define RIE_NOERROR 0
/* errors.cpp repeats these numbers as literals in its text table. A code added or renumbered here
   needs the same change there, or RiErrorPrint shows a bare number or the wrong text. */
#define RIE_NOMEM 1
#define RIE_SYSTEM 2
#define RIE_NOFILE 3
#define RIE_BADFILE 4
#define RIE_VERSION 5
/* Codes from the core reach a client's handler unchanged: a step of 0 given to RiBasis arrives as
   11, not as RIE_RANGE. */
#define RIE_INCAPABLE 11
#define RIE_UNIMPLEMENT 12
#define RIE_LIMIT 13
#define RIE_BUG 14
#define RIE_NOTSTARTED 23
#define RIE_NESTING 24
#define RIE_NOTOPTIONS 25
#define RIE_NOTATTRIBS 26
#define RIE_NOTPRIMS 27
#define RIE_ILLSTATE 28
#define RIE_BADMOTION 29
#define RIE_BADSOLID 30
#define RIE_BADTOKEN 41
#define RIE_RANGE 42
#define RIE_CONSISTENCY 43
#define RIE_BADHANDLE 44
#define RIE_NOSHADER 45
#define RIE_MISSINGDATA 46
#define RIE_SYNTAX 47
#define RIE_MATH 61

/* Error severities. */
#define RIE_INFO 0
/* RiErrorAbort ends the program from this level up. */
#define RIE_WARNING 1
#define RIE_ERROR 2
#define RIE_SEVERE 3

/* Token variables: each points at its token from the first RiBegin on. */
extern RtToken RI_RGB, RI_A, RI_RGBA, RI_Z, RI_RGBZ, RI_AZ, RI_RGBAZ;
extern RtToken RI_HIDDEN, RI_PAINT, RI_SMOOTH;
extern RtToken RI_LH, RI_RH, RI_INSIDE, RI_OUTSIDE;
extern RtToken RI_BILINEAR, RI_BICUBIC, RI_PERIODIC, RI_NONPERIODIC;
extern RtToken RI_IGNORE, RI_PRINT, RI_ABORT, RI_CLAMP;
extern RtToken RI_CONSTANT, RI_MATTE, RI_METAL, RI_SHINYMETAL, RI_PLASTIC, RI_PAINTEDPLASTIC;
extern RtToken RI_AMBIENTLIGHT, RI_POINTLIGHT, RI_DISTANTLIGHT, RI_SPOTLIGHT;
extern RtToken RI_DEPTHCUE, RI_FOG, RI_BUMPY;
extern RtToken RI_RASTER, RI_SCREEN, RI_CAMERA, RI_WORLD, RI_OBJECT;
extern RtToken RI_FRAMEBUFFER, RI_FILE, RI_TIFF, RI_PERSPECTIVE, RI_ORTHOGRAPHIC, RI_FLATNESS;
extern RtToken RI_PRIMITIVE, RI_INTERSECTION, RI_UNION, RI_DIFFERENCE;
extern RtToken RI_HANDLER, RI_COMMENT, RI_STRUCTURE, RI_LIMITS, RI_SHADOW, RI_SEARCHPATH;
extern RtToken RI_DICE, RI_DISPLACEMENTBOUND, RI_IDENTIFIER;
/* RI_ST has two floats in an element, so four vertices need 8 values, where RI_S and RI_T need 4
   each. */
extern RtToken RI_P, RI_PW, RI_PZ, RI_N, RI_NP, RI_CS, RI_OS, RI_S, RI_T, RI_ST;
/* A later RiBegin points the variables at new tokens. A copy taken earlier still finds its old
   token but no longer equals the variable, so do not compare the two pointers. */
extern RtToken RI_KA, RI_KD, RI_KS, RI_ROUGHNESS, RI_KR, RI_TEXTURENAME, RI_SPECULARCOLOR;
extern RtToken RI_INTENSITY, RI_LIGHTCOLOR, RI_FROM, RI_TO, RI_CONEANGLE, RI_CONEDELTAANGLE;
extern RtToken RI_BEAMDISTRIBUTION, RI_MINDISTANCE, RI_MAXDISTANCE, RI_BACKGROUND, RI_DISTANCE;
extern RtToken RI_AMPLITUDE, RI_BLACK, RI_FOV;
extern RtToken RI_BUCKETSIZE, RI_GRIDSIZE, RI_TEXTUREMEMORY, RI_ZTHRESHOLD;
extern RtToken RI_EXTREMEDISPLACEMENT, RI_EYESPLITS, RI_BIAS0, RI_BIAS1, RI_JITTER;
extern RtToken RI_ORIGIN, RI_RESOLUTION, RI_RESOLUTIONUNIT, RI_COMPRESSION, RI_TEXTURE;
extern RtToken RI_BINARY, RI_COORDINATESYSTEM, RI_SPHERE, RI_NAME, RI_SHADINGGROUP;

/* The standard basis matrices (RiBasis knows them by address). */
extern RtBasis RiBezierBasis, RiBSplineBasis, RiCatmullRomBasis, RiHermiteBasis, RiPowerBasis;

/* The code last seen by a standard error handler. */
extern RtInt RiLastError;

/* Standard filter functions (recognised by address). */
RtFloat RiGaussianFilter(RtFloat x, RtFloat y, RtFloat xwidth, RtFloat ywidth);
/* RiPixelFilter turns this address into the name "box" in the stream. A wrapper round the function
   has another address and so is not taken for the standard filter. */
RtFloat RiBoxFilter(RtFloat x, RtFloat y, RtFloat xwidth, RtFloat ywidth);
RtFloat RiTriangleFilter(RtFloat x, RtFloat y, RtFloat xwidth, RtFloat ywidth);
RtFloat RiCatmullRomFilter(RtFloat x, RtFloat y, RtFloat xwidth, RtFloat ywidth);
RtFloat RiSincFilter(RtFloat x, RtFloat y, RtFloat xwidth, RtFloat ywidth);

/* Standard error handlers. */
RtVoid RiErrorIgnore(RtInt code, RtInt severity, char* message);
/* In force until RiErrorHandler installs another handler. */
RtVoid RiErrorPrint(RtInt code, RtInt severity, char* message);
RtVoid RiErrorAbort(RtInt code, RtInt severity, char* message);

/* A declaration is an optional uniform or varying followed by a type. "float" alone is uniform,
   "varying string" becomes uniform as well, and "vertex point" is refused with error 47. */
RtToken RiDeclare(char* name, char* declaration);

/* The RI_ variables are null before the first call. Null also ends a parameter list, so
   RiPolygon(3, RI_P, points, RI_NULL) issued too early would carry an empty list. */
RtVoid RiBegin(RtToken name);
RtVoid RiEnd(void);
RtVoid RiFrameBegin(RtInt frame);
RtVoid RiFrameEnd(void);
/* Options are closed until RiWorldEnd: RiColorSamples(3, ...) inside the block is refused and the
   earlier count stays. */
RtVoid RiWorldBegin(void);
RtVoid RiWorldEnd(void);

RtVoid RiFormat(RtInt xresolution, RtInt yresolution, RtFloat pixelaspectratio);
RtVoid RiFrameAspectRatio(RtFloat frameaspectratio);
RtVoid RiScreenWindow(RtFloat left, RtFloat right, RtFloat bottom, RtFloat top);
/* The limits are fractions of the image, not pixels, with both x limits first: 0, 0.5, 0, 1 keeps
   the left half. */
RtVoid RiCropWindow(RtFloat xmin, RtFloat xmax, RtFloat ymin, RtFloat ymax);
RtVoid RiProjection(RtToken name, ...);
/* In the V forms n counts the pairs, and tokens and values are parallel arrays of n entries that
   need no RI_NULL at the end. */
RtVoid RiProjectionV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);
RtVoid RiClipping(RtFloat hither, RtFloat yon);
RtVoid RiDepthOfField(RtFloat fstop, RtFloat focallength, RtFloat focaldistance);
RtVoid RiShutter(RtFloat min, RtFloat max);
RtVoid RiPixelVariance(RtFloat variation);
/* These are counts along x and y, so 2 and 3 mean 6 samples in a pixel. */
RtVoid RiPixelSamples(RtFloat xsamples, RtFloat ysamples);
/* Reaches the stream as two requests, the filter's name and then its widths. */
RtVoid RiPixelFilter(RtFilterFunc filterfunc, RtFloat xwidth, RtFloat ywidth);
/* The standard multiplies by gain and then raises to the power 1/gamma: 0.125 with gain 2 and
   gamma 2 becomes 0.25 and then 0.5. */
RtVoid RiExposure(RtFloat gain, RtFloat gamma);
RtVoid RiImager(RtToken name, ...);
RtVoid RiImagerV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);
/* An intensity of 1.0 maps to the integer one: with 255, an intensity of 0.2 gives 51 before
   dither and the clamp to min and max. In the standard a zero here asks for floating-point output. */
RtVoid RiQuantize(RtToken type, RtInt one, RtInt min, RtInt max, RtFloat ditheramplitude);
RtVoid RiDisplay(RtToken name, RtToken type, RtToken mode, ...);
RtVoid RiDisplayV(RtToken name, RtToken type, RtToken mode, RtInt n, RtToken tokens[],
                  RtPointer values[]);
RtVoid RiHider(RtToken type, ...);
RtVoid RiHiderV(RtToken type, RtInt n, RtToken tokens[], RtPointer values[]);
/* nRGB is n rows of 3 and RGBn is 3 rows of n, so both hold 3n values: 6 for two samples. */
RtVoid RiColorSamples(RtInt n, RtFloat nRGB[], RtFloat RGBn[]);
RtVoid RiRelativeDetail(RtFloat relativedetail);
RtVoid RiOption(RtToken name, ...);
RtVoid RiOptionV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);

RtVoid RiAttributeBegin(void);
RtVoid RiAttributeEnd(void);
RtVoid RiColor(RtColor color);
RtVoid RiOpacity(RtColor color);
/* The pairs belong to the corners (u, v) = (0,0), (1,0), (0,1), (1,1) in that order, which is not
   a walk round the square. */
RtVoid RiTextureCoordinates(RtFloat s1, RtFloat t1, RtFloat s2, RtFloat t2, RtFloat s3,
                            RtFloat t3, RtFloat s4, RtFloat t4);
RtLightHandle RiLightSource(RtToken name, ...);
RtLightHandle RiLightSourceV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);
RtLightHandle RiAreaLightSource(RtToken name, ...);
RtLightHandle RiAreaLightSourceV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);
/* The light is a handle returned by one of the light source calls above. */
RtVoid RiIlluminate(RtLightHandle light, RtBoolean onoff);
RtVoid RiSurface(RtToken name, ...);
RtVoid RiSurfaceV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);
RtVoid RiAtmosphere(RtToken name, ...);
RtVoid RiAtmosphereV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);
RtVoid RiInterior(RtToken name, ...);
RtVoid RiInteriorV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);
RtVoid RiExterior(RtToken name, ...);
RtVoid RiExteriorV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);
RtVoid RiShadingRate(RtFloat size);
RtVoid RiShadingInterpolation(RtToken type);
RtVoid RiMatte(RtBoolean onoff);
RtVoid RiBound(RtBound bound);
RtVoid RiDetail(RtBound bound);
RtVoid RiDetailRange(RtFloat minvisible, RtFloat lowertransition, RtFloat uppertransition,
                     RtFloat maxvisible);
RtVoid RiGeometricApproximation(RtToken type, RtFloat value);
RtVoid RiOrientation(RtToken orientation);
RtVoid RiReverseOrientation(void);
RtVoid RiSides(RtInt sides);

RtVoid RiIdentity(void);
RtVoid RiTransform(RtMatrix transform);
/* The new transformation acts on points before the one in force: after RiTranslate(5, 0, 0),
   RiScale(2, 2, 2) takes x = 1 to 2 and then to 7. */
RtVoid RiConcatTransform(RtMatrix transform);
RtVoid RiPerspective(RtFloat fov);
RtVoid RiTranslate(RtFloat dx, RtFloat dy, RtFloat dz);
/* The angle is in degrees, as are fov and the thetamax arguments of the quadrics. */
RtVoid RiRotate(RtFloat angle, RtFloat dx, RtFloat dy, RtFloat dz);
RtVoid RiScale(RtFloat sx, RtFloat sy, RtFloat sz);
RtVoid RiSkew(RtFloat angle, RtFloat dx1, RtFloat dy1, RtFloat dz1, RtFloat dx2, RtFloat dy2,
              RtFloat dz2);
RtVoid RiDeformation(RtToken name, ...);
RtVoid RiDeformationV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);
RtVoid RiDisplacement(RtToken name, ...);
RtVoid RiDisplacementV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);
RtVoid RiCoordinateSystem(RtToken space);
RtPoint* RiTransformPoints(RtToken fromspace, RtToken tospace, RtInt n, RtPoint points[]);
RtVoid RiTransformBegin(void);
RtVoid RiTransformEnd(void);
RtVoid RiAttribute(RtToken name, ...);
RtVoid RiAttributeV(RtToken name, RtInt n, RtToken tokens[], RtPointer values[]);

/* RI_P needs three RtFloats for a vertex, so a triangle reads 9 values. */
RtVoid RiPolygon(RtInt nvertices, ...);
RtVoid RiPolygonV(RtInt nvertices, RtInt n, RtToken tokens[], RtPointer values[]);
/* nvertices has nloops entries, the outer loop first and the holes after it: {4, 3} is a
   quadrilateral with a triangular hole and takes 7 points. */
RtVoid RiGeneralPolygon(RtInt nloops, RtInt nvertices[], ...);
RtVoid RiGeneralPolygonV(RtInt nloops, RtInt nvertices[], RtInt n, RtToken tokens[],
                         RtPointer values[]);
/* vertices holds as many indices as nvertices adds up to, counted from 0. Two triangles, {3, 3}
   with {0, 1, 2, 0, 2, 3}, share 4 points: the largest index plus one tells how many the point
   array must hold. */
RtVoid RiPointsPolygons(RtInt npolys, RtInt nvertices[], RtInt vertices[], ...);
RtVoid RiPointsPolygonsV(RtInt npolys, RtInt nvertices[], RtInt vertices[], RtInt n,
                         RtToken tokens[], RtPointer values[]);
/* nloops gives the loops of a polygon, and nvertices has one entry for a loop: nloops {2, 1} needs
   three entries in nvertices. */
RtVoid RiPointsGeneralPolygons(RtInt npolys, RtInt nloops[], RtInt nvertices[],
                               RtInt vertices[], ...);
RtVoid RiPointsGeneralPolygonsV(RtInt npolys, RtInt nloops[], RtInt nvertices[],
                                RtInt vertices[], RtInt n, RtToken tokens[], RtPointer values[]);
/* The step must suit the matrix: 3 for Bezier, 1 for B-spline and Catmull-Rom, 2 for Hermite, 4
   for power. Both belong to the attributes, so RiAttributeEnd brings back the earlier ones. */
RtVoid RiBasis(RtBasis ubasis, RtInt ustep, RtBasis vbasis, RtInt vstep);
RtVoid RiPatch(RtToken type, ...);
RtVoid RiPatchV(RtToken type, RtInt n, RtToken tokens[], RtPointer values[]);
/* A nonperiodic bicubic direction with step 3 makes (nu - 4) / 3 + 1 patches, so 7 points give 2.
   A periodic one wraps round and makes nu / 3, so 6 points give 2. */
RtVoid RiPatchMesh(RtToken type, RtInt nu, RtToken uwrap, RtInt nv, RtToken vwrap, ...);
RtVoid RiPatchMeshV(RtToken type, RtInt nu, RtToken uwrap, RtInt nv, RtToken vwrap, RtInt n,
                    RtToken tokens[], RtPointer values[]);
/* uknot holds nu + uorder values: 4 control points of order 4 need 8 knots. The v direction
   follows the same rule. */
RtVoid RiNuPatch(RtInt nu, RtInt uorder, RtFloat uknot[], RtFloat umin, RtFloat umax, RtInt nv,
                 RtInt vorder, RtFloat vknot[], RtFloat vmin, RtFloat vmax, ...);
RtVoid RiNuPatchV(RtInt nu, RtInt uorder, RtFloat uknot[], RtFloat umin, RtFloat umax, RtInt nv,
                  RtInt vorder, RtFloat vknot[], RtFloat vmin, RtFloat vmax, RtInt n,
                  RtToken tokens[], RtPointer values[]);
/* ncurves has nloops entries; order, min, max and n have one for a curve; the knots and the u, v,
   w points of the curves follow one another. One loop of two curves with order {3, 2} and n {3, 2}
   takes 6 + 4 = 10 knots and 5 points. */
RtVoid RiTrimCurve(RtInt nloops, RtInt ncurves[], RtInt order[], RtFloat knot[], RtFloat min[],
                   RtFloat max[], RtInt n[], RtFloat u[], RtFloat v[], RtFloat w[]);

/* A varying parameter on a quadric has four values, one for a corner of its parameter square,
   whatever the sweep angle. */
RtVoid RiSphere(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, ...);
RtVoid RiSphereV(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, RtInt n,
                 RtToken tokens[], RtPointer values[]);
RtVoid RiCone(RtFloat height, RtFloat radius, RtFloat thetamax, ...);
RtVoid RiConeV(RtFloat height, RtFloat radius, RtFloat thetamax, RtInt n, RtToken tokens[],
               RtPointer values[]);
RtVoid RiCylinder(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, ...);
RtVoid RiCylinderV(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, RtInt n,
                   RtToken tokens[], RtPointer values[]);
/* The segment from point1 to point2 is swept about the z axis, so both ends matter in x, y and z. */
RtVoid RiHyperboloid(RtPoint point1, RtPoint point2, RtFloat thetamax, ...);
RtVoid RiHyperboloidV(RtPoint point1, RtPoint point2, RtFloat thetamax, RtInt n,
                      RtToken tokens[], RtPointer values[]);
RtVoid RiParaboloid(RtFloat rmax, RtFloat zmin, RtFloat zmax, RtFloat thetamax, ...);
RtVoid RiParaboloidV(RtFloat rmax, RtFloat zmin, RtFloat zmax, RtFloat thetamax, RtInt n,
                     RtToken tokens[], RtPointer values[]);
RtVoid RiDisk(RtFloat height, RtFloat radius, RtFloat thetamax, ...);
RtVoid RiDiskV(RtFloat height, RtFloat radius, RtFloat thetamax, RtInt n, RtToken tokens[],
               RtPointer values[]);
RtVoid RiTorus(RtFloat majorradius, RtFloat minorradius, RtFloat phimin, RtFloat phimax,
               RtFloat thetamax, ...);
RtVoid RiTorusV(RtFloat majorradius, RtFloat minorradius, RtFloat phimin, RtFloat phimax,
                RtFloat thetamax, RtInt n, RtToken tokens[], RtPointer values[]);
/* The data must stay valid while subdividefunc may still be called with it; freefunc marks the end
   of its use. */
RtVoid RiProcedural(RtPointer data, RtBound bound, RtProcSubdivFunc subdividefunc,
                    RtProcFreeFunc freefunc);
RtVoid RiGeometry(RtToken type, ...);
RtVoid RiGeometryV(RtToken type, RtInt n, RtToken tokens[], RtPointer values[]);

RtVoid RiSolidBegin(RtToken operation);
RtVoid RiSolidEnd(void);
RtObjectHandle RiObjectBegin(void);
RtVoid RiObjectEnd(void);
RtVoid RiObjectInstance(RtObjectHandle handle);
/* The times are taken as RtFloat from the variadic part, so write 0.0 and 1.0: a plain 0 would be
   passed as an int. The count n ends this list, not RI_NULL. */
RtVoid RiMotionBegin(RtInt n, ...);
RtVoid RiMotionBeginV(RtInt n, RtFloat times[]);
RtVoid RiMotionEnd(void);

RtVoid RiMakeTexture(char* picturename, char* texturename, RtToken swrap, RtToken twrap,
                     RtFilterFunc filterfunc, RtFloat swidth, RtFloat twidth, ...);
RtVoid RiMakeTextureV(char* picturename, char* texturename, RtToken swrap, RtToken twrap,
                      RtFilterFunc filterfunc, RtFloat swidth, RtFloat twidth, RtInt n,
                      RtToken tokens[], RtPointer values[]);
RtVoid RiMakeBump(char* picturename, char* texturename, RtToken swrap, RtToken twrap,
                  RtFilterFunc filterfunc, RtFloat swidth, RtFloat twidth, ...);
RtVoid RiMakeBumpV(char* picturename, char* texturename, RtToken swrap, RtToken twrap,
                   RtFilterFunc filterfunc, RtFloat swidth, RtFloat twidth, RtInt n,
                   RtToken tokens[], RtPointer values[]);
RtVoid RiMakeLatLongEnvironment(char* picturename, char* texturename, RtFilterFunc filterfunc,
                                RtFloat swidth, RtFloat twidth, ...);
RtVoid RiMakeLatLongEnvironmentV(char* picturename, char* texturename, RtFilterFunc filterfunc,
                                 RtFloat swidth, RtFloat twidth, RtInt n, RtToken tokens[],
                                 RtPointer values[]);
/* The faces go axis by axis, positive before negative. All the names have the same type, so the
   compiler does not notice a swapped pair. */
RtVoid RiMakeCubeFaceEnvironment(char* px, char* nx, char* py, char* ny, char* pz, char* nz,
                                 char* texturename, RtFloat fov, RtFilterFunc filterfunc,
                                 RtFloat swidth, RtFloat twidth, ...);
RtVoid RiMakeCubeFaceEnvironmentV(char* px, char* nx, char* py, char* ny, char* pz, char* nz,
                                  char* texturename, RtFloat fov, RtFilterFunc filterfunc,
                                  RtFloat swidth, RtFloat twidth, RtInt n, RtToken tokens[],
                                  RtPointer values[]);
RtVoid RiMakeShadow(char* picturename, char* texturename, ...);
RtVoid RiMakeShadowV(char* picturename, char* texturename, RtInt n, RtToken tokens[],
                     RtPointer values[]);

/* The previous handler is not returned, so a client that wants it back must remember it. */
RtVoid RiErrorHandler(RtErrorHandler handler);
/* The format follows printf, so a percent sign meant as text is written twice. */
RtVoid RiArchiveRecord(RtToken type, char* format, ...);

#ifdef __cplusplus
}
#endif

#endif
