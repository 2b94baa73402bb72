/* The print spooler's calls as this package uses them: printers, printer
 * data, driver information, ports, documents and jobs. Implemented over the
 * SQLite store of platform/spool. */
#pragma once
#include "win/types.h"

typedef struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  DEVMODEW *pDevMode;
  DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

typedef struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  DEVMODEW *pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W;

/* The ANSI form (UTF-8 here) of the level-2 information. */
typedef struct PRINTER_INFO_2A {
  LPSTR pServerName;
  LPSTR pPrinterName;
  LPSTR pShareName;
  LPSTR pPortName;
  LPSTR pDriverName;
  LPSTR pComment;
  LPSTR pLocation;
  DEVMODEW *pDevMode;
  LPSTR pSepFile;
  LPSTR pPrintProcessor;
  LPSTR pDatatype;
  LPSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2A;

typedef struct PRINTER_INFO_9W {
  DEVMODEW *pDevMode;
} PRINTER_INFO_9W;

typedef struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
} DRIVER_INFO_3W;

typedef struct PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
} PORT_INFO_2W;

/* PRINTER_INFO_2 Attributes bits. */
#define PRINTER_ATTRIBUTE_SHARED 0x00000008u
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u

/* Spooler error: WritePrinter, pages or EndDocPrinter without StartDocPrinterW. */
#define ERROR_SPL_NO_STARTDOC 3004u

#define PORT_TYPE_WRITE 0x1u
#define PORT_TYPE_READ 0x2u

typedef struct DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
} DOC_INFO_1W;

typedef struct JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  DEVMODEW *pDevMode;
  LPWSTR pStatus;
  PVOID pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
} JOB_INFO_2W;

/* Job status bits. */
#define JOB_STATUS_PAUSED 0x00000001u
#define JOB_STATUS_ERROR 0x00000002u
#define JOB_STATUS_DELETING 0x00000004u
#define JOB_STATUS_SPOOLING 0x00000008u
#define JOB_STATUS_PRINTING 0x00000010u
#define JOB_STATUS_OFFLINE 0x00000020u
#define JOB_STATUS_PRINTED 0x00000080u
#define JOB_STATUS_DELETED 0x00000100u
#define JOB_STATUS_COMPLETE 0x00001000u

/* SetJobW commands. */
#define JOB_CONTROL_PAUSE 1u
#define JOB_CONTROL_RESUME 2u
#define JOB_CONTROL_CANCEL 3u
#define JOB_CONTROL_RESTART 4u
#define JOB_CONTROL_DELETE 5u

QR770_EXTERN_C BOOL OpenPrinterW(LPCWSTR pPrinterName, HANDLE *phPrinter, const PRINTER_DEFAULTSW *pDefault);
QR770_EXTERN_C BOOL ClosePrinter(HANDLE hPrinter);
QR770_EXTERN_C BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
QR770_EXTERN_C BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
QR770_EXTERN_C BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
QR770_EXTERN_C DWORD GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
QR770_EXTERN_C DWORD SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE *pData, DWORD cbData);
QR770_EXTERN_C DWORD DeletePrinterDataW(HANDLE hPrinter, LPCWSTR pValueName);
/* Value dwIndex (0, 1, ... in the order first written): its name, type and
 * data. ERROR_NO_MORE_ITEMS past the last; ERROR_MORE_DATA when either
 * buffer is too small (*pcbValueName, *pcbData give the sizes needed). */
QR770_EXTERN_C DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                      LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData,
                                      LPDWORD pcbData);
QR770_EXTERN_C BOOL GetPrinterDriverW(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded);
QR770_EXTERN_C BOOL EnumPortsW(LPCWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);

QR770_EXTERN_C DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, const DOC_INFO_1W *pDocInfo);
QR770_EXTERN_C BOOL StartPagePrinter(HANDLE hPrinter);
QR770_EXTERN_C BOOL EndPagePrinter(HANDLE hPrinter);
QR770_EXTERN_C BOOL WritePrinter(HANDLE hPrinter, LPCVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
QR770_EXTERN_C BOOL EndDocPrinter(HANDLE hPrinter);
QR770_EXTERN_C BOOL AbortPrinter(HANDLE hPrinter);
QR770_EXTERN_C BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
QR770_EXTERN_C BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);

/* Store administration used by the installer and the command line; not part
 * of the driver contract. Names are UTF-16; results as the calls above. */
typedef struct QR770_PRINTER_SETUP {
  LPCWSTR pPrinterName;
  LPCWSTR pPortName;     /* "FILE:", a path, a device file, socket://host:port */
  LPCWSTR pDriverName;
  LPCWSTR pDriverDir;    /* where the deliverables are; null: QrDriverDirectory() */
  LPCWSTR pShareName;    /* may be null */
  LPCWSTR pServerName;   /* may be null: a local printer */
} QR770_PRINTER_SETUP;
QR770_EXTERN_C BOOL QrAddPrinter(const QR770_PRINTER_SETUP *setup);
QR770_EXTERN_C BOOL QrDeletePrinter(LPCWSTR pPrinterName);
/* Fills names (NUL-separated, double NUL at the end) of all printers.
 * cchBuf too small: *pcchNeeded set, ERROR_INSUFFICIENT_BUFFER. */
QR770_EXTERN_C BOOL QrEnumPrinterNames(LPWSTR pBuf, DWORD cchBuf, LPDWORD pcchNeeded);
/* QrDeletePrinter and QrAddPrinterAdministrator need the caller to be one of
 * the printer's administrators (the uid that added it, root, or a uid added
 * here); others get ERROR_ACCESS_DENIED. */
QR770_EXTERN_C BOOL QrAddPrinterAdministrator(LPCWSTR pPrinterName, DWORD uid);
/* Registers a port for EnumPortsW ("FILE:", an absolute path, /dev/...,
 * socket://host:port; anything else: ERROR_UNKNOWN_PORT). pDescription may be null. */
QR770_EXTERN_C BOOL QrAddPort(LPCWSTR pPortName, LPCWSTR pDescription);

/* Adds lDelta to the REG_DWORD printer data value (a missing value counts as
 * 0) in one transaction, so concurrent callers lose no update. Needs
 * administer access, like SetPrinterDataW. *pdwResult (may be null) receives
 * the new value. Returns the error code; ERROR_INVALID_DATA when the value is
 * not a 4-byte REG_DWORD. */
QR770_EXTERN_C DWORD QrAddPrinterDataDword(HANDLE hPrinter, LPCWSTR pValueName, LONG lDelta, LPDWORD pdwResult);

/* A printer's jobs for the command line, oldest first, packed like the
 * spooler's other results (two-call sizing, ERROR_INSUFFICIENT_BUFFER). */
typedef struct QR770_JOB_ENTRY {
  DWORD JobId;
  DWORD Status;       /* JOB_STATUS_ bits: PRINTED|COMPLETE sent, ERROR failed, DELETED cancelled */
  DWORD Size;         /* bytes written */
  DWORD TotalPages;
  LONGLONG Submitted; /* Unix time, seconds */
  LPWSTR pDocument;
  LPWSTR pDatatype;
  LPWSTR pUserName;
  LPWSTR pOutput;     /* where the bytes went: the file written, or the port; null if not sent */
  LPWSTR pResult;     /* "printed", "cancelled", or why the port failed; null while pending */
} QR770_JOB_ENTRY;
QR770_EXTERN_C BOOL QrEnumJobs(LPCWSTR pPrinterName, LPBYTE pJobs, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);

/* The calling thread's message (UTF-8) for the last spooler failure, naming
 * the cause (store locked, damaged, missing; port failure; ...). Valid until
 * the thread's next spooler call. */
QR770_EXTERN_C const char *QrSpoolLastErrorText(void);
/* The store root: QR770_ROOT, else $XDG_DATA_HOME/qr770, else
 * ~/.local/share/qr770. It holds spool.db, spool/ (jobs being written, and
 * the bytes of failed jobs) and output/ (what FILE: jobs print, as
 * PRINTER-JOBID.prn). Valid until the thread's next call. A call waits up to
 * QR770_BUSY_TIMEOUT_MS (default 10000) for another process's write to end,
 * then fails with ERROR_BUSY. */
QR770_EXTERN_C const char *QrSpoolRoot(void);
/* For tests: the spooler calls of this process act as Unix uid `uid` for
 * administrator checks and per-user records (negative: the real effective
 * uid again). It grants nothing the caller could not do to the store file. */
QR770_EXTERN_C void QrSpoolSetUidForTesting(LONGLONG uid);
