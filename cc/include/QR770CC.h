/* Exports of the colour correction library QR770CC: the parameter record the
 * caller owns, the records it points to, and the five entry points (context
 * lifetime, per-line conversion and halftoning, colour preview). */
#pragma once
#include "win/types.h"

/* Colour block of the job settings record, byte for byte (96 bytes). */
#include "job_settings.h"

/* Replacement colour entry (8 bytes), the unit of printer data "APGD_RECEIPTCOL".
 * Active when both bits 0x01 and 0x10 of byFlags are set. */
typedef struct RECEIPTCOL_ENTRY {
  BYTE byFlags;
  BYTE bySrc[3]; /* R, G, B */
  BYTE byDst[3]; /* R, G, B */
  BYTE byId;
} RECEIPTCOL_ENTRY;

#define RECEIPTCOL_ACTIVE 0x11u

/* User profile block (536 bytes). */
typedef struct MCC4_PROFILE_INFO {
  INT nSize;        /* must be 536 */
  INT nResolution;  /* print resolution, 600 or 1200 dots per inch */
  WCHAR szPath[264]; /* NUL-terminated, at most 260 characters are read */
} MCC4_PROFILE_INFO;

/* Input pixel formats (dwInFormat). */
#define MCC4_IN_INTERLEAVED 0x00000001u
#define MCC4_IN_PLANAR 0x00000002u
#define MCC4_IN_INK 0x40000000u
#define MCC4_IN_3BYTE 0x80000000u

/* Device flags (dwDevFlag). */
#define MCC4_DEV_TRC_IDENTITY 0x00000001u
#define MCC4_DEV_UCABG_123 0x00000010u
#define MCC4_DEV_NO_UCR 0x00000020u
#define MCC4_DEV_NO_LUT 0x00000040u
#define MCC4_DEV_TEST_PATTERN 0x00000100u
#define MCC4_DEV_KEEP_DUTY 0x00000400u
#define MCC4_DEV_KEEP_DUTY_MIX 0x00000800u
#define MCC4_DEV_SIMPLE_BLACK 0x00002000u
#define MCC4_DEV_NO_HALFTONE 0x00004000u
#define MCC4_DEV_DUMP_RGB 0x00008000u
#define MCC4_DEV_LOG_INPUT 0x00010000u
#define MCC4_DEV_LOG_TABLE 0x00020000u
#define MCC4_DEV_LOG_INK 0x00040000u

/* Parameter record: the colour block, then the run-time part. The caller owns
 * it and keeps it in place for the life of the context, which reads it again
 * on every call. */
typedef struct MCC4_PARAM {
  COLOR_BLOCK color;                /* 0 */
  BYTE byDuty[4];                   /* 96: single-ink scale, K, C, M, Y */
  DWORD dwWidth;                    /* 100 */
  DWORD dwHeight;                   /* 104: preview only */
  INT nLine;                        /* 108 */
  DWORD dwInFormat;                 /* 112 */
  INT nReplace;                     /* 116 */
  const RECEIPTCOL_ENTRY *pReplace; /* 120 */
  const MCC4_PROFILE_INFO *pProfile; /* 128 */
  DWORD dwDevFlag;                  /* 136 */
  BYTE byDutyMix[4];                /* 140: mixed-ink scale, K, C, M, Y */
  /* Filled by the command library for the printer's head shading; this
   * library does not read them. */
  const BYTE *pHeadShading;         /* 144 */
  DWORD dwHeadShadingSize;          /* 152 */
  INT nHeadShadingPos[4];           /* 156 */
} MCC4_PARAM;

typedef struct MCC4_CONTEXT MCC4_CONTEXT; /* opaque */

#ifdef __cplusplus
static_assert(sizeof(RECEIPTCOL_ENTRY) == 8);
static_assert(sizeof(MCC4_PROFILE_INFO) == 536);
static_assert(offsetof(MCC4_PROFILE_INFO, nResolution) == 4);
static_assert(offsetof(MCC4_PROFILE_INFO, szPath) == 8);
static_assert(offsetof(MCC4_PARAM, byDuty) == 96);
static_assert(offsetof(MCC4_PARAM, dwWidth) == 100);
static_assert(offsetof(MCC4_PARAM, dwHeight) == 104);
static_assert(offsetof(MCC4_PARAM, nLine) == 108);
static_assert(offsetof(MCC4_PARAM, dwInFormat) == 112);
static_assert(offsetof(MCC4_PARAM, nReplace) == 116);
static_assert(offsetof(MCC4_PARAM, pReplace) == 120);
static_assert(offsetof(MCC4_PARAM, pProfile) == 128);
static_assert(offsetof(MCC4_PARAM, dwDevFlag) == 136);
static_assert(offsetof(MCC4_PARAM, byDutyMix) == 140);
static_assert(offsetof(MCC4_PARAM, pHeadShading) == 144);
static_assert(offsetof(MCC4_PARAM, dwHeadShadingSize) == 152);
static_assert(offsetof(MCC4_PARAM, nHeadShadingPos) == 156);
static_assert(sizeof(MCC4_PARAM) == 176);
#endif

/* Context lifetime: a new context or null; 1 or 0. */
QR770_EXPORT MCC4_CONTEXT *MCC4Init(MCC4_PARAM *param);
QR770_EXPORT MCC4_CONTEXT *MCC4Reset(MCC4_CONTEXT *ctx, MCC4_PARAM *param);
QR770_EXPORT INT MCC4Close(MCC4_CONTEXT *ctx);
/* One raster line into halftoned planes (the caller clears out): 1 or 0. */
QR770_EXPORT INT MCC4Execution(MCC4_CONTEXT *ctx, BYTE *in, BYTE *out);
/* Preview of the colour settings (colour points at nDensityC of the colour
 * block) on a packed 24-bit bitmap: 1, 0, -1 .. -4. */
QR770_EXPORT INT MCC4Preview(const BYTE *src, BYTE *dst, const BYTE *colour);

typedef MCC4_CONTEXT *(*PFN_MCC4Init)(MCC4_PARAM *);
typedef MCC4_CONTEXT *(*PFN_MCC4Reset)(MCC4_CONTEXT *, MCC4_PARAM *);
typedef INT (*PFN_MCC4Close)(MCC4_CONTEXT *);
typedef INT (*PFN_MCC4Execution)(MCC4_CONTEXT *, BYTE *, BYTE *);
typedef INT (*PFN_MCC4Preview)(const BYTE *, BYTE *, const BYTE *);
