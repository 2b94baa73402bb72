/* Exports of the device information library QR770DI: opening the device file
 * QR770DI.dif that lies beside the library, typed value and paper queries,
 * texts and message boxes, and the printer command builders. */
#pragma once
#include "win/types.h"

/* Since this is a plain void pointer, the compiler accepts any object pointer in its place;
   passing a handle that is still open is up to the caller. */
typedef void *DIFM_HANDLE;

/* 127 sets the seven low bits, as many as the device file has sections. */
#define DIFM_ALL_SECTIONS 127u

/* Multi-item parameter record of the multi-item command (128 bytes). */
typedef struct SETTING_PARAMS {
  /* The fuzzer, for example, passes 3 with the level, block and stamp items switched on. */
  SHORT nItems;            /* 0 */
  /* The gaps are spelled out as members, so each offset can be read from the declaration: 2 + 2
     bytes put the next DWORD at 4. */
  BYTE pad2[2];
  DWORD bLevelItem;        /* 4 */
  DWORD dwLevel;           /* 8 */
  DWORD bRawItem;          /* 12 */
  BYTE RawData[20];        /* 16 */
  /* This switch is a single byte, while others such as bLevelItem are DWORDs, so code that writes
     the record by offset must use the right width. */
  BYTE byBlockItem;        /* 36 */
  BYTE pad37;
  WORD wBlocks;            /* 38 */
  /* The record only borrows this array, which must stay valid during the call. Two blocks need 12
     values, or 48 bytes. The pointer has to be 8 bytes wide to reach from 40 to 48; with 4-byte
     pointers the next field would move to 44 and the checks below would stop a C++ build. */
  const DWORD *pBlockValues; /* 40: 6 x wBlocks values */
  DWORD bTripleItem;       /* 48 */
  /* The three bytes of this group are not adjacent: the others are at 121 and 127, so they cannot
     be filled with one copy. */
  BYTE byTriple0;          /* 52 */
  BYTE pad53[3];
  DWORD bPlainItem;        /* 56 */
  DWORD bStampItem;        /* 60 */
  BYTE byEstimate64;       /* 64: adds 8 bytes to the size estimate only */
  BYTE byEstimate65;       /* 65: likewise */
  /* These 22 bytes span 66 to 87 and bring the next DWORD to 88. */
  BYTE pad66[22];
  DWORD bWordItem;         /* 88 */
  SHORT wWord;             /* 92 */
  SHORT wTrailer;          /* 94 */
  DWORD bPairItem;         /* 96 */
  BYTE byPair0;            /* 100 */
  BYTE byPair1;            /* 101 */
  BYTE pad102[2];
  DWORD dwSelect;          /* 104 */
  SHORT wSelectValue;      /* 108 */
  BYTE pad110[2];
  /* The field is a full DWORD even though a character can be passed in it, as the fuzzer does with
     '*'. */
  DWORD dwQuery;           /* 112 */
  BYTE byQuery;            /* 116 */
  BYTE pad117[3];
  BYTE bZeroItem;          /* 120 */
  BYTE byTriple1;          /* 121 */
  BYTE by7022;             /* 122 */
  BYTE by7023;             /* 123 */
  BYTE by7024;             /* 124 */
  BYTE by7025;             /* 125 */
  BYTE by7026;             /* 126 */
  /* This is the last byte, at 127, so the record ends at 128 with no padding behind it. */
  BYTE byTriple2;          /* 127 */
} SETTING_PARAMS;

#ifdef __cplusplus
/* The checks run only when the header is compiled as C++; a C caller gets the same declaration
   without them. Inserting or resizing a field therefore fails in the C++ build first. */
static_assert(sizeof(SETTING_PARAMS) == 128);
static_assert(offsetof(SETTING_PARAMS, bLevelItem) == 4);
static_assert(offsetof(SETTING_PARAMS, dwLevel) == 8);
static_assert(offsetof(SETTING_PARAMS, bRawItem) == 12);
static_assert(offsetof(SETTING_PARAMS, RawData) == 16);
/* The raw data starts at 16 and is 20 bytes long, which gives 36. */
static_assert(offsetof(SETTING_PARAMS, byBlockItem) == 36);
static_assert(offsetof(SETTING_PARAMS, wBlocks) == 38);
static_assert(offsetof(SETTING_PARAMS, pBlockValues) == 40);
static_assert(offsetof(SETTING_PARAMS, bTripleItem) == 48);
static_assert(offsetof(SETTING_PARAMS, byTriple0) == 52);
static_assert(offsetof(SETTING_PARAMS, bPlainItem) == 56);
static_assert(offsetof(SETTING_PARAMS, bStampItem) == 60);
static_assert(offsetof(SETTING_PARAMS, byEstimate64) == 64);
static_assert(offsetof(SETTING_PARAMS, byEstimate65) == 65);
static_assert(offsetof(SETTING_PARAMS, bWordItem) == 88);
static_assert(offsetof(SETTING_PARAMS, wWord) == 92);
static_assert(offsetof(SETTING_PARAMS, wTrailer) == 94);
static_assert(offsetof(SETTING_PARAMS, bPairItem) == 96);
static_assert(offsetof(SETTING_PARAMS, byPair0) == 100);
static_assert(offsetof(SETTING_PARAMS, byPair1) == 101);
static_assert(offsetof(SETTING_PARAMS, dwSelect) == 104);
static_assert(offsetof(SETTING_PARAMS, wSelectValue) == 108);
static_assert(offsetof(SETTING_PARAMS, dwQuery) == 112);
static_assert(offsetof(SETTING_PARAMS, byQuery) == 116);
static_assert(offsetof(SETTING_PARAMS, bZeroItem) == 120);
static_assert(offsetof(SETTING_PARAMS, byTriple1) == 121);
static_assert(offsetof(SETTING_PARAMS, by7022) == 122);
/* The three bytes between by7022 and by7026 need no checks of their own, since offsets 122 and 126
   leave exactly three places for them. */
static_assert(offsetof(SETTING_PARAMS, by7026) == 126);
static_assert(offsetof(SETTING_PARAMS, byTriple2) == 127);
#endif

/* Handle and record loading. */
QR770_EXTERN_C DIFM_HANDLE DifmMapper(DWORD flags, LPCWSTR name);
/* The handle must not be used after this call. The fuzzer passes the same flags here as for
   loading. */
QR770_EXTERN_C DWORD DifmUnMapper(DWORD flags, DIFM_HANDLE handle);
/* The length is the size of the destination in bytes, as the fuzzer's calls show. */
QR770_EXTERN_C DWORD DifmLoadRegData(DIFM_HANDLE handle, DWORD id, void *dst, DWORD len);
QR770_EXTERN_C DWORD DifmLoadDefValues(DIFM_HANDLE handle, DWORD id, void *dst, DWORD len);
QR770_EXTERN_C DWORD DifmLoadValues(DIFM_HANDLE handle, DWORD id, DWORD index, void *dst, DWORD len);

/* Value queries: "all" (dst may be null: count only), "first", "list". */
QR770_EXTERN_C DWORD DifmGetBinNamesInf(DIFM_HANDLE h, void *dst);
/* Queries with a destination take no capacity, so the caller alone is responsible for its size.
   Calling first with a null dst gives the count from which to allocate. */
QR770_EXTERN_C DWORD DifmGetBinsInf(DIFM_HANDLE h, void *dst);
/* Without a destination the return value is the answer itself, so the signature offers no separate
   way to report a failure. */
QR770_EXTERN_C DWORD DifmGetCollateInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetColorDeviceInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetCopiesInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetDuplexInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetEnumResolutionsInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetFileDependenciesInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetManufacturerInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetMaxExtentInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetMediaReadyInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetMinExtentInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetNupInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetOrientationInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetTrueTypeInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetStapleInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetPrintRateUnitInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetPrintRateInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetPrintRatePPMInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetPersonalityInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetPrinterMemInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetColorMophingInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetColorMophingMcc3Inf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetTargetTypeInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetGammaMcc3Inf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetCurveMcc3Inf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetMatchingMcc3Inf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetGammaInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetResolutionInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetDeviceCapsMaxExtentInf(DIFM_HANDLE h);
QR770_EXTERN_C DWORD DifmGetDeviceCapsMinExtentInf(DIFM_HANDLE h);

/* Paper and media tables. dst of DifmGetPaperInfo holds PAPER_INFO records. */
QR770_EXTERN_C DWORD DifmGetPaperCnt(DIFM_HANDLE h);
/* There is no capacity parameter. The fuzzer provides one PAPER_INFO for each paper counted by
   DifmGetPaperCnt, plus one, and uses that for the name, id and size queries too. */
QR770_EXTERN_C DWORD DifmGetPaperInfo(DIFM_HANDLE h, void *dst, WORD paperId);
QR770_EXTERN_C DWORD DifmGetPaperNamesInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetPapersInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetPaperSizeInf(DIFM_HANDLE h, void *dst);
QR770_EXTERN_C DWORD DifmGetPaperIndex(DIFM_HANDLE h, WORD paperId);
QR770_EXTERN_C DWORD DifmGetMediaDataCnt(DIFM_HANDLE h);
/* The destination needs 180 bytes, the size of a media record in the file, for each record counted
   by DifmGetMediaDataCnt. */
QR770_EXTERN_C DWORD DifmGetMediaData(DIFM_HANDLE h, void *dst);

/* Texts, message boxes and status messages (lengths in bytes). */
QR770_EXTERN_C DWORD DifmGetRealDataStr(DIFM_HANDLE h, DWORD id, LPWSTR buffer, DWORD *length);
/* The lengths are passed by pointer so that a first call with null buffers can report them and a
   second can fill the buffers. They count bytes, not characters: a caption of 7 characters takes
   14. */
QR770_EXTERN_C DWORD DifmGetRealDataMsg(DIFM_HANDLE h, DWORD id, LPWSTR text, DWORD *textLength,
                                        LPWSTR caption, DWORD *captionLength, WORD *style);
/* This follows the same two-step pattern, but has two WORD results where DifmGetRealDataMsg has
   one. */
QR770_EXTERN_C DWORD DifmGetRealDataSM(DIFM_HANDLE h, DWORD id, LPWSTR text, DWORD *textLength,
                                       LPWSTR topic, DWORD *topicLength, WORD *displayClass, WORD *icon);

/* Printer command builders: (handle, capacity, destination, length, ...).
 * 1 on success with *length the command's size; 0 on failure. */
QR770_EXTERN_C DWORD DifmGetEsc_K(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length);
QR770_EXTERN_C DWORD DifmGetEsc_b(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD flag);
/* The settings are untyped here, so the compiler does not check what is passed; the fuzzer passes
   a JOB_SETTINGS. */
QR770_EXTERN_C DWORD DifmGetEsc_p(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, const void *settings, DWORD mode);
/* The count is a WORD, so a larger argument loses its high bits: 65537 arrives as 1. */
QR770_EXTERN_C DWORD DifmGetEsc_n(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, WORD count);
QR770_EXTERN_C DWORD DifmGetEsc_u(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD byteCount, DWORD type);
QR770_EXTERN_C DWORD DifmGetEsc_f(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD dataLength);
/* The name differs from the previous builder only in the case of its last letter and the
   parameters are identical, so the compiler cannot notice a mix-up. The same holds for
   DifmGetEsc_E and DifmGetEsc_e. */
QR770_EXTERN_C DWORD DifmGetEsc_F(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD dataLength);
QR770_EXTERN_C DWORD DifmGetEsc_E(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, WORD count);
QR770_EXTERN_C DWORD DifmGetEsc_e(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, WORD count);
QR770_EXTERN_C DWORD DifmGetEsc_s(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, WORD value, DWORD kind);
QR770_EXTERN_C DWORD DifmGetEsc_c(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD selector);
QR770_EXTERN_C DWORD DifmGetEsc_z(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD selector);
/* The parameters are not const, so the signature does not promise that the record is unchanged
   after the call. */
QR770_EXTERN_C DWORD DifmGetEsc_m(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, SETTING_PARAMS *params);
