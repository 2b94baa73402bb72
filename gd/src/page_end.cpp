// The end of a page, after its last band: the bottom feed, the peak dot data
// (the largest column dot count of each block of the head, per plane) and the
// page end with its value and flags.
#include "form.h"
#include "print_path.h"

#include <algorithm>

namespace gd {
namespace {

// Block of the head under a left position H (0.1 mm) at resolution r, with
// `b` dots per 40th of the head.
long long head_block(long long r, long long h, long long b) {
  return std::min<long long>(39, r * ((h * 1000 + 253) / 254) / 1000 / b);
}

// With the page rotated the blocks under the printable area are reported in
// reverse order.
void rotate_blocks(COMMAND_CONTEXT *c) {
  const JOB_SETTINGS &s = *c->pSettings;
  const PAPER_INFO &p = s.PaperInfo;
  const long long r = s.dm.dmYResolution;
  const long long b = r == 1200 ? GD_HEAD_WIDTH_DOTS / 40 : GD_HEAD_WIDTH_DOTS / 80;
  long long h0;
  switch (p.dwPaperKind) {
  case 0: case 16: h0 = static_cast<long long>(p.dwLeftOffset) + p.dwLeftMargin - 5; break;
  case 8: h0 = static_cast<long long>(p.dwLeftOffset) + p.dwLeftMargin - 13; break;
  default: h0 = static_cast<long long>(p.dwLeftMargin) - 5; break;
  }
  const long long h1 = h0 + p.dwPrintableWidth + (p.dwPaperKind == 8 ? 16 : 0);
  // The blocks reversed stay within the blocks there are.
  const long long last_block = static_cast<long long>(c->nPeakBlocks) - 1;
  const long long first = std::clamp(head_block(r, h0, b), 0LL, last_block);
  const long long last = std::clamp(head_block(r, h1, b), 0LL, last_block);
  if (first >= last) return;
  for (DWORD plane = 0; plane < GD_PLANE_SLOTS; ++plane) {
    DWORD *m = c->pPeakMaxima + std::size_t{plane} * c->nPeakBlocks;
    std::reverse(m + first, m + last + 1);
  }
}

} // namespace

DWORD end_page(COMMAND_CONTEXT *c) {
  JOB_SETTINGS &s = *c->pSettings;
  APPDEV *pdev = c->pPdev;
  const PAPER_INFO &p = s.PaperInfo;
  const long long r = s.dm.dmYResolution;

  if (p.dwBottomMargin > 15) {
    const long long feed = r * (static_cast<long long>(p.dwBottomMargin) * 1000 / 254) / 1000 - r * 59 / 1000;
    if (feed > 0) {
      const DWORD lines = static_cast<DWORD>(feed);
      if (!send_block_size(c, lines * c->RasterGeometry[kGeoLineBytes]) || !send_feed(c, lines)) return 0;
    }
  }

  // Peak dot data of every plane slot.
  const DWORD columns = r == 1200 ? GD_HEAD_WIDTH_DOTS : GD_HEAD_WIDTH_DOTS / 2;
  for (DWORD slot = 0; slot < GD_PLANE_SLOTS; ++slot)
    peak_block_maxima(column_dots(c, slot), columns, c->dwPeakBlockWidth, c->nPeakBlocks,
                      c->pPeakMaxima + std::size_t{slot} * c->nPeakBlocks);
  if (s.bRotate180 == 1) rotate_blocks(c);

  Commands end;
  DIFM_HANDLE h = c->hDevInfo;
  SETTING_PARAMS peak{};
  peak.nItems = 1;
  peak.byBlockItem = 2;
  peak.wBlocks = static_cast<WORD>(c->nPeakBlocks);
  peak.pBlockValues = c->pPeakMaxima;
  if (!end.add([h, &peak](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_m(h, n, d, l, &peak); })) return 0;

  // The page end's value and flags.
  const DWORD flags = s.dwPageEndFlags;
  const DWORD count_a = s.dwPageEndCountA, count_b = s.dwPageEndCountB;
  WORD value = 0;
  BYTE bits = 0;
  if (s.bPageEndAction) {
    if ((flags & 0x10u) && (flags & 0x100u) && (flags & 0x1000u)) value = static_cast<WORD>(count_a ? count_a : 1);
    if (flags & 0x20u) value = static_cast<WORD>(count_a);
    ++pdev->dwJobPageCount;
    ++pdev->dwIntervalPageCount;
    if ((flags & 0x1u) && pdev->dwJobPageCount == 1) bits |= 0x1;
    std::optional<DWORD> interval;
    if (flags & 0x10u) interval = (flags & 0x100u) ? 1 : (count_b ? count_b : 1);
    else if (flags & 0x20u) interval = count_b;
    if (interval && pdev->dwIntervalPageCount == *interval) {
      bits |= 0x2;
      pdev->dwIntervalPageCount = 0;
    }
    if (flags & 0x2u) bits |= 0x4;
  }
  const std::size_t at = end.bytes().size();
  if (!end.add([h, value](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_s(h, n, d, l, value, 1); })) return 0;
  if (end.bytes().size() < at + 8) return 0;
  end.bytes()[at + 7] |= bits;

  if (prints_with_form(s) && !form_next_page(c)) return 0;
  return emit(c, Role::Other, end.bytes()) ? 1 : 0;
}

} // namespace gd
