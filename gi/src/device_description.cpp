// The device as GDI sees it: GDIINFO from the job settings record (page and
// printable sizes at the chosen resolution, turned for landscape, scaled by
// dmScale), and the geometry of the page the driver keeps in its PDEV.
#include "gi_device.h"

#include <cmath>
#include <cstring>

namespace gi {
namespace {

// A length in 0.1 mm as dots at `dpi`: truncated, or rounded up.
int64_t dots(int64_t tenthsMm, int64_t dpi) { return dpi * ((tenthsMm * 1000) / 254) / 1000; }
// Adding 253 rounds up the step to thousandths of an inch; the last division still truncates. At
// 600 dpi, 20 tenths become 79 thousandths and 47 dots, where dots() gives 78 and 46.
int64_t dots_up(int64_t tenthsMm, int64_t dpi) { return dpi * ((tenthsMm * 1000 + 253) / 254) / 1000; }

// The double root can be slightly off for large values, so the loops settle it on the exact floor:
// 720000 (600 by 600 dpi) gives 848.
ULONG isqrt(uint64_t v) {
  uint64_t r = uint64_t(std::sqrt(double(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return ULONG(r);
}

void fill_template(GDIINFO *g, bool mono) {
  // Must come first: it zeroes the fields that neither this function nor describe_device sets.
  std::memset(g, 0, sizeof *g);
  g->ulVersion = GDIINFO_VERSION_500;
  g->ulTechnology = DT_RASPRINTER;
  g->cBitsPixel = mono ? 1 : 24;
  g->cPlanes = 1;
  g->ulNumColors = mono ? 2 : 8;
  g->flRaster = 0;
  g->flTextCaps = 0x3DE7;
  g->xStyleStep = 1;
  g->yStyleStep = 1;
  g->denStyleStep = 3;
  COLORINFO &c = g->ciDevice;
  c.Red = CIECHROMA{6380, 3350, 0};
  c.Green = CIECHROMA{2345, 6075, 0};
  c.Blue = CIECHROMA{1410, 932, 0};
  c.Cyan = CIECHROMA{2000, 2450, 0};
  c.Magenta = CIECHROMA{5210, 2100, 0};
  c.Yellow = CIECHROMA{4750, 5100, 0};
  c.AlignmentWhite = CIECHROMA{3127, 3290, 0};
  c.RedGamma = c.GreenGamma = c.BlueGamma = 12500;
  c.MagentaInCyanDye = 585;
  c.YellowInCyanDye = 120;
  c.CyanInMagentaDye = 0;
  c.YellowInMagentaDye = 0;
  c.CyanInYellowDye = 0;
  c.MagentaInYellowDye = 10000;
  g->ulDevicePelsDPI = 0;
  g->ulPrimaryOrder = PRIMARY_ORDER_ABC;
  g->ulHTPatternSize = HT_PATSIZE_16x16;
  g->ulHTOutputFormat = mono ? HT_FORMAT_1BPP : HT_FORMAT_24BPP;
  g->flHTFlags = HT_FLAG_SQUARE_DEVICE_PEL;
}

} // namespace

// Fills `g` completely, so it must not be null. Sizes are picked by paper kind, turned, then
// scaled; the returned page uses the same final dots as `g`.
PageGeometry describe_device(const JOB_SETTINGS &s, GDIINFO *g) {
  fill_template(g, s.bMonochrome == 1);
  const PAPER_INFO &p = s.PaperInfo;
  const int64_t X = s.dm.dmPrintQuality, Y = s.dm.dmYResolution;

  int64_t printableWidth = p.dwPrintableWidth, printableLength = p.dwPrintableLength;
  int64_t width = p.dwPaperWidth, length = p.dwPaperLength;
  int64_t left = p.dwLeftMargin, top = p.dwTopMargin;
  if (p.dwPaperKind == 8) {
    // Gapped stock printed edge to edge: the effective sizes include the
    // side offsets and the gap, the margins come from them.
    printableWidth += 16;
    printableLength += 10;
    width += int64_t(p.dwLeftOffset) + p.dwRightOffset;
    length += p.dwGap;
    // The printable width grew by 16, 8 on each side, so the margin starts 8 earlier. Widening
    // first lets an offset below 8 go negative.
    left = int64_t(p.dwLeftOffset) - 8;
    // Half the gap lies before the label and printing reaches 5 into it: a gap of 30 gives a top
    // of 10.
    top = int64_t(p.dwGap) / 2 - 5;
  } else if (p.dwPaperKind == 132) {
    left = p.dwRightMargin;
    top = p.dwBottomMargin;
  }

  const bool turned = s.dm.dmOrientation == DMORIENT_LANDSCAPE;
  int64_t logX, logY, horzRes, vertRes;
  if (!turned) {
    logX = X, logY = Y;
    g->ulHorzSize = ULONG(printableWidth / 10);
    g->ulVertSize = ULONG(printableLength / 10);
    horzRes = dots(printableWidth, X);
    vertRes = dots(printableLength, Y);
    g->szlPhysSize = SIZEL{LONG(dots(width, X)), LONG(dots(length, Y))};
    g->ptlPhysOffset = POINTL{LONG(dots_up(left, X)), LONG(dots_up(top, Y))};
  } else {
    logX = Y, logY = X;
    g->ulHorzSize = ULONG(printableLength / 10);
    g->ulVertSize = ULONG(printableWidth / 10);
    horzRes = dots(printableLength, Y);
    vertRes = dots(printableWidth, X);
    g->szlPhysSize = SIZEL{LONG(dots(length, Y)), LONG(dots(width, X))};
    // Landscape measures x from the other end of the paper: length 600, top 20 and printable 560
    // at 600 dpi leave 1417 - 47 - 1322 = 48 dots.
    g->ptlPhysOffset = POINTL{LONG(dots(length, Y) - dots_up(top, Y) - dots(printableLength, Y)),
                              LONG(dots_up(left, X))};
  }
  int64_t aspectX = logX, aspectY = logY;
  const int64_t scale = s.dm.dmScale;
  // Scales resolution and printable dots together: at 50, 600 dpi becomes 300 and 1417 dots become
  // 708. The millimetre sizes, physical size and offset stay unscaled.
  if (scale != 100) {
    logX = logX * scale / 100;
    logY = logY * scale / 100;
    aspectX = aspectX * scale / 100;
    aspectY = aspectY * scale / 100;
    horzRes = horzRes * scale / 100;
    vertRes = vertRes * scale / 100;
  }
  g->ulLogPixelsX = ULONG(logX);
  g->ulLogPixelsY = ULONG(logY);
  g->ulAspectX = ULONG(aspectX);
  g->ulAspectY = ULONG(aspectY);
  g->ulAspectXY = isqrt(uint64_t(aspectX * aspectX + aspectY * aspectY));
  g->ulHorzRes = ULONG(horzRes);
  g->ulVertRes = ULONG(vertRes);

  PageGeometry page;
  page.width = LONG(horzRes);
  page.height = LONG(vertRes);
  // The extent along the paper's length, which runs across x once the page is turned.
  page.extent = turned ? page.width : page.height;
  return page;
}

} // namespace gi
