// The enumeration codes shared by every layer of the renderer and by the
// scene file formats. Their numeric values are part of the interface.
#ifndef TSY_COMMON_ENUMS_H
#define TSY_COMMON_ENUMS_H

enum FilterKind {
  kFilterGaussian = 0x100,
  kFilterCatmullRom = 0x101,
  kFilterBox = 0x102,
  kFilterTriangle = 0x103,
  kFilterSinc = 0x104
};

enum OutputFormat { kOutputTiff = 0x201 };

// Bit set over 0x300: rgb 1, a 2, z 4.
enum OutputSamples {
  kSamplesRGB = 0x301,
  kSamplesA = 0x302,
  kSamplesRGBA = 0x303,
  kSamplesZ = 0x304,
  kSamplesRGBZ = 0x305,
  kSamplesAZ = 0x306,
  kSamplesRGBAZ = 0x307
};

// 0 means no hider: nothing is rendered.
enum HiderKind { kHiderNone = 0, kHiderZbuffer = 0x400, kHiderPaint = 0x401 };

enum ShadingInterpolation { kShadingFlat = 0x500, kShadingGouraud = 0x501 };

enum Orientation {
  kOrientLH = 0x600,
  kOrientRH = 0x601,
  kOrientInside = 0x602,
  kOrientOutside = 0x603,
  kOrientReverse = 0x604
};

enum PatchType { kPatchBilinear = 0x700, kPatchBicubic = 0x701 };

enum BasisTarget { kBasisU = 0x800, kBasisV = 0x801, kBasisUV = 0x802 };

// The Catmull-Rom basis shares the filter's code 0x101.
enum BasisKind {
  kBasisBezier = 0x900,
  kBasisBSpline = 0x901,
  kBasisHermite = 0x902,
  kBasisPower = 0x904,
  kBasisCatmullRom = 0x101
};

enum PatchWrap { kPatchWrap = 0xa00, kPatchNoWrap = 0xa01 };

enum ErrorSeverity {
  kSeverityInfo = 0xb01,
  kSeverityWarning = 0xb02,
  kSeverityError = 0xb04,
  kSeveritySevere = 0xb08
};

enum ErrorAction { kActionIgnore = 0xc00, kActionPrint = 0xc01, kActionAbort = 0xc02 };

enum TokenClass { kClassNone = 0xd00, kClassConst = 0xd01, kClassVary = 0xd02, kClassVertex = 0xd03 };

enum TokenType {
  kTypeNone = 0xe00,
  kTypeEnum = 0xe01,
  kTypeInteger = 0xe02,
  kTypeFloat = 0xe03,
  kTypeString = 0xe04,
  kTypePair = 0xe05,
  kTypePoint = 0xe06,
  kTypePointw = 0xe07,
  kTypeColor = 0xe08
};

enum MapWrap { kWrapTile = 0xf00, kWrapClamp = 0xf01, kWrapBlack = 0xf02 };

enum MapPattern { kPatternSingle = 0x1000, kPatternDiagonal = 0x1001, kPatternAll = 0x1002 };

enum ResolutionUnit { kUnitInch = 0x1100, kUnitCentimeter = 0x1101 };

enum Compression {
  kCompressLZW = 0x1200,
  kCompressPackBits = 0x1201,
  kCompressJPEG = 0x1202,
  kCompressDeflate = 0x1203,
  kCompressPixarLog = 0x1204
};

#endif
