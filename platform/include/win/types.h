/* Basic types, constants and records of the Windows platform as this package
 * uses them, declared for Linux x86-64: WCHAR is UTF-16 (char16_t), DWORD is
 * 32 bits, handles are pointers. Only what the package needs is here. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* Under C++ this keeps the plain C names, so a function in a loaded library can be found by its
   name through GetProcAddress, and C and C++ sources link against the same symbols. */
#define QR770_EXTERN_C extern "C"
#else
#define QR770_EXTERN_C
#endif
/* Marks a function that leaves its shared object (everything else is hidden). */
#define QR770_EXPORT QR770_EXTERN_C __attribute__((visibility("default")))

#ifdef __cplusplus
/* In C++ a u"..." literal is then usable directly as an LPCWSTR. wchar_t would not do: it is 32
   bits wide on Linux, so L"..." literals do not match this type. */
typedef char16_t WCHAR;
#else
/* Same size and alignment as the C++ choice, so records holding WCHAR arrays have one layout in
   both languages. */
typedef uint16_t WCHAR;
#endif
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
/* Fixed at 32 bits on purpose: a native long has 64 bits on Linux x86-64 and would change the size
   of any record using it. */
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t BOOL;
typedef int64_t LONGLONG;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
/* Pointer-sized, like the other _PTR and message types, so a pointer can pass through without
   losing its upper 32 bits. */
typedef intptr_t LPARAM;
typedef uintptr_t WPARAM;
typedef intptr_t LRESULT;
/* The handle types are all the same void pointer, so the compiler does not object when an HMODULE
   is passed where a printer HANDLE is expected. */
typedef void *HANDLE;
typedef void *HMODULE;
typedef void *HINSTANCE;
typedef void *HWND;
typedef void *HDC;
typedef void *PVOID;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef BYTE *LPBYTE;
typedef DWORD *LPDWORD;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef char *LPSTR;
typedef const char *LPCSTR;
/* A placeholder signature: cast the pointer to the function's real type before calling through it. */
typedef int (*FARPROC)(void);

#define TRUE 1
#define FALSE 0
/* All bits set, hence different from null; a plain null test does not catch it. */
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
/* Counts WCHARs including the terminator. Linux paths can be longer, so a buffer of this size may
   receive a truncated name from GetModuleFileNameW. */
#define MAX_PATH 260

/* Error codes (GetLastError and the registry-style results). */
#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_DATA 13u
#define ERROR_OUTOFMEMORY 14u
#define ERROR_WRITE_FAULT 29u
#define ERROR_READ_FAULT 30u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_PRINT_CANCELLED 63u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_INVALID_LEVEL 124u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_BUSY 170u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_MORE_DATA 234u
#define ERROR_NO_MORE_ITEMS 259u
#define ERROR_INVALID_PRINTER_NAME 1801u
#define ERROR_PRINTER_ALREADY_EXISTS 1802u
#define ERROR_UNKNOWN_PORT 1796u
#define ERROR_INVALID_PRINTER_COMMAND 1803u
#define ERROR_PRINTER_NOT_FOUND 3012u
#define ERROR_CANCELLED 1223u
#define ERROR_INTERNAL_ERROR 1359u
#define ERROR_DATABASE_FAILURE 4313u

/* Registry / printer-data value types. */
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

/* Generic and printer access rights. */
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define READ_CONTROL 0x00020000u
#define SERVER_ACCESS_ADMINISTER 0x00000001u
#define SERVER_ACCESS_ENUMERATE 0x00000002u
#define PRINTER_ACCESS_ADMINISTER 0x00000004u
#define PRINTER_ACCESS_USE 0x00000008u
/* Works out to 0x000F000C. It contains the administer bit (0x4), so a handle opened with it passes
   require_administer, while PRINTER_ACCESS_USE alone (0x8) does not. */
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)

/* DEVMODEW field bits. */
#define DM_ORIENTATION 0x00000001u
#define DM_PAPERSIZE 0x00000002u
#define DM_PAPERLENGTH 0x00000004u
#define DM_PAPERWIDTH 0x00000008u
#define DM_SCALE 0x00000010u
#define DM_COPIES 0x00000100u
#define DM_DEFAULTSOURCE 0x00000200u
#define DM_PRINTQUALITY 0x00000400u
#define DM_COLOR 0x00000800u
#define DM_DUPLEX 0x00001000u
#define DM_YRESOLUTION 0x00002000u
#define DM_TTOPTION 0x00004000u
#define DM_COLLATE 0x00008000u
#define DM_FORMNAME 0x00010000u
#define DM_NUP 0x00040000u
#define DM_ICMMETHOD 0x00800000u
#define DM_ICMINTENT 0x01000000u
#define DM_MEDIATYPE 0x02000000u
#define DM_DITHERTYPE 0x04000000u

#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMBIN_AUTO 7
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
/* Negative so that they cannot be mistaken for a resolution in dots per inch, which dmPrintQuality
   holds as a positive number. The member must stay signed for this. */
#define DMRES_DRAFT (-1)
#define DMRES_LOW (-2)
#define DMRES_MEDIUM (-3)
#define DMRES_HIGH (-4)
#define DMPAPER_USER 256

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

/* The public job settings record (220 bytes), printer members of the union. */
typedef struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  /* Bytes in the public part, with dmDriverExtra private driver bytes following directly after it.
     A whole record is the sum of both: 220 + 100 means 320 bytes to copy, so sizeof(DEVMODEW)
     alone would drop the driver's part. */
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  SHORT dmOrientation;
  SHORT dmPaperSize;
  SHORT dmPaperLength;
  SHORT dmPaperWidth;
  SHORT dmScale;
  SHORT dmCopies;
  SHORT dmDefaultSource;
  SHORT dmPrintQuality;
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  /* On Windows this slot is a union of the two names, so only one meaning applies at a time. */
  DWORD dmNup; /* dmDisplayFlags */
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

#ifdef __cplusplus
/* Records travel as raw bytes, so size and offsets are a binary contract. Inserting, reordering or
   resizing a member stops the build here instead of shifting later fields silently. */
static_assert(sizeof(DEVMODEW) == 220, "DEVMODEW is 220 bytes");
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64);
static_assert(offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmPaperSize) == 78);
static_assert(offsetof(DEVMODEW, dmPaperLength) == 80);
static_assert(offsetof(DEVMODEW, dmPaperWidth) == 82);
static_assert(offsetof(DEVMODEW, dmScale) == 84);
static_assert(offsetof(DEVMODEW, dmCopies) == 86);
static_assert(offsetof(DEVMODEW, dmDefaultSource) == 88);
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90);
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmDuplex) == 94);
static_assert(offsetof(DEVMODEW, dmYResolution) == 96);
static_assert(offsetof(DEVMODEW, dmTTOption) == 98);
static_assert(offsetof(DEVMODEW, dmCollate) == 100);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
/* The form name starts at 102 and takes 32 * 2 = 64 bytes, giving 166; this WORD then ends at 168,
   which is already aligned for the DWORD after it. */
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmPelsWidth) == 172);
static_assert(offsetof(DEVMODEW, dmPelsHeight) == 176);
static_assert(offsetof(DEVMODEW, dmNup) == 180);
static_assert(offsetof(DEVMODEW, dmDisplayFrequency) == 184);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmICMIntent) == 192);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196);
static_assert(offsetof(DEVMODEW, dmDitherType) == 200);
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 216);
#endif

typedef struct SYSTEMTIME {
  /* The day of the week stands between month and day, so a positional initializer must not put the
     day third. */
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME;

/* Last-error value of the calling thread. */
QR770_EXTERN_C DWORD GetLastError(void);
/* Successful calls in the module functions leave the old value in place, so GetLastError is
   meaningful only straight after a call that reported failure. */
QR770_EXTERN_C void SetLastError(DWORD code);
