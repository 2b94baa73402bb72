// The capability queries of the spooler and applications, answered from the
// device file and from the printer's stored papers and settings.
#include "QR770UI.h"
#include "job_settings_ops.h"
#include "scoped.h"

#include <cstring>
#include <new>
#include <vector>

namespace ui {
namespace {

// Answers one capability query per call: the device file is opened, one switch picks the source of
// the answer, and the file is released before the result goes back. Answers come from the device
// file, from the printer's stored data, or from constants. For papers and the ready media, a null
// output asks only for the count; otherwise the caller must have sized the buffer from that count,
// as no length is passed in. A failed open, release or allocation gives the same value as an
// unknown capability.
constexpr DWORD kUnsupported = static_cast<DWORD>(-1);

// The stored papers are read again on each call, so the count from a first call fits the second
// only while the stored list stays the same.
DWORD papers(HANDLE printer, WORD capability, void *out) {
  std::vector<PAPER_INFO> list = jobsettings::ReadStoredPapers(printer);
  DWORD count = static_cast<DWORD>(list.size());
  if (!out) return count;
  for (DWORD i = 0; i < count; ++i) {
    const PAPER_INFO &p = list[i];
    switch (capability) {
    case DC_PAPERS: {
      // The result is a packed array of 16-bit ids, so the third paper's id goes to byte 4.
      WORD id = static_cast<WORD>(p.dwPaperId);
      std::memcpy(static_cast<BYTE *>(out) + i * sizeof id, &id, sizeof id);
      break;
    }
    case DC_PAPERSIZE: {
      LONG size[2] = {static_cast<LONG>(p.dwPaperWidth), static_cast<LONG>(p.dwPaperLength)};
      // For kind 8 the reported size takes in the margins and the gap: width 1000 with offsets 20
      // and 30, and length 500 with gap 40, give 1050 by 540.
      if (p.dwPaperKind == 8) {
        size[0] += static_cast<LONG>(p.dwLeftOffset + p.dwRightOffset);
        size[1] += static_cast<LONG>(p.dwGap);
      }
      std::memcpy(static_cast<BYTE *>(out) + i * sizeof size, size, sizeof size);
      break;
    }
    case DC_PAPERNAMES:
      std::memcpy(static_cast<WCHAR *>(out) + i * CCHPAPERNAME, p.szPaperName, CCHPAPERNAME * sizeof(WCHAR));
      break;
    }
  }
  return count;
}

// The form name of the printer's stored job settings, with its terminator.
DWORD media_ready(LPCWSTR deviceName, void *out) {
  if (!out) return 1;
  Printer printer;
  if (!printer.open(deviceName, 0)) return kUnsupported;
  DWORD needed = 0;
  GetPrinterW(printer.get(), 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return kUnsupported;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer.get(), 2, buffer.data(), needed, &needed)) return kUnsupported;
  const DEVMODEW *dm = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data())->pDevMode;
  if (!dm) return kUnsupported;
  WCHAR name[CCHFORMNAME + 1] = {};
  // A form name that fills its field may have no terminator. The loop stops at the field's end,
  // and the extra zeroed element of name ends the string.
  for (size_t i = 0; i < CCHFORMNAME && dm->dmFormName[i]; ++i) name[i] = dm->dmFormName[i];
  std::memcpy(out, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(WCHAR));
  return 1;
}

DWORD answer(HANDLE printer, LPCWSTR deviceName, WORD capability, void *out, DIFM_HANDLE d) {
  switch (capability) {
  case DC_FIELDS:
    // DM_SCALE is reported only when the value that installation stored under APUI_BSCALING is
    // nonzero.
    return JOB_SETTINGS_FIELDS | (jobsettings::ReadPrinterDword(printer, u"APUI_BSCALING") ? DM_SCALE : 0u);
  case DC_PAPERS:
  case DC_PAPERSIZE:
  case DC_PAPERNAMES: return papers(printer, capability, out);
  case DC_MINEXTENT: return DifmGetDeviceCapsMinExtentInf(d);
  case DC_MAXEXTENT: return DifmGetDeviceCapsMaxExtentInf(d);
  case DC_BINS:
    if (out) {
      WORD bin = DMBIN_AUTO;
      std::memcpy(out, &bin, sizeof bin);
    }
    return 1;
  case DC_DUPLEX: return DifmGetDuplexInf(d);
  case DC_SIZE: return JOB_SETTINGS_PUBLIC_SIZE;
  case DC_EXTRA: return JOB_SETTINGS_DRIVER_EXTRA;
  case DC_VERSION: return 0x401;
  case DC_DRIVER: return 0x500;
  case DC_BINNAMES: return DifmGetBinNamesInf(d, out);
  case DC_ENUMRESOLUTIONS: return DifmGetEnumResolutionsInf(d, out);
  case DC_FILEDEPENDENCIES:
  case DC_PERSONALITY: return 0;
  case DC_TRUETYPE: return DifmGetTrueTypeInf(d);
  case DC_ORIENTATION: return DifmGetOrientationInf(d);
  case DC_COPIES: return DifmGetCopiesInf(d);
  case DC_COLLATE: return DifmGetCollateInf(d);
  case DC_PRINTRATE: return DifmGetPrintRateInf(d);
  case DC_PRINTRATEUNIT: return DifmGetPrintRateUnitInf(d);
  case DC_PRINTRATEPPM: return DifmGetPrintRatePPMInf(d);
  case DC_PRINTERMEM: return DifmGetPrinterMemInf(d);
  case DC_MEDIAREADY: return media_ready(deviceName, out);
  case DC_STAPLE: return DifmGetStapleInf(d);
  case DC_COLORDEVICE: return DifmGetColorDeviceInf(d);
  case DC_NUP: return jobsettings::ReadPrinterDword(printer, u"APUI_DWPRINTLAYOUT") ? DifmGetNupInf(d, out) : 0;
  default: return kUnsupported;
  }
}

} // namespace
} // namespace ui

QR770_EXPORT DWORD DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD wCapability, PVOID pOutput,
                                         DEVMODEW *) {
  try {
    ui::DeviceFile device;
    if (!device) return ui::kUnsupported;
    DWORD result = ui::answer(hPrinter, pDeviceName, wCapability, pOutput, device.get());
    // Released by hand so that a failure can be seen. It replaces the computed result, even if the
    // output is already filled.
    if (!device.release()) return ui::kUnsupported;
    return result;
  } catch (const std::bad_alloc &) {
    return ui::kUnsupported;
  }
}
