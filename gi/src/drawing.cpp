// Drawing calls: the driver draws nothing itself. Each call goes to the
// engine's own function, blits with the brush origin re-aligned for the
// band (each band is a separate surface) and stretches in halftone mode
// when printer data asks for it.
#include "gi_device.h"

#include "win/gdi.h"

namespace gi {

// A driver realization of a pattern brush: the hatch, the pattern size and
// the translated colours of pattern index 1 and 0.
struct Realization {
  ULONG hatch, width, height, color1, color0;
};
// GiRealizeBrush allocates exactly this size: five 32-bit words with no padding.
static_assert(sizeof(Realization) == 20);

// Shifts a pattern back by the lines that precede the current band, so it runs on across the band
// edge. In portrait, band 3 of 114 lines with a period of 8 has 342 lines before it; 342 % 8 is 6,
// so the origin is y = -6.
POINTL band_brush_origin(const APPDEV &p, LONG patternWidth, LONG patternHeight) {
  POINTL origin{0, 0};
  if (p.dwBandIndex == 0) return origin;
  const bool turned = landscape(p);
  // Landscape bands are vertical strips, so there the shift runs along x and repeats with the
  // pattern's width.
  const int64_t period = turned ? patternWidth : patternHeight;
  const int64_t band = turned ? p.nBandWidth : p.nBandHeight;
  // A pattern of no size would make the remainders below divide by zero.
  if (period <= 0) return origin;
  // The product is taken in 64 bits before it is reduced; a lies in 0 to period - 1.
  const int64_t a = (int64_t(p.dwBandIndex) * band) % period;
  // Flipped bands use a - period, and the last one also adds the page extent less the full length
  // of its bands. With band 8 of 9, 114 lines, extent 1000 and period 8, that is (0 - 8 + 1000 -
  // 1026) % 8 = -2, since the remainder keeps the sign of the dividend.
  int64_t v;
  if (!p.bFlipBrush)
    v = -a;
  else if (p.dwBandIndex + 1 == p.dwBandCount) // the last band is being rendered
    v = (a - period + p.nPageExtent - int64_t(p.dwBandCount) * band) % period;
  else
    v = a - period;
  (turned ? origin.x : origin.y) = LONG(v);
  return origin;
}

} // namespace gi

using namespace gi;

namespace {
bool has_bits(const SURFOBJ *so) { return so && so->pvBits; }
} // namespace

// The caller's brush origin is ignored. The engine gets the band's own origin, or (0, 0) when
// there is no brush, no realization or no PDEV behind the target.
BOOL GiBitBlt(SURFOBJ *trg, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlo, RECTL *rect, POINTL *srcPt,
              POINTL *maskPt, BRUSHOBJ *brush, POINTL *, ROP4 rop4) {
  if (!has_bits(trg)) return FALSE;
  POINTL origin{0, 0};
  Device *d = from_surface(trg);
  if (brush && d) {
    if (auto *r = static_cast<const Realization *>(BRUSHOBJ_pvGetRbrush(brush)))
      origin = band_brush_origin(d->pdev, LONG(r->width), LONG(r->height));
  }
  return EngBitBlt(trg, src, mask, clip, xlo, rect, srcPt, maskPt, brush, &origin, rop4);
}

BOOL GiCopyBits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *clip, XLATEOBJ *xlo, RECTL *rect, POINTL *pt) {
  return EngCopyBits(dst, src, clip, xlo, rect, pt);
}

BOOL GiLineTo(SURFOBJ *so, CLIPOBJ *clip, BRUSHOBJ *bo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL *bounds, MIX mix) {
  return EngLineTo(so, clip, bo, x1, y1, x2, y2, bounds, mix);
}

// Not hooked, so the engine strokes paths itself.
BOOL GiStrokePath(SURFOBJ *, PATHOBJ *, CLIPOBJ *, XFORMOBJ *, BRUSHOBJ *, POINTL *, LINEATTRS *, MIX) { return TRUE; }

BOOL GiTextOut(SURFOBJ *so, STROBJ *str, FONTOBJ *fo, CLIPOBJ *clip, RECTL *extra, RECTL *opaque, BRUSHOBJ *fore,
               BRUSHOBJ *back, POINTL *org, MIX mix) {
  return EngTextOut(so, str, fo, clip, extra, opaque, fore, back, org, mix);
}

BOOL GiStretchBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlo, COLORADJUSTMENT *ca,
                  POINTL *ht, RECTL *rd, RECTL *rs, POINTL *pm, ULONG mode) {
  // The source must have bits as well; GiStretchBltROP checks only its target, because a raster
  // operation need not use a source.
  if (!has_bits(dst) || !has_bits(src)) return FALSE;
  Device *d = from_surface(dst);
  if (d && d->pdev.bStretchHalftone) mode = HALFTONE;
  return EngStretchBlt(dst, src, mask, clip, xlo, ca, ht, rd, rs, pm, mode);
}

BOOL GiStretchBltROP(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlo, COLORADJUSTMENT *ca,
                     POINTL *ht, RECTL *rd, RECTL *rs, POINTL *pm, ULONG mode, BRUSHOBJ *bo, DWORD rop4) {
  if (!has_bits(dst)) return FALSE;
  Device *d = from_surface(dst);
  if (d && d->pdev.bStretchHalftone) mode = HALFTONE;
  return EngStretchBltROP(dst, src, mask, clip, xlo, ca, ht, rd, rs, pm, mode, bo, rop4);
}

// Leaves the colour to the engine's halftoning and writes nothing through the output pointer.
ULONG GiDitherColor(DHPDEV, ULONG, ULONG, ULONG *) { return DCR_HALFTONE; }

BOOL GiRealizeBrush(BRUSHOBJ *brush, SURFOBJ *, SURFOBJ *pattern, SURFOBJ *, XLATEOBJ *xlo, ULONG hatch) {
  if (!pattern) return FALSE;
  // A brush that already has a realization keeps it, so the record is not allocated twice.
  if (!brush || brush->pvRbrush) return TRUE;
  auto *r = static_cast<Realization *>(BRUSHOBJ_pvAllocRbrush(brush, sizeof(Realization)));
  if (!r) return FALSE;
  r->hatch = hatch;
  r->width = ULONG(pattern->sizlBitmap.cx);
  r->height = ULONG(pattern->sizlBitmap.cy);
  // The colours are filled in only when there is a translation to take them from.
  if (xlo) {
    r->color1 = XLATEOBJ_iXlate(xlo, 1);
    r->color0 = XLATEOBJ_iXlate(xlo, 0);
  }
  return TRUE;
}

BOOL GiFillPath(SURFOBJ *so, PATHOBJ *po, CLIPOBJ *clip, BRUSHOBJ *bo, POINTL *org, MIX mix, FLONG options) {
  return EngFillPath(so, po, clip, bo, org, mix, options);
}

BOOL GiStrokeAndFillPath(SURFOBJ *so, PATHOBJ *po, CLIPOBJ *clip, XFORMOBJ *xo, BRUSHOBJ *stroke, LINEATTRS *la,
                         BRUSHOBJ *fill, POINTL *org, MIX mix, FLONG options) {
  if (!has_bits(so)) return FALSE;
  return EngStrokeAndFillPath(so, po, clip, xo, stroke, la, fill, org, mix, options);
}
