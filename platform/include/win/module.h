/* Loading libraries by name at run time: a ".dll" name maps to the ".so" of
 * the same name in the driver directory (or the directory given). */
#pragma once
#include "win/types.h"

#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

QR770_EXTERN_C HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
QR770_EXTERN_C BOOL FreeLibrary(HMODULE hLibModule);
QR770_EXTERN_C FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
/* hModule null: the running program. Result: characters copied, 0 on failure. */
QR770_EXTERN_C DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
QR770_EXTERN_C BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE *phModule);

/* The driver directory: QR770_DRIVER_DIR when set, else the folder of the
 * platform library itself. UTF-8, no trailing slash. */
QR770_EXTERN_C const char *QrDriverDirectory(void);
