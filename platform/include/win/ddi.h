/* The driver interface between the drawing engine and a graphics driver:
 * the records the engine hands a driver (surfaces, clip, brush, colour
 * translation, path, string and font objects), the device description a
 * driver returns (GDIINFO, DEVINFO), the function table of DrvEnableDriver
 * with its documented indices and hook flags, and the engine services
 * (Eng..., BRUSHOBJ_..., XLATEOBJ_...) a driver may call.
 *
 * Engine pixel formats: BMF_32BPP holds one 32-bit word per pixel with red in
 * the lowest byte (0x00BBGGRR, like COLORREF); BMF_24BPP holds blue, green,
 * red bytes; BMF_1BPP holds the leftmost pixel in the highest bit of a byte,
 * 0 = black, 1 = white. Rows are top-down with lDelta bytes each. */
#pragma once
#include "win/gdi.h"
#include "win/types.h"

typedef struct HSURF__ *HSURF;
typedef struct HDEV__ *HDEV;
typedef struct DHPDEV__ *DHPDEV;
typedef struct DHSURF__ *DHSURF;
typedef ULONG FLONG;
typedef ULONG ROP4;
typedef ULONG MIX;
typedef ULONG HGLYPH;
typedef float FLOATL;
typedef LONG FIX; /* 28.4 fixed point */
typedef LONG LDECI4;
typedef void *PFN;

typedef struct RECTL {
  LONG left, top, right, bottom;
} RECTL, *PRECTL;
typedef struct POINTL {
  LONG x, y;
} POINTL, *PPOINTL;
typedef struct SIZEL {
  LONG cx, cy;
} SIZEL, *PSIZEL;
typedef struct POINTFIX {
  FIX x, y;
} POINTFIX;

/* Engine version passed to DrvEnableDriver and the driver versions. */
#define DDI_DRIVER_VERSION_NT4 0x00020000u
#define DDI_DRIVER_VERSION_NT5 0x00030000u
#define DDI_DRIVER_VERSION_NT5_01 0x00030100u
#define ENGINE_VERSION 0x00030100u

/* DrvQueryDriverInfo. */
#define DRVQUERY_USERMODE 1u

/* ---- The driver's function table ---- */
typedef struct DRVFN {
  ULONG iFunc;
  PFN pfn;
} DRVFN;

typedef struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN *pdrvfn;
} DRVENABLEDATA;

#define INDEX_DrvEnablePDEV 0u
#define INDEX_DrvCompletePDEV 1u
#define INDEX_DrvDisablePDEV 2u
#define INDEX_DrvEnableSurface 3u
#define INDEX_DrvDisableSurface 4u
#define INDEX_DrvAssertMode 5u
#define INDEX_DrvOffset 6u
#define INDEX_DrvResetPDEV 7u
#define INDEX_DrvDisableDriver 8u
#define INDEX_DrvCreateDeviceBitmap 10u
#define INDEX_DrvDeleteDeviceBitmap 11u
#define INDEX_DrvRealizeBrush 12u
#define INDEX_DrvDitherColor 13u
#define INDEX_DrvStrokePath 14u
#define INDEX_DrvFillPath 15u
#define INDEX_DrvStrokeAndFillPath 16u
#define INDEX_DrvPaint 17u
#define INDEX_DrvBitBlt 18u
#define INDEX_DrvCopyBits 19u
#define INDEX_DrvStretchBlt 20u
#define INDEX_DrvSetPalette 22u
#define INDEX_DrvTextOut 23u
#define INDEX_DrvEscape 24u
#define INDEX_DrvDrawEscape 25u
#define INDEX_DrvQueryFont 26u
#define INDEX_DrvQueryFontTree 27u
#define INDEX_DrvQueryFontData 28u
#define INDEX_DrvLineTo 31u
#define INDEX_DrvSendPage 32u
#define INDEX_DrvStartPage 33u
#define INDEX_DrvEndDoc 34u
#define INDEX_DrvStartDoc 35u
#define INDEX_DrvQueryAdvanceWidths 53u
#define INDEX_DrvStartBanding 57u
#define INDEX_DrvNextBand 58u
#define INDEX_DrvQuerySpoolType 62u
#define INDEX_DrvGradientFill 68u
#define INDEX_DrvStretchBltROP 69u
#define INDEX_DrvPlgBlt 70u
#define INDEX_DrvAlphaBlend 71u
#define INDEX_DrvTransparentBlt 74u
#define INDEX_LAST 89u

/* Hooks given to EngAssociateSurface: the Drv... drawing calls the engine
 * routes to the driver for that surface (the rest it does itself). */
#define HOOK_BITBLT 0x00000001u
#define HOOK_STRETCHBLT 0x00000002u
#define HOOK_PLGBLT 0x00000004u
#define HOOK_TEXTOUT 0x00000008u
#define HOOK_PAINT 0x00000010u
#define HOOK_STROKEPATH 0x00000020u
#define HOOK_FILLPATH 0x00000040u
#define HOOK_STROKEANDFILLPATH 0x00000080u
#define HOOK_LINETO 0x00000100u
#define HOOK_COPYBITS 0x00000400u
#define HOOK_STRETCHBLTROP 0x00002000u
#define HOOK_TRANSPARENTBLT 0x00008000u
#define HOOK_ALPHABLEND 0x00010000u
#define HOOK_GRADIENTFILL 0x00020000u

/* ---- Device description ---- */
typedef struct CIECHROMA {
  LDECI4 x, y, Y;
} CIECHROMA;

typedef struct COLORINFO {
  CIECHROMA Red, Green, Blue, Cyan, Magenta, Yellow, AlignmentWhite;
  LDECI4 RedGamma, GreenGamma, BlueGamma;
  LDECI4 MagentaInCyanDye, YellowInCyanDye, CyanInMagentaDye;
  LDECI4 YellowInMagentaDye, CyanInYellowDye, MagentaInYellowDye;
} COLORINFO;

typedef struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize; /* mm */
  ULONG ulVertSize;
  ULONG ulHorzRes; /* pixels */
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed, ulDACGreen, ulDACBlue;
  ULONG ulAspectX, ulAspectY, ulAspectXY;
  LONG xStyleStep, yStyleStep, denStyleStep;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
} GDIINFO;

#define GDIINFO_VERSION_500 0x500u
#define HT_PATSIZE_16x16 16u
#define HT_PATSIZE_16x16_M 17u
#define HT_FORMAT_1BPP 0u
#define HT_FORMAT_4BPP 2u
#define HT_FORMAT_4BPP_IRGB 3u
#define HT_FORMAT_8BPP 4u
#define HT_FORMAT_16BPP 5u
#define HT_FORMAT_24BPP 6u
#define HT_FORMAT_32BPP 7u
#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001u
#define PRIMARY_ORDER_ABC 0u

typedef struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
} DEVINFO;

#define GCAPS_BEZIERS 0x00000001u
#define GCAPS_GEOMETRICWIDE 0x00000002u
#define GCAPS_ALTERNATEFILL 0x00000004u
#define GCAPS_WINDINGFILL 0x00000008u
#define GCAPS_HALFTONE 0x00000010u
#define GCAPS_COLOR_DITHER 0x00000020u
#define GCAPS_HORIZSTRIKE 0x00000040u
#define GCAPS_VERTSTRIKE 0x00000080u
#define GCAPS_OPAQUERECT 0x00000100u
#define GCAPS_VECTORFONT 0x00000200u
#define GCAPS_MONO_DITHER 0x00000400u
#define GCAPS_ASYNCCHANGE 0x00000800u
#define GCAPS_ASYNCMOVE 0x00001000u
#define GCAPS_DONTJOURNAL 0x00002000u
#define GCAPS_DIRECTDRAW 0x00004000u
#define GCAPS_ARBRUSHOPAQUE 0x00008000u
#define GCAPS_PANNING 0x00010000u
#define GCAPS_HIGHRESTEXT 0x00040000u
#define GCAPS_PALMANAGED 0x00080000u
#define GCAPS_DITHERONREALIZE 0x00200000u
#define GCAPS_NO64BITMEMACCESS 0x00400000u
#define GCAPS_FORCEDITHER 0x00800000u
#define GCAPS_GRAY16 0x01000000u

/* DrvDitherColor results. */
#define DCR_SOLID 0u
#define DCR_DRIVER 1u
#define DCR_HALFTONE 2u

/* ---- Surfaces ---- */
#define BMF_1BPP 1u
#define BMF_4BPP 2u
#define BMF_8BPP 3u
#define BMF_16BPP 4u
#define BMF_24BPP 5u
#define BMF_32BPP 6u

/* EngCreateBitmap flags. */
#define BMF_TOPDOWN 0x0001u
#define BMF_NOZEROINIT 0x0002u
#define BMF_DONTCACHE 0x0004u
#define BMF_USERMEM 0x0008u

/* SURFOBJ.iType. */
#define STYPE_BITMAP 0u
#define STYPE_DEVICE 1u
#define STYPE_DEVBITMAP 3u

typedef struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  PVOID pvBits;
  PVOID pvScan0;
  LONG lDelta;
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
} SURFOBJ;

/* ---- Clipping: the engine hands rectangles only (DC_TRIVIAL or DC_RECT). */
#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3
#define FC_RECT 1
#define TC_RECTANGLES 0

typedef struct CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;
  BYTE iDComplexity;
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
} CLIPOBJ;

/* ---- Brushes ---- */
typedef struct BRUSHOBJ {
  ULONG iSolidColor; /* device colour, or 0xFFFFFFFF for a pattern brush */
  PVOID pvRbrush;
  FLONG flColorType;
} BRUSHOBJ;

/* ---- Colour translation ---- */
#define XO_TRIVIAL 0x00000001u
#define XO_TABLE 0x00000002u
#define XO_TO_MONO 0x00000004u
#define XO_FROM_CMYK 0x00000008u
#define XO_DEVICE_ICM 0x00000010u

#define XO_SRCPALETTE 1u
#define XO_DESTPALETTE 2u
#define XO_DESTDCPALETTE 3u

#define PAL_INDEXED 0x00000001u
#define PAL_BITFIELDS 0x00000002u
#define PAL_RGB 0x00000004u
#define PAL_BGR 0x00000008u

typedef struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  ULONG *pulXlate;
} XLATEOBJ;

/* ---- Paths, line attributes, transforms ---- */
#define PO_BEZIERS 0x00000001u
#define PO_ELLIPSE 0x00000002u
#define FP_ALTERNATEMODE 0x00000001u
#define FP_WINDINGMODE 0x00000002u

typedef struct PATHOBJ {
  FLONG fl;
  ULONG cCurves;
} PATHOBJ;

typedef union FLOAT_LONG {
  FLOATL e;
  LONG l;
} FLOAT_LONG;

#define LA_GEOMETRIC 0x00000001u
#define LA_ALTERNATE 0x00000002u
#define LA_STARTGAP 0x00000004u
#define LA_STYLED 0x00000008u
#define JOIN_ROUND 0u
#define JOIN_BEVEL 1u
#define JOIN_MITER 2u
#define ENDCAP_ROUND 0u
#define ENDCAP_SQUARE 1u
#define ENDCAP_BUTT 2u

typedef struct LINEATTRS {
  FLONG fl;
  ULONG iJoin;
  ULONG iEndCap;
  FLOAT_LONG elWidth; /* geometric: e, in device pixels; cosmetic: l (1) */
  FLOATL eMiterLimit;
  ULONG cstyle;
  FLOAT_LONG *pstyle;
  FLOAT_LONG elStyleState;
} LINEATTRS;

typedef struct XFORMOBJ {
  ULONG ulReserved;
} XFORMOBJ;

typedef struct COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
} COLORADJUSTMENT;

/* ---- Text ---- */
typedef struct GLYPHPOS {
  HGLYPH hg;      /* glyph index in the font */
  PVOID pgdf;     /* glyph bits or outline: not provided (null) */
  POINTL ptl;     /* origin of the glyph on the baseline, surface pixels */
} GLYPHPOS;

typedef struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  ULONG ulCharInc;
  RECTL rclBkGround;
  GLYPHPOS *pgp;
  LPWSTR pwszOrg;
} STROBJ;

#define FO_TYPE_RASTER 0x1u
#define FO_TYPE_DEVICE 0x2u
#define FO_TYPE_TRUETYPE 0x4u
#define FO_TYPE_OPENTYPE 0x8u

typedef struct FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  FLONG flFontType;
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;
  ULONG ulStyleSize;
  PVOID pvConsumer;
  PVOID pvProducer;
} FONTOBJ;

/* Mixes (foreground in the low byte, background in the next) and ROP4s. */
#define R2_BLACK 1
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOP 11
#define R2_COPYPEN 13
#define R2_WHITE 16
#define ROP4_SRCCOPY 0xCCCCu
#define ROP4_PATCOPY 0xF0F0u
#define ROP4_BLACKNESS 0x0000u
#define ROP4_WHITENESS 0xFFFFu

/* End-of-document flags of DrvEndDoc. */
#define ED_ABORTDOC 0x00000001u

/* Escapes. */
#define QUERYESCSUPPORT 8
#define PASSTHROUGH 19

/* ---- Driver entry points (the signatures of the function table) ---- */
typedef BOOL (*PFN_DrvEnableDriver)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA *pded);
typedef void (*PFN_DrvDisableDriver)(void);
typedef DHPDEV (*PFN_DrvEnablePDEV)(DEVMODEW *pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF *phsurfPatterns,
                                    ULONG cjCaps, ULONG *pdevcaps, ULONG cjDevInfo, DEVINFO *pdi, HDEV hdev,
                                    LPWSTR pwszDeviceName, HANDLE hDriver);
typedef void (*PFN_DrvCompletePDEV)(DHPDEV dhpdev, HDEV hdev);
typedef void (*PFN_DrvDisablePDEV)(DHPDEV dhpdev);
typedef HSURF (*PFN_DrvEnableSurface)(DHPDEV dhpdev);
typedef void (*PFN_DrvDisableSurface)(DHPDEV dhpdev);
typedef BOOL (*PFN_DrvResetPDEV)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
typedef BOOL (*PFN_DrvStartDoc)(SURFOBJ *pso, LPWSTR pwszDocName, DWORD dwJobId);
typedef BOOL (*PFN_DrvEndDoc)(SURFOBJ *pso, FLONG fl);
typedef BOOL (*PFN_DrvStartPage)(SURFOBJ *pso);
typedef BOOL (*PFN_DrvSendPage)(SURFOBJ *pso);
typedef BOOL (*PFN_DrvStartBanding)(SURFOBJ *pso, POINTL *pptl);
typedef BOOL (*PFN_DrvNextBand)(SURFOBJ *pso, POINTL *pptl);
typedef BOOL (*PFN_DrvBitBlt)(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                              RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush,
                              ROP4 rop4);
typedef BOOL (*PFN_DrvCopyBits)(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                                POINTL *pptlSrc);
typedef BOOL (*PFN_DrvStretchBlt)(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                  XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest,
                                  RECTL *prclSrc, POINTL *pptlMask, ULONG iMode);
typedef BOOL (*PFN_DrvStretchBltROP)(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                     XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest,
                                     RECTL *prclSrc, POINTL *pptlMask, ULONG iMode, BRUSHOBJ *pbo, DWORD rop4);
typedef BOOL (*PFN_DrvTextOut)(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra,
                               RECTL *prclOpaque, BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg,
                               MIX mix);
typedef BOOL (*PFN_DrvLineTo)(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                              RECTL *prclBounds, MIX mix);
typedef BOOL (*PFN_DrvStrokePath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo,
                                  POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix);
typedef BOOL (*PFN_DrvFillPath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                                MIX mix, FLONG flOptions);
typedef BOOL (*PFN_DrvStrokeAndFillPath)(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo,
                                         BRUSHOBJ *pboStroke, LINEATTRS *plineattrs, BRUSHOBJ *pboFill,
                                         POINTL *pptlBrushOrg, MIX mixFill, FLONG flOptions);
typedef ULONG (*PFN_DrvDitherColor)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG *pul);
typedef BOOL (*PFN_DrvRealizeBrush)(BRUSHOBJ *pbo, SURFOBJ *psoTarget, SURFOBJ *psoPattern, SURFOBJ *psoMask,
                                    XLATEOBJ *pxlo, ULONG iHatch);
typedef ULONG (*PFN_DrvEscape)(SURFOBJ *pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
typedef ULONG (*PFN_DrvDrawEscape)(SURFOBJ *pso, ULONG iEsc, CLIPOBJ *pco, RECTL *prcl, ULONG cjIn, PVOID pvIn);
typedef BOOL (*PFN_DrvQueryDriverInfo)(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, LPDWORD pcbNeeded);

/* ---- Engine services ---- */
/* Surfaces. lWidth of EngCreateBitmap is the row size in bytes (0: the
 * smallest 4-byte-aligned row); pvBits null lets the engine allocate the bits
 * (zero-filled unless BMF_NOZEROINIT). */
QR770_EXTERN_C HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
QR770_EXTERN_C HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
QR770_EXTERN_C BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
QR770_EXTERN_C BOOL EngMarkBandingSurface(HSURF hsurf);
QR770_EXTERN_C SURFOBJ *EngLockSurface(HSURF hsurf);
QR770_EXTERN_C void EngUnlockSurface(SURFOBJ *pso);
QR770_EXTERN_C BOOL EngDeleteSurface(HSURF hsurf);

/* Drawing into engine bitmaps (32-bit and 1-bit destinations; other
 * destination formats fail). Clip objects are rectangles. iMode of the
 * stretches is a stretch mode of win/gdi.h: HALFTONE filters (and dithers on
 * 1-bit surfaces from pptlHTOrg), the others take the nearest pixel. Masks
 * are not offered: a call whose operation needs psoMask fails. */
QR770_EXTERN_C BOOL EngBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                              RECTL *prclTrg, POINTL *pptlSrc, POINTL *pptlMask, BRUSHOBJ *pbo, POINTL *pptlBrush,
                              ROP4 rop4);
QR770_EXTERN_C BOOL EngCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                                POINTL *pptlSrc);
QR770_EXTERN_C BOOL EngStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                  XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest,
                                  RECTL *prclSrc, POINTL *pptlMask, ULONG iMode);
QR770_EXTERN_C BOOL EngStretchBltROP(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                     XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest,
                                     RECTL *prclSrc, POINTL *pptlMask, ULONG iMode, BRUSHOBJ *pbo, DWORD rop4);
QR770_EXTERN_C BOOL EngTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra,
                               RECTL *prclOpaque, BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg,
                               MIX mix);
QR770_EXTERN_C BOOL EngLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                              RECTL *prclBounds, MIX mix);
QR770_EXTERN_C BOOL EngStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo, BRUSHOBJ *pbo,
                                  POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix);
QR770_EXTERN_C BOOL EngFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                                MIX mix, FLONG flOptions);
QR770_EXTERN_C BOOL EngStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo,
                                         BRUSHOBJ *pboStroke, LINEATTRS *plineattrs, BRUSHOBJ *pboFill,
                                         POINTL *pptlBrushOrg, MIX mixFill, FLONG flOptions);

/* Brushes: the driver's realization is kept with the brush; pvGetRbrush
 * realizes it through DrvRealizeBrush when needed (null for solid brushes
 * or when realization fails). ulGetBrushColor gives the RGB of a solid
 * brush, or 0xFFFFFFFF. */
QR770_EXTERN_C PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *pbo, ULONG cj);
QR770_EXTERN_C PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ *pbo);
QR770_EXTERN_C ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ *pbo);

/* Colour translation from a source's colours to the destination's. */
QR770_EXTERN_C ULONG XLATEOBJ_iXlate(XLATEOBJ *pxlo, ULONG iColor);
QR770_EXTERN_C ULONG XLATEOBJ_cGetPalette(XLATEOBJ *pxlo, ULONG iPal, ULONG cPal, ULONG *pPal);

/* Palettes: PAL_INDEXED takes cColors entries 0x00BBGGRR; PAL_BITFIELDS the
 * three masks; PAL_RGB (red lowest) and PAL_BGR take nothing. */
QR770_EXTERN_C HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG *pulColors, FLONG flRed, FLONG flGreen,
                                         FLONG flBlue);
QR770_EXTERN_C BOOL EngDeletePalette(HPALETTE hpal);

/* Memory: always zero-filled (the flag is accepted for compatibility). */
#define FL_ZERO_MEMORY 0x00000001u
QR770_EXTERN_C PVOID EngAllocMem(ULONG Flags, ULONG cjMemSize, ULONG ulTag);
QR770_EXTERN_C void EngFreeMem(PVOID pv);

/* Spooler access for the driver, as GetPrinterDataW and WritePrinter. */
QR770_EXTERN_C DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                       DWORD cjSize, LPDWORD pcjNeeded);
QR770_EXTERN_C BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);

#ifdef __cplusplus
static_assert(sizeof(DRVFN) == 16);
static_assert(sizeof(DRVENABLEDATA) == 16);
static_assert(offsetof(SURFOBJ, sizlBitmap) == 32);
static_assert(offsetof(SURFOBJ, pvScan0) == 56);
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88);
static_assert(sizeof(BRUSHOBJ) == 24);
#endif
