/* Exports of the command library QR770GD and its command transform context:
 * opened on the graphics driver's PDEV (rendering a document, codes 1..4) or
 * on a job settings record (one utility or setting job, codes 10..60), driven
 * by ExecCommandTransform and released by a close call. The interface driver
 * may set dwCallerParam between opening a context and running code 20, which
 * is why the context's layout is public. */
#pragma once
#include "win/types.h"
#include "QR770DI.h"
#include "QR770CC.h"
#include "job_settings.h"
#include "pdev.h"

#define GD_DOT_COUNT_RECORD_SIZE 10248u /* 5124 16-bit column counters */
#define GD_HEAD_WIDTH_DOTS 5124u
#define GD_PLANE_SLOTS 6u

struct COMMAND_CONTEXT;
typedef DWORD (*GD_HANDLER)(struct COMMAND_CONTEXT *context, ULONG_PTR param);
/* LoadOneString2 of the interface driver, bound at run time. */
typedef DWORD (*GD_PFN_LoadOneString2)(DIFM_HANDLE hDifm, WORD wId, LPWSTR pBuffer, DWORD cbBuffer);

typedef struct COMMAND_CONTEXT {
  GD_HANDLER pfnStartJob; /* code 1 */
  GD_HANDLER pfnStartPage; /* code 2 */
  GD_HANDLER pfnBand;      /* code 3 */
  GD_HANDLER pfnEndJob;    /* code 4 */
  HANDLE hPrinter;
  DWORD bRasterSkip;   /* white bands become feed */
  DWORD bBlockSkip;    /* blank plane blocks become one skip command */
  DWORD nBlankBlocks;  /* skipped blocks waiting for their skip command */
  DWORD nFeedLines;    /* lines waiting for their feed command */
  DWORD dwMcc4DevFlag; /* "APGD_DWMCC4DEVFLAG" */
  BYTE *pBandMemory;   /* one allocation holding the buffers below */
  DWORD dwLineBufferSize;
  BYTE *pLineBuffer;
  DWORD dwAllPlanesSize;
  DWORD dwPlaneSize;
  BYTE *pPlanes[GD_PLANE_SLOTS];
  DWORD bCompress; /* raster data packed; 1 from open */
  DWORD dwPackBufferSize;
  BYTE *pPackBuffer;
  DWORD *pColumnDots; /* per column and plane */
  DWORD nPeakBlocks;
  DWORD dwPeakBlockWidth;
  DWORD *pPeakMaxima; /* per block and plane */
  DWORD *pFormColumnDots;
  DWORD *pFormPeakMaxima;
  DWORD RasterGeometry[12]; /* start columns (6), counted columns, line width, packed line bytes, mono write position */
  DIFM_HANDLE hDevInfo;
  MCC4_CONTEXT *hMcc4;
  MCC4_PARAM Mcc4Param;
  APPDEV *pPdev;          /* null in settings mode */
  JOB_SETTINGS *pSettings; /* the record the commands are built from */
  DWORD dwBandLineCounter;
  BYTE *pDotCountRecord; /* GD_DOT_COUNT_RECORD_SIZE bytes */
  BYTE *pFormMaskLine;
  DWORD dwFormLineCounter;
  DWORD bFormMatch;
  DWORD dwFormPlaneMapping;
  BYTE *pFormRecords[GD_PLANE_SLOTS];
  DWORD bFormRecordsOwned;
  DWORD dwCallerParam; /* set by the interface driver before code 20 */
  /* This implementation's own tail. */
  HMODULE hInterfaceModule;                  /* QR770UI, bound once per context */
  GD_PFN_LoadOneString2 pfnLoadOneString2;
  DWORD bInterfaceBound;
  DWORD dwLastJobId; /* spooler job id of the last utility or setting job started */
} COMMAND_CONTEXT;

/* Ordinals 2..5. */
QR770_EXTERN_C COMMAND_CONTEXT *OpenCommandTransform(void *source, HANDLE hPrinter);
QR770_EXTERN_C DWORD ExecCommandTransform(COMMAND_CONTEXT *context, DWORD code, ULONG_PTR param);
QR770_EXTERN_C DWORD CloseCommandTransform(COMMAND_CONTEXT *context);
QR770_EXTERN_C DWORD CloseCommandTransformPDEV(COMMAND_CONTEXT *context, APPDEV *pdev);
