// Palettes and colour translation: EngCreatePalette/EngDeletePalette and the
// XLATEOBJ_ queries a driver makes on the translations the engine hands it.
#include "engine_objects.h"

#include <new>

using namespace qrgdi;

// Creates and deletes palettes for a driver and answers its questions about colour translations. A
// new palette is checked, filled and then registered, which is what makes its handle valid for
// later calls. Translations hold copies of their palettes, so deleting a palette does not disturb
// them.
QR770_EXTERN_C HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG *pulColors, FLONG flRed, FLONG flGreen,
                                         FLONG flBlue) {
  if ((iMode == PAL_INDEXED && (cColors == 0 || !pulColors || cColors > 65536)) ||
      (iMode == PAL_BITFIELDS && (!flRed || !flGreen || !flBlue)) ||
      (iMode != PAL_INDEXED && iMode != PAL_BITFIELDS && iMode != PAL_RGB && iMode != PAL_BGR)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *p = new (std::nothrow) Palette;
  if (!p) return nullptr;
  p->mode = iMode;
  // The colours are copied, so the caller's array is not needed after the call.
  if (iMode == PAL_INDEXED) p->colors.assign(pulColors, pulColors + cColors);
  p->masks[0] = flRed;
  p->masks[1] = flGreen;
  p->masks[2] = flBlue;
  palettes().add(p);
  return reinterpret_cast<HPALETTE>(p);
}

QR770_EXTERN_C BOOL EngDeletePalette(HPALETTE hpal) {
  Palette *p = palette_from_handle(hpal);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  palettes().remove(p);
  delete p;
  return TRUE;
}

QR770_EXTERN_C ULONG XLATEOBJ_iXlate(XLATEOBJ *pxlo, ULONG iColor) {
  if (!pxlo || (pxlo->flXlate & XO_TRIVIAL)) return iColor;
  // Table lookups use the public record alone. An index beyond the table gives all ones rather
  // than a colour.
  if ((pxlo->flXlate & XO_TABLE) && pxlo->pulXlate)
    return iColor < pxlo->cEntries ? pxlo->pulXlate[iColor] : 0xFFFFFFFFu;
  Xlate *x = xlate_from_object(pxlo);
  if (!x) return 0xFFFFFFFFu;
  // With neither flag set, each call converts through RGB, including a nearest-colour search when
  // the destination is indexed.
  return x->dest.from_rgb(x->source.to_rgb(iColor));
}

QR770_EXTERN_C ULONG XLATEOBJ_cGetPalette(XLATEOBJ *pxlo, ULONG iPal, ULONG cPal, ULONG *pPal) {
  Xlate *x = xlate_from_object(pxlo);
  if (!x || (iPal != XO_SRCPALETTE && iPal != XO_DESTPALETTE && iPal != XO_DESTDCPALETTE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Both destination codes read the same palette.
  const Palette &p = iPal == XO_SRCPALETTE ? x->source : x->dest;
  if (p.mode != PAL_INDEXED) {
    // A palette without entries: nothing to copy.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ULONG n = ULONG(p.colors.size());
  // A null buffer asks for the entry count, so a caller can size its array first.
  if (!pPal) return n;
  // Copies no more than the buffer holds: room for 4 of 16 entries returns 4.
  ULONG copy = cPal < n ? cPal : n;
  for (ULONG i = 0; i < copy; ++i) pPal[i] = p.colors[i];
  return copy;
}
