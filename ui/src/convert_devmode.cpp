// Conversion of job settings records for the spooler: the driver defaults,
// or an incoming record stored as the printer's default settings. At most
// 1384 bytes are ever reported or copied.
#include "QR770UI.h"
#include "job_settings_ops.h"
#include "scoped.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The caller's output must hold `bytes`; its size comes in *pcbNeeded. A
// smaller output is refused with the size needed, never written past.
bool output_too_small(LONG *pcbNeeded, size_t bytes) {
  if (!pcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
  }
  if (*pcbNeeded >= 0 && static_cast<size_t>(*pcbNeeded) >= bytes) return false;
  *pcbNeeded = JOB_SETTINGS_SIZE;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return true;
}

BOOL convert(LPWSTR printerName, const DEVMODEW *in, DEVMODEW *out, LONG *pcbNeeded) {
  if (!in) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ui::Printer printer;
  if (!printer.open(printerName, PRINTER_ALL_ACCESS)) return TRUE;
  DWORD needed = 0;
  GetPrinterW(printer.get(), 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return FALSE;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer.get(), 2, buffer.data(), needed, &needed)) return FALSE;
  auto *info = reinterpret_cast<PRINTER_INFO_2W *>(buffer.data());
  if (!info->pDevMode) return FALSE;

  size_t bytes = size_t{in->dmSize} + in->dmDriverExtra;
  if (bytes > JOB_SETTINGS_SIZE) bytes = JOB_SETTINGS_SIZE;
  if (output_too_small(pcbNeeded, bytes)) return FALSE;
  // The stored record is rebuilt in a buffer of full size: the incoming bytes
  // over what was stored (as far as it went).
  JOB_SETTINGS stored{};
  jobsettings::GetPrinterJobSettings(printer.get(), 2, &stored);
  std::memcpy(&stored, in, bytes);
  std::memmove(out, in, bytes);
  info->pDevMode = &stored.dm;
  SetPrinterW(printer.get(), 2, buffer.data(), 0);
  if (pcbNeeded) *pcbNeeded = static_cast<LONG>(bytes);
  return TRUE;
}

} // namespace

QR770_EXPORT BOOL DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW *pdmIn, DEVMODEW *pdmOut, LONG *pcbNeeded,
                                    DWORD fMode) {
  if (!pdmOut) {
    if (pcbNeeded) *pcbNeeded = JOB_SETTINGS_SIZE;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  try {
    switch (fMode) {
    case CDM_CONVERT: return convert(pPrinterName, pdmIn, pdmOut, pcbNeeded);
    case CDM_DRIVER_DEFAULT: {
      if (output_too_small(pcbNeeded, JOB_SETTINGS_SIZE)) return FALSE;
      JOB_SETTINGS defaults{};
      jobsettings::LoadDefaultJobSettings(&defaults);
      std::memcpy(pdmOut, &defaults, sizeof defaults);
      if (pcbNeeded) *pcbNeeded = JOB_SETTINGS_SIZE;
      return TRUE;
    }
    default: return TRUE;
    }
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
}
