// Validation of a job settings record before use: a foreign record is
// refused; copies, resolution, orientation and paper are repaired in place
// against the device file and the printer's stored papers, step by step in
// a fixed order. The report (optional) names the refusal or the repairs.
#include "device_file.h"
#include "job_settings_fields.h"
#include "job_settings_ops.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace jobsettings {
namespace {

constexpr DWORD kLockPortrait = 2;
constexpr DWORD kLockLandscape = 4;

bool within_one(long a, long b) { return std::labs(a - b) <= 1; }

long effective_width(const PAPER_INFO &p) {
  return p.dwPaperKind == 8 ? long(p.dwPaperWidth) + p.dwLeftOffset + p.dwRightOffset : long(p.dwPaperWidth);
}
long effective_length(const PAPER_INFO &p) {
  return p.dwPaperKind == 8 ? long(p.dwPaperLength) + p.dwGap : long(p.dwPaperLength);
}

bool any_paper_matches(const std::vector<PAPER_INFO> &papers, long width, long length) {
  for (const PAPER_INFO &p : papers)
    if (within_one(width, effective_width(p)) && within_one(length, effective_length(p))) return true;
  return false;
}

// Id 0 names no paper, whatever the stored records hold (as FindStoredPaper).
const PAPER_INFO *find_paper(const std::vector<PAPER_INFO> &papers, DWORD id) {
  if (id == 0) return nullptr;
  for (const PAPER_INFO &p : papers)
    if (p.dwPaperId == id) return &p;
  return nullptr;
}

DWORD scale_field(HANDLE printer) { return ReadPrinterDword(printer, u"APUI_BSCALING") ? DM_SCALE : 0u; }

void copy_form_name(DEVMODEW *dm, const PAPER_INFO &p) {
  std::memset(dm->dmFormName, 0, sizeof dm->dmFormName);
  for (size_t i = 0; i + 1 < CCHFORMNAME && p.szPaperName[i]; ++i) dm->dmFormName[i] = p.szPaperName[i];
}

Refusal validate(JOB_SETTINGS *r, HANDLE printer) {
  DEVMODEW &dm = r->dm;
  // 1. Only this driver's record is repaired.
  if (!IsDriverRecord(&dm)) return Refusal::ForeignRecord;

  // 2. Copies against the device maximum; the stored paper count.
  DWORD maxCopies = 0;
  {
    DeviceFile device;
    if (!device) return Refusal::NoDeviceFile;
    maxCopies = DifmGetCopiesInf(device.get());
  }
  if (dm.dmCopies > static_cast<long>(maxCopies)) dm.dmCopies = static_cast<SHORT>(maxCopies);
  if (dm.dmCopies < 1) dm.dmCopies = 1;
  DWORD storedCount = CountStoredPapers(printer);

  // 3. Colour management follows bNoLut; scaling is advertised when allowed.
  dm.dmICMMethod = r->color.bNoLut ? 2 : 1;
  DWORD scale = scale_field(printer);
  dm.dmFields |= scale;

  // 4. A record without a paper cannot be repaired.
  if (dm.dmPaperSize == 0 || !(dm.dmFields & DM_PAPERSIZE)) return Refusal::NoPaperSize;

  // 5. Paper count, preset index, page-end counts.
  r->dwUserPaperCount = storedCount;
  if (r->dwPresetIndex > kMaxPresetIndex) r->dwPresetIndex = 1;
  for (DWORD *count : {&r->dwPageEndCountA, &r->dwPageEndCountB}) {
    if (*count > maxCopies) *count = maxCopies;
    if (*count == 0) *count = 1;
  }

  // 6, 7. Resolution from the device's list.
  {
    DeviceFile device;
    std::vector<Resolution> list;
    Resolution def;
    if (!device || !ReadResolutions(device.get(), &list, &def)) return Refusal::NoResolutions;
    dm.dmPrintQuality = ChooseResolution(dm.dmPrintQuality, list, def);
    dm.dmYResolution = dm.dmPrintQuality;
  }

  // 8. A locked orientation wins.
  if (r->dwOrientationLock & kLockPortrait)
    dm.dmOrientation = DMORIENT_PORTRAIT;
  else if (r->dwOrientationLock & kLockLandscape)
    dm.dmOrientation = DMORIENT_LANDSCAPE;
  bool locked = (r->dwOrientationLock & (kLockPortrait | kLockLandscape)) != 0;

  // 9. The stored papers.
  bool ok = false;
  std::vector<PAPER_INFO> papers = ReadStoredPapers(printer, &ok);
  if (!ok || papers.empty()) return Refusal::NoStoredPapers;
  dm.dmColor = DMCOLOR_COLOR;

  // 10. The selected paper must be stored.
  DWORD paperId = static_cast<WORD>(dm.dmPaperSize);
  const PAPER_INFO *found = find_paper(papers, paperId);
  if (!found) return Refusal::UnknownPaper;

  // 11. A locked orientation may have turned the paper: go back to the
  // unrotated stored paper when there is one.
  PAPER_INFO &info = r->PaperInfo;
  if (locked && found->dwPaperWidth == info.dwPaperLength && found->dwPaperLength == info.dwPaperWidth) {
    if (const PAPER_INFO *unrotated = find_paper(papers, info.dwPaperId)) {
      dm.dmPaperSize = static_cast<SHORT>(unrotated->dwPaperId);
      found = unrotated;
    }
  }
  paperId = static_cast<WORD>(dm.dmPaperSize);

  // 12. A different paper brings its stored record.
  if (paperId != info.dwPaperId) info = *found;

  if (paperId == DMPAPER_USER) {
    // 13. User-defined size.
    bool hasLength = dm.dmFields & DM_PAPERLENGTH, hasWidth = dm.dmFields & DM_PAPERWIDTH;
    if (hasLength && hasWidth) {
      if (locked) {
        long w = dm.dmPaperWidth, l = dm.dmPaperLength;
        bool swap = false;
        if ((!within_one(w, info.dwPaperWidth) || !within_one(l, info.dwPaperLength)) &&
            within_one(w, info.dwPaperLength) && within_one(l, info.dwPaperWidth))
          swap = true;
        else if (!any_paper_matches(papers, w, l) && any_paper_matches(papers, l, w))
          swap = true;
        if (swap) {
          std::swap(dm.dmPaperWidth, dm.dmPaperLength);
          bool portrait = (r->dwOrientationLock & kLockPortrait) ||
                          (!(r->dwOrientationLock & kLockLandscape) && dm.dmOrientation != DMORIENT_PORTRAIT);
          dm.dmOrientation = portrait ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
        }
      }
      CheckUserPaperSize(r, printer);
    } else if (!hasLength && !hasWidth) {
      dm.dmPaperLength = static_cast<SHORT>(info.dwPaperLength);
      dm.dmPaperWidth = static_cast<SHORT>(info.dwPaperWidth);
    }
  } else {
    // 14. A standard paper is taken as stored.
    info = *found;
    copy_form_name(&dm, info);
    dm.dmPaperSize = static_cast<SHORT>(info.dwPaperId);
    dm.dmPaperLength = static_cast<SHORT>(info.dwPaperLength);
    dm.dmPaperWidth = static_cast<SHORT>(info.dwPaperWidth);
  }

  // 15. Gapped label stock with side offsets: the page holds them.
  if (info.dwPaperKind == 8) {
    dm.dmPaperWidth = static_cast<SHORT>(dm.dmPaperWidth + info.dwRightOffset + info.dwLeftOffset);
    dm.dmPaperLength = static_cast<SHORT>(dm.dmPaperLength + info.dwGap);
  }

  // 16. The advertised fields.
  dm.dmFields = JOB_SETTINGS_FIELDS | scale;
  return Refusal::None;
}

} // namespace

const char *RefusalText(Refusal refusal) {
  switch (refusal) {
  case Refusal::None: return "valid";
  case Refusal::ForeignRecord: return "not this driver's record (dmDriverExtra is not 1164 or szSignature is not \"QR770\")";
  case Refusal::NoDeviceFile: return "the device information file cannot be opened";
  case Refusal::NoPaperSize: return "no paper: dmPaperSize is 0 or dmFields lacks DM_PAPERSIZE";
  case Refusal::NoResolutions: return "the device information file has no resolution list";
  case Refusal::NoStoredPapers: return "the printer has no stored papers (APUI_PAPERNUM/APUI_PAPERINFO)";
  case Refusal::UnknownPaper: return "dmPaperSize names no stored paper";
  }
  return "refused";
}

SHORT ChooseResolution(SHORT q, std::span<const Resolution> list, Resolution def) {
  if (q == DMRES_HIGH || q == DMRES_MEDIUM) return static_cast<SHORT>(list.size() > 1 ? list[1].x : list[0].x);
  if (q == DMRES_LOW || q == DMRES_DRAFT) return static_cast<SHORT>(list[0].x);
  for (const Resolution &r : list)
    if (r.x == q) return q;
  return static_cast<SHORT>(def.x);
}

bool ReadResolutions(DIFM_HANDLE device, std::vector<Resolution> *list, Resolution *defaultPair) {
  list->clear();
  DWORD count = DifmGetEnumResolutionsInf(device, nullptr);
  // One value at a time, so a record whose value size is not a pair of
  // 32-bit numbers cannot write past a pair.
  for (DWORD i = 0; i < count; ++i) {
    INT pair[2] = {};
    if (DifmLoadValues(device, 1006, i, pair, sizeof pair) == 0) return false;
    list->push_back({pair[0], pair[1]});
  }
  INT pair[2] = {};
  if (DifmLoadRegData(device, 1006, pair, sizeof pair) == 0) return false;
  *defaultPair = {pair[0], pair[1]};
  return !list->empty();
}

int ValidateJobSettings(JOB_SETTINGS *record, HANDLE hPrinter, ValidationReport *report) {
  if (!record) return 0;
  try {
    JOB_SETTINGS before{};
    if (report) before = *record;
    Refusal refusal = validate(record, hPrinter);
    if (report) {
      report->refusal = refusal;
      report->repaired.clear();
      if (refusal == Refusal::None) {
        for (const Field &f : Fields()) {
          std::string a = FormatField(before, f), b = FormatField(*record, f);
          if (a != b) report->repaired.push_back({f.name, a, b});
        }
      }
    }
    return refusal == Refusal::None ? 1 : 0;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

} // namespace jobsettings
