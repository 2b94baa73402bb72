/* The graphics driver's PDEV (APPDEV): the per-device record that the graphics
 * driver allocates and that the command library reads and writes directly
 * while it renders a document. Both deliverables are built from this one
 * definition, so its layout is fixed here with every offset asserted. */
#pragma once
#include "job_settings.h"

/* The command library recognises a PDEV by its first 7 WCHARs, "APPDEV" and
 * the terminator. */
#define APPDEV_TAG u"APPDEV"
#define APPDEV_TAG_CHARS 7u

/* dwFlags */
#define APPDEV_DOC_STARTED 0x1u
#define APPDEV_PAGE_STARTED 0x2u
#define APPDEV_BANDING_STARTED 0x4u
#define APPDEV_BAND_SENT 0x8u
#define APPDEV_DOC_ENDED 0x10u

#define APPDEV_JOB_HEADER_SIZE 4096u

/* One page of a loaded form file: its page id (bytes 32..33 of its page set-up
 * command), the command in the loaded file, a copy of its 40 payload bytes,
 * and the colour order of the first block announcement after it ("K",
 * "CMYK" or "CMYKcm", zero-padded). */
typedef struct FORM_PAGE {
  WORD wPageId;
  BYTE reserved2[6];
  const BYTE *pPageSetup;
  BYTE PageSetup[40];
  char szColourOrder[8];
} FORM_PAGE;

/* The colour library's entry points as the command library binds them. */
struct MCC4_CONTEXT;
struct MCC4_PARAM;
typedef int (*APPDEV_PFN_MCC4Close)(struct MCC4_CONTEXT *);
typedef int (*APPDEV_PFN_MCC4Execution)(struct MCC4_CONTEXT *, BYTE *, BYTE *);
typedef struct MCC4_CONTEXT *(*APPDEV_PFN_MCC4Init)(struct MCC4_PARAM *);
typedef struct MCC4_CONTEXT *(*APPDEV_PFN_MCC4Reset)(struct MCC4_CONTEXT *, struct MCC4_PARAM *);

typedef struct APPDEV {
  WCHAR szTag[8];              /* "APPDEV" */
  DWORD dwFlags;               /* APPDEV_DOC_STARTED ... */
  BYTE *pBandBuffer;
  DWORD dwBandBufferSize;      /* band height x stride; also cleared after each band */
  HANDLE hdev;                 /* engine device, from DrvCompletePDEV */
  HANDLE hsurf;                /* the band surface */
  void *pvBits;                /* the band surface's bits */
  HANDLE hPrinter;
  DWORD dwOrientation;
  DWORD bFlipBrush;
  DWORD dwBandCount;
  DWORD dwBandIndex;           /* 0 while the first band renders, then 1-based */
  INT nBandWidth;
  INT nBandHeight;
  INT nBandStride;
  INT nPageExtent;             /* page length in pixels along the band direction */
  DWORD dwReserved;
  void *pCommandContext;       /* the command library's context of the document */
  PAPER_INFO PaperInfo;
  JOB_SETTINGS Settings;
  DWORD dwPassThroughLength;
  BYTE *pPassThrough;
  DWORD bStretchHalftone;
  HANDLE hPalette;
  DWORD dwJobPageCount;        /* page-end counters */
  DWORD dwIntervalPageCount;
  HANDLE hFormFile;            /* form state */
  BYTE *pFormData;
  DWORD dwFormDataSize;
  WORD wFormPageCount;
  FORM_PAGE *pFormPages;
  WORD wLastFormPage;
  WORD wCurrentFormPage;
  BYTE JobHeader[APPDEV_JOB_HEADER_SIZE]; /* header held back in form modes */
  DWORD dwJobHeaderLength;
  APPDEV_PFN_MCC4Close pfnMCC4Close; /* colour library binding */
  APPDEV_PFN_MCC4Execution pfnMCC4Execution;
  APPDEV_PFN_MCC4Init pfnMCC4Init;
  APPDEV_PFN_MCC4Reset pfnMCC4Reset;
  HMODULE hMcc4Module;
  DWORD dwJobId;
} APPDEV;

#ifdef __cplusplus
#define QR770_PDEV_OFFSET(f, o) static_assert(offsetof(APPDEV, f) == (o), "APPDEV." #f " at " #o)
static_assert(sizeof(FORM_PAGE) == 64);
static_assert(offsetof(FORM_PAGE, pPageSetup) == 8);
static_assert(offsetof(FORM_PAGE, PageSetup) == 16);
static_assert(offsetof(FORM_PAGE, szColourOrder) == 56);
QR770_PDEV_OFFSET(szTag, 0);
QR770_PDEV_OFFSET(dwFlags, 16);
QR770_PDEV_OFFSET(pBandBuffer, 24);
QR770_PDEV_OFFSET(dwBandBufferSize, 32);
QR770_PDEV_OFFSET(hdev, 40);
QR770_PDEV_OFFSET(hsurf, 48);
QR770_PDEV_OFFSET(pvBits, 56);
QR770_PDEV_OFFSET(hPrinter, 64);
QR770_PDEV_OFFSET(dwOrientation, 72);
QR770_PDEV_OFFSET(bFlipBrush, 76);
QR770_PDEV_OFFSET(dwBandCount, 80);
QR770_PDEV_OFFSET(dwBandIndex, 84);
QR770_PDEV_OFFSET(nBandWidth, 88);
QR770_PDEV_OFFSET(nBandHeight, 92);
QR770_PDEV_OFFSET(nBandStride, 96);
QR770_PDEV_OFFSET(nPageExtent, 100);
QR770_PDEV_OFFSET(dwReserved, 104);
QR770_PDEV_OFFSET(pCommandContext, 112);
QR770_PDEV_OFFSET(PaperInfo, 120);
QR770_PDEV_OFFSET(Settings, 344);
QR770_PDEV_OFFSET(dwPassThroughLength, 1728);
QR770_PDEV_OFFSET(pPassThrough, 1736);
QR770_PDEV_OFFSET(bStretchHalftone, 1744);
QR770_PDEV_OFFSET(hPalette, 1752);
QR770_PDEV_OFFSET(dwJobPageCount, 1760);
QR770_PDEV_OFFSET(dwIntervalPageCount, 1764);
QR770_PDEV_OFFSET(hFormFile, 1768);
QR770_PDEV_OFFSET(pFormData, 1776);
QR770_PDEV_OFFSET(dwFormDataSize, 1784);
QR770_PDEV_OFFSET(wFormPageCount, 1788);
QR770_PDEV_OFFSET(pFormPages, 1792);
QR770_PDEV_OFFSET(wLastFormPage, 1800);
QR770_PDEV_OFFSET(wCurrentFormPage, 1802);
QR770_PDEV_OFFSET(JobHeader, 1804);
QR770_PDEV_OFFSET(dwJobHeaderLength, 5900);
QR770_PDEV_OFFSET(pfnMCC4Close, 5904);
QR770_PDEV_OFFSET(pfnMCC4Execution, 5912);
QR770_PDEV_OFFSET(pfnMCC4Init, 5920);
QR770_PDEV_OFFSET(pfnMCC4Reset, 5928);
QR770_PDEV_OFFSET(hMcc4Module, 5936);
QR770_PDEV_OFFSET(dwJobId, 5944);
static_assert(sizeof(APPDEV) == 5952);
#undef QR770_PDEV_OFFSET
#endif
