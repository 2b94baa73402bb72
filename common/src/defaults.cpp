// The driver's default job settings: the device file's default paper and
// resolution, the fixed public members and the private part's defaults.
#include "device_file.h"
#include "job_settings_ops.h"

#include "win/spool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace jobsettings {
namespace {

// Puts together the default job settings from the device file (default paper, resolution pair,
// collate setting, preset name), the stored paper count of the printer named after the model, and
// fixed values. The record is built in a local copy and handed over in one assignment at the end,
// so an early return leaves the caller's record as it was. Without a device file or a default
// paper there is no result, and callers that need to notice this have to look at the record.
constexpr DWORD kDefaultPaperRecord = 2030;
constexpr DWORD kResolutionRecord = 1006;
constexpr DWORD kPresetNameString = 4725;
constexpr size_t kPresetNameBytes = sizeof(JOB_SETTINGS{}.szPresetName);

// The paper with the given id; false without a paper table. The query may
// write the whole table for id 0, so the destination holds every record.
bool default_paper(DIFM_HANDLE device, WORD id, PAPER_INFO *out) {
  // At least one element is allocated, so buffer[0] exists even when the paper count is 0.
  DWORD count = DifmGetPaperCnt(device);
  std::vector<PAPER_INFO> buffer(std::max<DWORD>(count, 1));
  if (DifmGetPaperInfo(device, buffer.data(), id) == 0) return false;
  *out = buffer[0];
  return true;
}

// Clears the whole destination first, then copies up to the terminator, the end of the source or
// capacity - 1, so the result is terminated: with room for 32 WCHARs at most 31 are copied.
void copy_text(WCHAR *dst, size_t capacity, const WCHAR *src, size_t srcCapacity) {
  std::memset(dst, 0, capacity * sizeof(WCHAR));
  for (size_t i = 0; i + 1 < capacity && i < srcCapacity && src[i]; ++i) dst[i] = src[i];
}

void load_preset_name(DIFM_HANDLE device, JOB_SETTINGS *r) {
  DWORD length = 0;
  // The first call passes no buffer and only asks for the length, which is used as a byte count
  // from here on. When either call fails the name stays empty, and the defaults are still
  // completed.
  if (!DifmGetRealDataStr(device, kPresetNameString, nullptr, &length) || length == 0) return;
  std::vector<BYTE> text(size_t{length} + 2);
  if (!DifmGetRealDataStr(device, kPresetNameString, reinterpret_cast<LPWSTR>(text.data()), &length)) return;
  // Cut to the 128 bytes of szPresetName, so a longer text cannot run into dwPresetIndex behind
  // it.
  std::memcpy(r->szPresetName, text.data(), std::min<size_t>(length, kPresetNameBytes));
}

DWORD model_printer_paper_count() {
  HANDLE printer = nullptr;
  // A printer that cannot be opened counts as having no stored papers; this does not stop the
  // defaults.
  if (!OpenPrinterW(kModelName, &printer, nullptr)) return 0;
  DWORD count = CountStoredPapers(printer);
  ClosePrinter(printer);
  return count;
}

} // namespace

void LoadDefaultJobSettings(JOB_SETTINGS *record) {
  if (!record) return;
  try {
    DeviceFile device;
    if (!device) return;
    // Stays 0 if the load writes nothing; default_paper then asks for id 0 and takes the first
    // record it gets.
    DWORD paperId = 0;
    DifmLoadRegData(device.get(), kDefaultPaperRecord, &paperId, sizeof paperId);
    PAPER_INFO paper{};
    if (!default_paper(device.get(), static_cast<WORD>(paperId), &paper)) return;
    INT resolution[2] = {};
    DifmLoadRegData(device.get(), kResolutionRecord, resolution, sizeof resolution);

    // Zeroed as a whole, so members not named below, the reserved bytes among them, are 0 in the
    // stored record.
    JOB_SETTINGS r{};
    DEVMODEW &dm = r.dm;
    copy_text(dm.dmDeviceName, CCHDEVICENAME, kModelName, std::size(kModelName));
    dm.dmSpecVersion = 0x0401;
    dm.dmDriverVersion = 0x0500;
    dm.dmSize = JOB_SETTINGS_PUBLIC_SIZE;
    dm.dmDriverExtra = JOB_SETTINGS_DRIVER_EXTRA;
    dm.dmFields = JOB_SETTINGS_FIELDS;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    // Taken from the paper found rather than from paperId, which matters when the query was made
    // with id 0.
    dm.dmPaperSize = static_cast<SHORT>(paper.dwPaperId);
    DWORD length = paper.dwPaperLength, width = paper.dwPaperWidth;
    // For kind 8 the public size covers gap and offsets: a 500 x 300 paper with offsets 20 and 30
    // and gap 25 gives width 550 and length 325. PaperInfo keeps the bare 500 x 300.
    if (paper.dwPaperKind == 8) {
      length += paper.dwGap;
      width += paper.dwLeftOffset + paper.dwRightOffset;
    }
    dm.dmPaperLength = static_cast<SHORT>(length);
    dm.dmPaperWidth = static_cast<SHORT>(width);
    dm.dmScale = 100;
    dm.dmCopies = 1;
    dm.dmDefaultSource = DMBIN_AUTO;
    dm.dmPrintQuality = static_cast<SHORT>(resolution[0]);
    dm.dmColor = DMCOLOR_COLOR;
    dm.dmDuplex = 1;
    dm.dmYResolution = static_cast<SHORT>(resolution[1]);
    dm.dmTTOption = 1;
    dm.dmCollate = static_cast<SHORT>(DifmGetCollateInf(device.get()));
    copy_text(dm.dmFormName, CCHFORMNAME, paper.szPaperName, std::size(paper.szPaperName));
    dm.dmPelsWidth = 649;
    dm.dmPelsHeight = 1074;
    dm.dmICMMethod = 1;
    dm.dmICMIntent = 2;
    dm.dmMediaType = 1;
    dm.dmDitherType = 2;

    // Copies six WCHARs including the terminator; the other two are already 0.
    std::memcpy(r.szSignature, kSignature, sizeof kSignature);
    r.nPageParam = 15;
    r.PaperInfo = paper;
    r.dwUserPaperCount = model_printer_paper_count();
    r.dwReserved484 = 1;
    r.color = DefaultColorBlock();
    load_preset_name(device.get(), &r);
    r.dwPresetIndex = 1;
    r.dwPagesPerSheet = 1;
    r.dwPageEndCountA = 1;
    r.dwPageEndCountB = 1;
    r.dwPageEndFlags = 3;
    // Bit 31 is clear, so the overlay is off although mode 2 is preset.
    r.nFormMode = 2;
    r.dwFormSubMode = 2;
    *record = r;
  } catch (const std::bad_alloc &) {
    // out of memory: the record is left as it was
  }
}

} // namespace jobsettings
