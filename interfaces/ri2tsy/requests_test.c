/* The binding's requests against the bytestream lines and messages worked
 * out by hand. Each case runs between RiBegin and RiEnd with standard output
 * and standard error pointed at in-memory files. In C, because the names
 * are passed as literals, as C clients do. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include "interfaces/ri2tsy/check_test.h"

/* The parameter values the cases pass by address, since an Ri parameter list takes a pointer to
   each value. The cases share them, so changing one can change the expected text of several: gTwo
   is a displacement sphere, a light intensity and a shader value, and gJitter also serves as the
   value of "binary". */
static RtFloat gFov = 45, gHalf = 0.5, gTwo = 2, gOne = 1;
static RtInt gJitter = 1, gBucket[2] = {32, 8}, gGrid = 64, gOrigin[2] = {10, 20};
static RtInt gResolution[2] = {72, 72};
static RtString gInch = "inch", gSystem = "camera", gShadowMap = "a.shad", gPath = "a:b";
static RtFloat gPoints[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

static void perspective(void) { RiProjection("perspective", RI_NULL); }
static void orthographicFov(void) { RiProjection("orthographic", "fov", &gFov, RI_NULL); }
/* "fisheye" is no known token and falls back to orthographic without a message, while "world" in
   the next case is a known token that is no projection, which is reported. */
static void undeclaredProjection(void) { RiProjection("fisheye", RI_NULL); }
static void otherProjection(void) { RiProjection("world", RI_NULL); }
/* A null name selects the identity projection. RI_FOV is read when the case runs, after the
   binding has set the RI_ variables, so it can't move into a static initializer. */
static void identityFov(void) { RiProjectionV(RI_NULL, 1, &RI_FOV, (RtPointer[]){&gFov}); }
static void undeclaredHider(void) { RiHider("zz", RI_NULL); }
static void hiddenJitter(void) { RiHider("hidden", "jitter", &gJitter, RI_NULL); }
/* The first number expected is focal length over f-stop: an infinite f-stop gives 0, a pinhole,
   and 1 / 2 gives 0.5. The focal distance 5 passes through unchanged. */
static void pinhole(void) {
  RiDepthOfField(RI_INFINITY, 1, 5);
  RiDepthOfField(2, 1, 5);
}
/* The stream's disk has no height argument that moves it, so height 2 becomes a translation
   between a matrix push and pop. Height 0 must give the bare disk without the three matrix lines. */
static void disks(void) {
  RiDisk(2, 1, 360, RI_NULL);
  RiDisk(0, 1, 360, RI_NULL);
}
static void cone(void) { RiCone(2, 1, 360, RI_NULL); }
static void displacementBound(void) {
  RiAttribute("displacementbound", "coordinatesystem", &gSystem, "sphere", &gTwo, RI_NULL);
  RiAttribute("displacementbound", RI_NULL);
}
static void identifier(void) { RiAttribute("identifier", "name", &gSystem, RI_NULL); }
static void dice(void) { RiAttribute("dice", "binary", &gJitter, RI_NULL); }
static void shadowBias(void) { RiOption("shadow", RI_NULL); }
/* The two requests share one output line, so each must keep what the other set: bucketsize gives
   "256 32 8", and gridsize then replaces only the 256, giving "64 32 8". */
static void limits(void) {
  RiOption("limits", "bucketsize", gBucket, RI_NULL);
  RiOption("limits", "gridsize", &gGrid, RI_NULL);
}
/* The second request has an unknown option name and must leave neither a stream line nor an error,
   even though its parameter is one that "searchpath" accepts. */
static void searchPath(void) {
  RiOption("searchpath", "texture", &gPath, RI_NULL);
  RiOption("nonesuch", "texture", &gPath, RI_NULL);
}
static void displayOrigin(void) { RiDisplay("out.tif", "file", "rgba", "origin", gOrigin, RI_NULL); }
/* A resolution without a unit writes nothing, so only the second display, which adds
   resolutionunit, yields tsyOutputResolution. */
static void displayResolution(void) {
  RiDisplay("out.tif", "tiff", "rgb", "resolution", gResolution, RI_NULL);
  RiDisplay("out.tif", "framebuffer", "z", "resolution", gResolution, "resolutionunit", &gInch,
            RI_NULL);
}
/* "hidden" is a known token but no display mode. The output file line is still expected, because
   the mode is examined only after the type has been written. */
static void displayBadMode(void) { RiDisplay("out.tif", "file", "hidden", RI_NULL); }
/* "rgb" is a known mode used as a type. Unlike a bad mode, this stops the request before it writes
   anything. */
static void displayBadType(void) { RiDisplay("out.tif", "rgb", "rgb", RI_NULL); }
/* Filters are passed as functions and must come out as names, and "periodic" becomes "tile". The
   second call uses different wraps for s and t, so swapping them would show. */
static void makeTexture(void) {
  RiMakeTexture("a.tif", "a.tx", "clamp", "black", RiBoxFilter, 1, 2, RI_NULL);
  RiMakeTexture("a.tif", "a.tx", "periodic", "clamp", RiSincFilter, 1, 2, RI_NULL);
}
/* A filter that matches none of the Ri functions. Only its address matters to the cases:
   RiMakeTexture refuses it with an error, while RiPixelFilter drops the filter name silently and
   still writes the width. */
static RtFloat userFilter(RtFloat x, RtFloat y, RtFloat xw, RtFloat yw) { return x + y + xw + yw; }
static void makeTextureBadFilter(void) {
  RiMakeTexture("a.tif", "a.tx", "clamp", "black", userFilter, 1, 2, RI_NULL);
}
static void makeTextureBadWrap(void) {
  RiMakeTexture("a.tif", "a.tx", "hidden", "black", RiBoxFilter, 1, 2, RI_NULL);
}
static void makeOthers(void) {
  RiMakeLatLongEnvironment("a.tif", "a.env", RiGaussianFilter, 1, 1, RI_NULL);
  RiMakeShadow("z.tif", "z.shad", RI_NULL);
}
/* The "structure" record must write nothing. The "comment" record is formatted like printf, so
   "%d" with 3 becomes "# pass 3 of 4". */
static void archive(void) {
  RiArchiveRecord("structure", "Scene %d", 3);
  RiArchiveRecord("comment", "pass %d of 4", 3);
}
static void sides(void) {
  RiSides(2);
  RiSides(1);
}
/* The binding takes radians and the stream degrees: 0.5 * 180 / pi is 28.6479. The conversion has
   to work on a copy, as the pointer leads to the caller's own variable; the printed line would
   spoil the expected output if gHalf had changed. */
static void coneAngle(void) {
  RiLightSource("spotlight", "coneangle", &gHalf, RI_NULL);
  if (gHalf != 0.5) printf("caller's value changed\n");
}
static void filters(void) {
  RiPixelFilter(RiGaussianFilter, 2, 2);
  RiPixelFilter(RiBoxFilter, 1, 1);
  RiPixelFilter(RiTriangleFilter, 2, 2);
  RiPixelFilter(RiCatmullRomFilter, 3, 3);
  RiPixelFilter(RiSincFilter, 4, 4);
  RiPixelFilter(userFilter, 2, 2);
}
/* Each basis here comes with its usual step, 3 for Bezier, 1 for B-spline and Catmull-Rom, 2 for
   Hermite and 4 for power, so the name alone is enough and no step is written. */
static void bases(void) {
  RiBasis(RiBezierBasis, 3, RiBSplineBasis, 1);
  RiBasis(RiCatmullRomBasis, 1, RiHermiteBasis, 2);
  RiBasis(RiPowerBasis, 4, RiPowerBasis, 4);
}
/* A B-spline basis normally steps by 1. With step 3 its name would lose the step, so the matrix is
   written out as a custom basis followed by 3, while Bezier with its usual 3 keeps its name. */
static void basisStepKept(void) { RiBasis(RiBSplineBasis, 3, RiBezierBasis, 3); }
/* The two failures differ: "hidden" is a known token that is no quantization type, while
   "undeclared" is not in the token table and stops earlier, with the undeclared token message of
   findDeclared. */
static void quantize(void) {
  RiQuantize("rgba", 255, 0, 255, 0.5);
  RiQuantize("z", 0, 0, 0, 0);
  RiQuantize("hidden", 1, 0, 1, 0);
  RiQuantize("undeclared", 1, 0, 1, 0);
}
/* "motionfactor" is accepted without a line or a message, while the bad orientation is reported. */
static void words(void) {
  RiShadingInterpolation("smooth");
  RiShadingInterpolation("constant");
  RiOrientation("inside");
  RiOrientation("hidden");
  RiGeometricApproximation("flatness", 2);
  RiGeometricApproximation("motionfactor", 2);
}
/* A missing class means uniform, and integers are uniform even when declared varying, so decl_g
   and decl_i are both "const". Redeclaring decl_f as a string returns the first token and sends no
   second tsyVariable, and declaring the standard name "Kd" returns RI_KD. */
static void declarations(void) {
  RtToken f = RiDeclare("decl_f", "uniform float");
  RtToken g = RiDeclare("decl_g", "float");
  RtToken c = RiDeclare("decl_c", "varying color");
  RtToken i = RiDeclare("decl_i", "varying integer");
  printf("%d %d %d %d\n", f != RI_NULL, g != RI_NULL, c != RI_NULL, i != RI_NULL);
  printf("%d\n", RiDeclare("decl_f", "string") == f);
  printf("%d\n", RiDeclare("Kd", "color") == RI_KD);
}
/* A refused name is not stored, so "bad_decl" can be reused and each text is parsed afresh.
   "vertex" is taken for a type name and matches none, "float[3]" and "float x" leave text after
   the type, "Float" starts with a capital that scanWord doesn't read, and the last word is longer
   than the 15 letters its buffer holds. */
static void badDeclarations(void) {
  static char* const bad[] = {"vertex point", "float[3]", "Float", "float x", "uniform",
                              "", "averyveryverylongtypename"};
  for (unsigned i = 0; i < sizeof bad / sizeof bad[0]; ++i)
    if (RiDeclare("bad_decl", bad[i]) != RI_NULL) printf("accepted %s\n", bad[i]);
  /* A null declaration is reported as an empty one, which is why the expected errors end with a
     second "". */
  if (RiDeclare("bad_decl", RI_NULL) != RI_NULL) printf("accepted null\n");
}
/* Neither name is in the binding's own table, so both reach the comparison with the core. There
   "swrap" is not a uniform float and is refused. */
static void conflictingDeclaration(void) {
  if (RiDeclare("swrap", "uniform float") != RI_NULL) printf("accepted\n");
  /* The core's own class and type: accepted. */
  if (RiDeclare("swidth", "uniform float") == RI_NULL) printf("refused\n");
}
static void declaredParameterReachesTheStream(void) {
  RiDeclare("shadowname", "uniform string");
  RiLightSource("shadspot", "shadowname", &gShadowMap, "intensity", &gTwo, RI_NULL);
}
/* Parameter names are resolved before the shader name, so "grain" is interned ahead of "wood". The
   second RiSurface finds "wood" in the token table and sends no tsyQuark again. Neither "grain"
   nor "fov" appears in a surface line. */
static void unknownNames(void) {
  RiSurface("wood", "grain", &gTwo, "Kd", &gHalf, RI_NULL);
  RiSurface("wood", RI_NULL);
  /* An id of the binding's own names no core token. */
  RiSurface("plastic", "fov", &gFov, RI_NULL);
}
/* The unknown names are interned from the last argument to the first, and the order of the
   tsyQuark lines is part of the test. In the second mesh "Pz" takes one value for each of the 2 *
   2 points, so 4 of the 12 floats in gPoints are read. */
static void patchMeshOrder(void) {
  RiPatchMesh("mesh_type", 2, "mesh_uwrap", 2, "mesh_vwrap", "mesh_param", &gOne, RI_NULL);
  RiPatchMesh("bilinear", 2, "periodic", 2, "nonperiodic", "Pz", gPoints, RI_NULL);
}
static void transformPointsOrder(void) {
  RtPoint p = {1, 2, 3};
  RiTransformPoints("space_from", "space_to", 1, &p);
}
/* RI_P and the literal "P" take different paths through lookup and must both become "point". Three
   points of three floats make nine values; in the mesh that count comes from the largest vertex
   index, 2, plus 1. */
static void polygonP(void) {
  RiPolygon(3, RI_P, gPoints, RI_NULL);
  RiPointsPolygons(1, (RtInt[]){3}, (RtInt[]){0, 2, 1}, "P", gPoints, RI_NULL);
}
static void errorHandlers(void) {
  RiErrorHandler(RiErrorIgnore);
  RiErrorHandler(RiErrorAbort);
  RiErrorHandler(RiErrorPrint);
}
/* Covers the four severities 0 to 3, a code without a text of its own (99), and code 0 with a null
   message, which leaves just "info:". RiLastError must hold the code of the last call, 1. */
static void printed(void) {
  RiErrorPrint(42, 2, "a message");
  RiErrorPrint(99, 1, "odd");
  RiErrorPrint(0, 0, RI_NULL);
  RiErrorPrint(1, 3, "x");
  printf("%d\n", RiLastError);
}
static void nothing(void) {
  RiShutter(0, 1);
  RiSolidBegin("union");
  RiSolidEnd();
  RiInterior("fog", RI_NULL);
  RiDetailRange(0, 1, 2, 3);
  RiGeometry("teapot", RI_NULL);
}

/* The process ends by abort after printing, for every severity above info. */
static void abortEnds(void) {
  for (int severity = 0; severity < 2; ++severity) {
    /* fork copies unwritten stdio buffers, so flushing first keeps the child from writing the same
       text a second time. */
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
      /* The child's message goes to /dev/null to keep the expected abort text out of the test's
         own output. */
      int null = open("/dev/null", 1);
      dup2(null, 2);
      RiErrorAbort(42, severity, "stop");
      /* Reached only if RiErrorAbort returns, as it must for severity 0. _exit skips the exit
         handlers and buffers inherited from the parent. */
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    int aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
    /* Severity 0 must exit normally and severity 1 must die by SIGABRT; a mismatch either way
       counts as a failure. */
    if (aborted != (severity > 0)) {
      ++gFailures;
      fprintf(stderr, "FAILED RiErrorAbort severity %d: status %d\n", severity, status);
    }
  }
}

/* Each row gives a name, the case, the expected stream and the expected errors. Text printed by a
   case itself belongs to the expected stream. */
int main(void) {
  /* No fov is given, so the 90 is the default. */
  check("perspective", perspective, "tsyViewPerspective 90\n", "");
  check("orthographic with fov", orthographicFov, "tsyViewOrthographic\n",
        "error: Parameters inconsistent. RiProjection: only perspective projection has fov\n");
  check("undeclared projection", undeclaredProjection, "tsyViewOrthographic\n", "");
  check("other projection", otherProjection, "tsyViewOrthographic\n",
        "error: Parameter out of range. RiProjection: unknown projection type \"world\", using "
        "orthographic\n");
  check("identity with fov", identityFov, "tsyViewIdentity\n",
        "error: Parameters inconsistent. RiProjectionV: only perspective projection has fov\n");
  check("undeclared hider", undeclaredHider, "tsyHider \"zbuffer\"\n",
        "error: Parameter out of range. RiHider: unknown hider type \"zz\", using hidden\n");
  check("hidden with jitter", hiddenJitter, "tsyHider \"zbuffer\"\ntsySampleJitter 0.5\n", "");
  check("depth of field", pinhole, "tsyDepthOfField 0 5\ntsyDepthOfField 0.5 5\n", "");
  check("disks", disks,
        "tsyMatrixPush\ntsyTranslate 0 0 2\ntsyDisk 0 1 360\ntsyMatrixPop\ntsyDisk 0 1 360\n", "");
  check("cone", cone, "tsyCone 1 2 2 360\n", "");
  check("displacement bound", displacementBound,
        "tsyBoundDisplacement 0\ntsyBoundDisplacement 2\n", "");
  check("identifier", identifier, "tsyObjectName \"camera\"\n", "");
  check("dice", dice, "tsyDiceBinary 1\n", "");
  check("shadow bias", shadowBias, "tsyShadowBias 0.003 0.004\n", "");
  check("limits", limits, "tsyTune 256 32 8\ntsyTune 64 32 8\n", "");
  check("search path", searchPath, "tsyMapPath \"a:b\"\n", "");
  check("display origin", displayOrigin,
        "tsyOutputFile \"tiff\" \"out.tif\"\ntsyOutputSamples \"rgba\"\ntsyRasterOrigin 10 20\n",
        "");
  check("display resolution", displayResolution,
        "tsyOutputFile \"tiff\" \"out.tif\"\ntsyOutputSamples \"rgb\"\n"
        "tsyOutputDisplay \"out.tif\"\ntsyOutputSamples \"z\"\n"
        "tsyOutputResolution 72 72 \"inch\"\n",
        "");
  check("display mode", displayBadMode, "tsyOutputFile \"tiff\" \"out.tif\"\n",
        "error: Parameter out of range. RiDisplay: out.tif: unknown display mode \"hidden\"\n");
  check("display type", displayBadType, "",
        "error: Parameter out of range. RiDisplay: unknown display type \"rgb\"\n");
  check("make texture", makeTexture,
        "tsyMakeTexture \"a.tif\" \"a.tx\" \"filter\" \"box\" \"swrap\" \"clamp\" \"twrap\" "
        "\"black\" \"swidth\" [1] \"twidth\" [2]\n"
        "tsyMakeTexture \"a.tif\" \"a.tx\" \"filter\" \"sinc\" \"swrap\" \"tile\" \"twrap\" "
        "\"clamp\" \"swidth\" [1] \"twidth\" [2]\n",
        "");
  check("make texture filter", makeTextureBadFilter, "",
        "error: Parameter out of range. RiMakeTexture: unknown filter function\n");
  check("make texture wrap", makeTextureBadWrap, "",
        "error: Parameter out of range. RiMakeTexture: unknown wrap mode \"hidden\"\n");
  check("make others", makeOthers,
        "tsyMakeSphereEnv \"a.tif\" \"a.env\" \"filter\" \"gaussian\" \"swidth\" [1] "
        "\"twidth\" [1]\ntsyMakeShadow \"z.tif\" \"z.shad\"\n",
        "");
  check("archive records", archive, "# pass 3 of 4\n", "");
  check("sides", sides, "tsyBackface 0\ntsyBackface 1\n", "");
  check("cone angle", coneAngle, "tsyLightSource \"spot\" 0 \"coneangle\" [28.6479]\n", "");
  check("filters", filters,
        "tsyFilter \"gaussian\"\ntsyFilterWidth 2 2\ntsyFilter \"box\"\ntsyFilterWidth 1 1\n"
        "tsyFilter \"triangle\"\ntsyFilterWidth 2 2\ntsyFilter \"catmullrom\"\n"
        "tsyFilterWidth 3 3\ntsyFilter \"sinc\"\ntsyFilterWidth 4 4\ntsyFilterWidth 2 2\n",
        "");
  check("bases", bases,
        "tsyBasis \"ubasis\" \"bezier\"\ntsyBasis \"vbasis\" \"bspline\"\n"
        "tsyBasis \"ubasis\" \"catmullrom\"\ntsyBasis \"vbasis\" \"hermite\"\n"
        "tsyBasis \"ubasis\" \"power\"\ntsyBasis \"vbasis\" \"power\"\n",
        "");
  check("basis step kept", basisStepKept,
        "tsyCustomBasis \"ubasis\" [-0.166667 0.5 -0.5 0.166667 0.5 -1 0.5 0 -0.5 0 0.5 0 "
        "0.166667 0.666667 0.166667 0] 3\ntsyBasis \"vbasis\" \"bezier\"\n",
        "");
  check("quantize", quantize,
        "tsyColorQuantize 255 0 255\ntsyColorJitter 0.5\ntsyDepthQuantize 0 0 0\n"
        "tsyDepthJitter 0\n",
        "error: Parameter out of range. RiQuantize: unknown quantization type \"hidden\"\n"
        "error: Invalid token for request. undeclared token \"undeclared\"\n");
  check("words", words,
        "tsyShadingModel \"gouraud\"\ntsyShadingModel \"flat\"\ntsyOrientation \"inside\"\n"
        "tsyFlatness 2\n",
        "error: Parameter out of range. RiOrientation: unknown orientation \"hidden\"\n");
  check("declarations", declarations,
        "tsyVariable \"decl_f\" \"const\" \"float\"\ntsyVariable \"decl_g\" \"const\" \"float\"\n"
        "tsyVariable \"decl_c\" \"vary\" \"color\"\n"
        "tsyVariable \"decl_i\" \"const\" \"integer\"\n1 1 1 1\n1\n1\n",
        "");
  check("bad declarations", badDeclarations, "",
        "error: Declare type syntax error. bad declaration \"vertex point\"\n"
        "error: Declare type syntax error. bad declaration \"float[3]\"\n"
        "error: Declare type syntax error. bad declaration \"Float\"\n"
        "error: Declare type syntax error. bad declaration \"float x\"\n"
        "error: Declare type syntax error. bad declaration \"uniform\"\n"
        "error: Declare type syntax error. bad declaration \"\"\n"
        "error: Declare type syntax error. bad declaration \"averyveryverylongtypename\"\n"
        "error: Declare type syntax error. bad declaration \"\"\n");
  check("conflicting declaration", conflictingDeclaration,
        "tsyVariable \"swidth\" \"const\" \"float\"\n",
        "error: Parameters inconsistent. declaration \"uniform float\" conflicts with the type "
        "of \"swrap\"\n");
  /* This light is numbered 1 and the one in the cone angle case 0, so check these numbers when
     light cases are added or moved. */
  check("declared parameter", declaredParameterReachesTheStream,
        "tsyVariable \"shadowname\" \"const\" \"string\"\ntsyQuark \"shadspot\"\n"
        "tsyLightSource \"shadspot\" 1 \"shadowname\" [\"a.shad\"] \"intensity\" [2]\n",
        "");
  check("unknown names", unknownNames,
        "tsyQuark \"grain\"\ntsyQuark \"wood\"\ntsySurface \"wood\" \"kd\" [0.5]\n"
        "tsySurface \"wood\"\ntsySurface \"plastic\"\n",
        "");
  check("patch mesh order", patchMeshOrder,
        "tsyQuark \"mesh_param\"\ntsyQuark \"mesh_vwrap\"\ntsyQuark \"mesh_uwrap\"\n"
        "tsyQuark \"mesh_type\"\ntsyPatchMesh \"null\" 2 \"null\" 2 \"null\"\n"
        "tsyPatchMesh \"bilinear\" 2 \"wrap\" 2 \"nowrap\" \"height\" [0 1 2 3]\n",
        "");
  check("transform points order", transformPointsOrder,
        "tsyQuark \"space_to\"\ntsyQuark \"space_from\"\n", NULL);
  check("polygons", polygonP,
        "tsyPolygon 3 \"point\" [0 1 2 3 4 5 6 7 8]\n"
        "tsyPolygonMesh 1 [3] [0 2 1] \"point\" [0 1 2 3 4 5 6 7 8]\n",
        "");
  check("error handlers", errorHandlers,
        "tsyErrorHandler \"iwes\" \"ignore\"\ntsyErrorHandler \"iwes\" \"abort\"\n"
        "tsyErrorHandler \"iwes\" \"print\"\n",
        "");
  check("printed errors", printed, "1\n",
        "error: Parameter out of range. a message\nwarning: Error code: 99 odd\ninfo:\n"
        "severe error: Out of memory. x\n");
  check("requests that do nothing", nothing, "", "");
  abortEnds();
  if (gFailures) fprintf(stderr, "%d cases failed\n", gFailures);
  return gFailures ? 1 : 0;
}
