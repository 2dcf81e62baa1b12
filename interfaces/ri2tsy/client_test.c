/* A client of the binding built twice, as a position-independent program
 * and as one that is not: the exported data it reads (the RI_ variables,
 * RiLastError) must be the data the library writes, and the addresses it
 * passes (basis matrices, filters, handlers) must be recognised, whichever
 * way the program refers to them. */
#define _GNU_SOURCE
#include <stdio.h>

#include "interfaces/ri2tsy/check_test.h"

static RtFloat gPoints[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

static void polygon(void) { RiPolygon(3, RI_P, gPoints, RI_NULL); }
static void bases(void) {
  RiBasis(RiBezierBasis, 3, RiCatmullRomBasis, 1);
  RiBasis(RiHermiteBasis, 2, RiBSplineBasis, 1);
  RiBasis(RiPowerBasis, 4, RiPowerBasis, 4);
}
static void filters(void) {
  RiPixelFilter(RiGaussianFilter, 2, 2);
  RiPixelFilter(RiBoxFilter, 2, 2);
  RiPixelFilter(RiTriangleFilter, 2, 2);
  RiPixelFilter(RiCatmullRomFilter, 2, 2);
  RiPixelFilter(RiSincFilter, 2, 2);
}
static void handlers(void) {
  RiErrorHandler(RiErrorIgnore);
  RiErrorHandler(RiErrorAbort);
  RiErrorHandler(RiErrorPrint);
}
static void lastError(void) {
  RiErrorIgnore(44, 2, RI_NULL);
  printf("%d\n", RiLastError);
}

int main(void) {
  if (RI_P != RI_NULL) {
    ++gFailures;
    fprintf(stderr, "FAILED RI_P set before RiBegin\n");
  }
  RiBegin(RI_NULL);
  if (RI_P == RI_NULL || (unsigned char)RI_P[0] != 0xFF) {
    ++gFailures;
    fprintf(stderr, "FAILED RI_P after RiBegin\n");
  }
  RiEnd();
  check("RI_P", polygon, "tsyPolygon 3 \"point\" [0 1 2 3 4 5 6 7 8]\n", "");
  check("bases", bases,
        "tsyBasis \"ubasis\" \"bezier\"\ntsyBasis \"vbasis\" \"catmullrom\"\n"
        "tsyBasis \"ubasis\" \"hermite\"\ntsyBasis \"vbasis\" \"bspline\"\n"
        "tsyBasis \"ubasis\" \"power\"\ntsyBasis \"vbasis\" \"power\"\n",
        "");
  check("filters", filters,
        "tsyFilter \"gaussian\"\ntsyFilterWidth 2 2\ntsyFilter \"box\"\ntsyFilterWidth 2 2\n"
        "tsyFilter \"triangle\"\ntsyFilterWidth 2 2\ntsyFilter \"catmullrom\"\n"
        "tsyFilterWidth 2 2\ntsyFilter \"sinc\"\ntsyFilterWidth 2 2\n",
        "");
  check("handlers", handlers,
        "tsyErrorHandler \"iwes\" \"ignore\"\ntsyErrorHandler \"iwes\" \"abort\"\n"
        "tsyErrorHandler \"iwes\" \"print\"\n",
        "");
  check("RiLastError", lastError, "44\n", "");
  if (gFailures) fprintf(stderr, "%d cases failed\n", gFailures);
  return gFailures ? 1 : 0;
}
