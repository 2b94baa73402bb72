// The check of a user-defined paper size: width, length, margins, side
// offsets and gap are kept when they lie within the limits of the paper's
// kind, and otherwise fall back to the stored user-defined paper.
#include "job_settings_ops.h"

#include <algorithm>
#include <cstring>

namespace jobsettings {
namespace {

struct KindLimits {
  long minWidth, maxWidth, minLength, maxLength;
  long minTopBottom, minLeftRight;
  long floorLeftRight;          // floor of the left/right margin maximum
  long minGap, maxGap;
  bool sized;                   // false: width and length always fall back
};

KindLimits limits_for(DWORD kind) {
  switch (kind) {
  case 0:
  case 16: return {240, 1190, 60, 5000, 15, 15, 15, 25, 95, true};
  case 1:
  case 3:
  case 17:
  case 18:
  case 19: return {250, 1200, 60, 5000, 15, 27, 27, 30, 100, true};
  case 2:
  case 7: return {250, 1200, 60, 5000, 15, 27, 27, 0, 0, true};
  default: return {0, 0, 0, 0, 0, 0, 0, 0, 0, false};
  }
}

bool has_side_offsets(DWORD kind) { return kind == 0 || kind == 8 || kind == 16; }
bool has_gap(DWORD kind) { return kind == 0 || kind == 1 || kind == 3 || kind == 8 || kind == 9 || (kind >= 16 && kind <= 19); }

} // namespace

void CheckUserPaperSize(JOB_SETTINGS *record, HANDLE hPrinter) {
  if (!record) return;
  PAPER_INFO stored{};
  if (!FindStoredPaper(hPrinter, static_cast<WORD>(record->dm.dmPaperSize), &stored)) return;
  PAPER_INFO &p = record->PaperInfo;
  const DWORD kind = p.dwPaperKind;
  const KindLimits lim = limits_for(kind);

  // The margin maxima use the size as received and the margins as they were.
  const long receivedW = record->dm.dmPaperWidth, receivedL = record->dm.dmPaperLength;
  const long top = p.dwTopMargin, bottom = p.dwBottomMargin, left = p.dwLeftMargin, right = p.dwRightMargin;

  // 1. Width and length.
  long w = receivedW, l = receivedL;
  if (!lim.sized || w < lim.minWidth || w > lim.maxWidth) w = stored.dwPaperWidth;
  if (!lim.sized || l < lim.minLength || l > lim.maxLength) l = stored.dwPaperLength;

  // 2. Margins.
  auto keep = [](long margin, long minimum, long maximum) { return margin >= minimum && margin <= maximum; };
  if (!keep(left, lim.minLeftRight, std::max(receivedW - right - 30, lim.floorLeftRight)))
    p.dwLeftMargin = stored.dwLeftMargin;
  if (!keep(right, lim.minLeftRight, std::max(receivedW - left - 30, lim.floorLeftRight)))
    p.dwRightMargin = stored.dwRightMargin;
  if (!keep(top, lim.minTopBottom, std::max(receivedL - bottom - 30, 15L))) p.dwTopMargin = stored.dwTopMargin;
  if (!keep(bottom, lim.minTopBottom, std::max(receivedL - top - 30, 15L)))
    p.dwBottomMargin = stored.dwBottomMargin;

  // 3. Size, identity and name. The public size follows the checked one, so
  // the page size the graphics driver sees is the repaired one.
  p.dwPaperWidth = static_cast<DWORD>(w);
  p.dwPaperLength = static_cast<DWORD>(l);
  record->dm.dmPaperWidth = static_cast<SHORT>(w);
  record->dm.dmPaperLength = static_cast<SHORT>(l);
  p.dwReserved0 = stored.dwReserved0;
  p.dwPaperId = static_cast<WORD>(record->dm.dmPaperSize);
  std::memcpy(p.szPaperName, stored.szPaperName, sizeof p.szPaperName);
  std::memset(record->dm.dmFormName, 0, sizeof record->dm.dmFormName);
  for (size_t i = 0; i + 1 < CCHFORMNAME && stored.szPaperName[i]; ++i) record->dm.dmFormName[i] = stored.szPaperName[i];

  // 4. Side offsets, where the paper lets them be changed.
  if ((p.dwPaperFlags & PAPER_FLAG_OFFSET_A) && (p.dwPaperFlags & PAPER_FLAG_OFFSET_B) && has_side_offsets(kind)) {
    if (long(p.dwLeftMargin) + long(p.dwLeftOffset) < 27 || p.dwLeftOffset > 50) p.dwLeftOffset = stored.dwLeftOffset;
    if (long(p.dwRightMargin) + long(p.dwRightOffset) < 27 || p.dwRightOffset > 955)
      p.dwRightOffset = stored.dwRightOffset;
    long total = w + long(p.dwLeftOffset) + long(p.dwRightOffset);
    if (total < 250 || kind == 8 || total > 1200) {
      p.dwLeftOffset = stored.dwLeftOffset;
      p.dwRightOffset = stored.dwRightOffset;
    }
  }

  // 5. Gap, where the paper lets it be changed.
  if ((p.dwPaperFlags & PAPER_FLAG_GAP_CHANGEABLE) && has_gap(kind)) {
    long minGap = lim.minGap, maxGap = lim.maxGap;
    if (kind == 8 || kind == 9) minGap = maxGap = 0;
    if (long(p.dwGap) < minGap || long(p.dwGap) > maxGap) p.dwGap = stored.dwGap;
  }

  // 6. Printable area (never below zero).
  long pw = w - long(p.dwRightMargin) - long(p.dwLeftMargin);
  long pl = l - long(p.dwTopMargin) - long(p.dwBottomMargin);
  p.dwPrintableWidth = static_cast<DWORD>(std::max(pw, 0L));
  p.dwPrintableLength = static_cast<DWORD>(std::max(pl, 0L));
}

} // namespace jobsettings
