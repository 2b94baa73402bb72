// Engine memory (always zero-filled, as the drivers of this package expect)
// and the driver's access to the spooler for printer data and job bytes.
#include "win/ddi.h"
#include "win/spool.h"

#include <cstdlib>

QR770_EXTERN_C PVOID EngAllocMem(ULONG, ULONG cjMemSize, ULONG) {
  if (cjMemSize == 0) return nullptr;
  void *p = std::calloc(1, cjMemSize);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

QR770_EXTERN_C void EngFreeMem(PVOID pv) { std::free(pv); }

QR770_EXTERN_C DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                       DWORD cjSize, LPDWORD pcjNeeded) {
  return GetPrinterDataW(hPrinter, pValueName, pType, pData, cjSize, pcjNeeded);
}

QR770_EXTERN_C BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}
