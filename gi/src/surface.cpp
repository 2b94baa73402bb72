// The banded drawing surface: band size and count from printer data
// ("APGI_DWBANDINGFLAG", "APGD_DWBANDHEIGHT"), the band buffer the engine
// bitmap draws into, and where each band lies on the page (horizontal strips
// from the top in portrait, vertical strips from the right in landscape).
#include "gi_device.h"

#include <algorithm>
#include <cstring>

namespace gi {

constexpr DWORD kDefaultBandLines = 114;

BandLayout band_layout(LONG pageWidth, LONG pageHeight, bool turned, bool mono, DWORD bandLines) {
  BandLayout b;
  LONG extent = turned ? pageWidth : pageHeight;
  if (pageWidth <= 0 || pageHeight <= 0) return b;
  LONG lines = bandLines == 0 ? extent : LONG(std::min<DWORD>(bandLines, DWORD(extent)));
  b.width = turned ? lines : pageWidth;
  b.height = turned ? pageHeight : lines;
  b.count = (extent + lines - 1) / lines;
  b.stride = mono ? ((b.width + 7) / 8 + 3) / 4 * 4 : b.width * 4;
  return b;
}

POINTL band_origin(const APPDEV &p, DWORD index) {
  if (!landscape(p)) return POINTL{0, LONG(int64_t(p.nBandHeight) * index)};
  // From the right edge leftwards. The last band stops at the page's left
  // edge; its part not yet sent is its leftmost columns, which is what the
  // command library reads of a last landscape band.
  return POINTL{LONG(std::max<int64_t>(0, int64_t(p.nPageExtent) - int64_t(index + 1) * p.nBandWidth)), 0};
}

} // namespace gi

using namespace gi;

HSURF GiEnableSurface(DHPDEV dhpdev) {
  Device *d = from_dhpdev(dhpdev);
  if (!d) return nullptr;
  APPDEV &p = d->pdev;
  const bool mono = p.Settings.bMonochrome == 1;
  DWORD lines = 0; // one band of the whole page
  if (read_dword_or(p.hPrinter, u"APGI_DWBANDINGFLAG", 0) != 1) {
    lines = read_dword_or(p.hPrinter, u"APGD_DWBANDHEIGHT", kDefaultBandLines);
    if (lines == 0) lines = kDefaultBandLines; // a band of no lines would never end the page
  }
  BandLayout b = band_layout(d->pageWidth, d->pageHeight, landscape(p), mono, lines);
  uint64_t size = uint64_t(b.stride) * uint64_t(b.height);
  if (b.count == 0 || size == 0 || size > 0xFFFFFFFFull) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *buffer = static_cast<BYTE *>(EngAllocMem(FL_ZERO_MEMORY, ULONG(size), 0));
  if (!buffer) return nullptr;
  HSURF hsurf = reinterpret_cast<HSURF>(
      EngCreateBitmap(SIZEL{b.width, b.height}, b.stride, mono ? BMF_1BPP : BMF_32BPP, BMF_TOPDOWN, buffer));
  const FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_STROKEANDFILLPATH | HOOK_STRETCHBLTROP;
  if (!hsurf || !EngAssociateSurface(hsurf, reinterpret_cast<HDEV>(p.hdev), hooks) || !EngMarkBandingSurface(hsurf)) {
    if (hsurf) EngDeleteSurface(hsurf);
    EngFreeMem(buffer);
    return nullptr;
  }
  p.pBandBuffer = buffer;
  p.pvBits = buffer; // taken again at each start of document; set here for a PDEV that took over a document
  p.dwBandBufferSize = DWORD(size);
  p.hsurf = hsurf;
  p.nBandWidth = b.width;
  p.nBandHeight = b.height;
  p.nBandStride = b.stride;
  p.dwBandCount = DWORD(b.count);
  return hsurf;
}

void GiDisableSurface(DHPDEV dhpdev) {
  Device *d = from_dhpdev(dhpdev);
  if (!d) return;
  APPDEV &p = d->pdev;
  if (p.hsurf) EngDeleteSurface(reinterpret_cast<HSURF>(p.hsurf));
  if (p.pBandBuffer) EngFreeMem(p.pBandBuffer);
  p.hsurf = nullptr;
  p.pBandBuffer = nullptr;
  p.pvBits = nullptr;
  p.dwBandBufferSize = 0;
}
