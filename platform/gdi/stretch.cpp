// Stretched transfers: EngStretchBlt scales (and mirrors) a source rectangle
// onto a destination rectangle through a pixman transform, nearest-pixel or,
// in HALFTONE mode, filtered (with an ordered dither on 1-bit surfaces);
// EngStretchBltROP stretches into a scratch bitmap and blits it with the
// raster operation.
#include "raster.h"

#include <cmath>

using namespace qrgdi;

QR770_EXTERN_C BOOL EngStretchBlt(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                  XLATEOBJ *pxlo, COLORADJUSTMENT *, POINTL *pptlHTOrg, RECTL *prclDest,
                                  RECTL *prclSrc, POINTL *, ULONG iMode) {
  if (!drawable(psoDest) || !psoSrc || !prclDest || !prclSrc || psoMask) return FALSE; // no masks
  const RECTL d = *prclDest, s = *prclSrc;
  if (d.right == d.left || d.bottom == d.top || s.right == s.left || s.bottom == s.top) return TRUE;
  RECTL area = intersect(ordered(d), clip_area(psoDest, pco));
  if (empty(area)) return TRUE;
  ImageRef source(source_image(psoSrc, pxlo));
  if (!source.p) return FALSE;
  Target t(psoDest, area);
  if (!t.ok()) return FALSE;

  // Image pixel centre (ix + 0.5) -> source coordinate, per axis.
  double scale_x = double(s.right - s.left) / double(d.right - d.left);
  double scale_y = double(s.bottom - s.top) / double(d.bottom - d.top);
  pixman_f_transform ft;
  pixman_f_transform_init_identity(&ft);
  ft.m[0][0] = scale_x;
  ft.m[0][2] = s.left + scale_x * (t.dx() - d.left);
  ft.m[1][1] = scale_y;
  ft.m[1][2] = s.top + scale_y * (t.dy() - d.top);
  pixman_transform xform;
  if (!pixman_transform_from_pixman_f_transform(&xform, &ft)) return FALSE;
  pixman_image_set_transform(source.p, &xform);

  bool smooth = iMode == HALFTONE;
  pixman_fixed_t *params = nullptr;
  if (smooth) {
    double ax = std::fabs(scale_x), ay = std::fabs(scale_y);
    if (ax > 1.5 || ay > 1.5) {
      // Reduction: average over the source pixels each destination covers.
      int n = 0;
      params = pixman_filter_create_separable_convolution(
          &n, pixman_double_to_fixed(ax > 1 ? ax : 1), pixman_double_to_fixed(ay > 1 ? ay : 1),
          PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
      pixman_image_set_filter(source.p, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    } else {
      pixman_image_set_filter(source.p, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    pixman_image_set_repeat(source.p, PIXMAN_REPEAT_PAD);
    if (psoDest->iBitmapFormat == BMF_1BPP) t.dither_from(pptlHTOrg ? *pptlHTOrg : POINTL{0, 0});
  } else {
    pixman_image_set_filter(source.p, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(source.p, PIXMAN_REPEAT_PAD);
  }
  int ix = area.left - t.dx(), iy = area.top - t.dy();
  pixman_image_composite32(PIXMAN_OP_SRC, source.p, nullptr, t.image(), ix, iy, 0, 0, ix, iy,
                           area.right - area.left, area.bottom - area.top);
  free(params);
  return TRUE;
}

QR770_EXTERN_C BOOL EngStretchBltROP(SURFOBJ *psoDest, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco,
                                     XLATEOBJ *pxlo, COLORADJUSTMENT *pca, POINTL *pptlHTOrg, RECTL *prclDest,
                                     RECTL *prclSrc, POINTL *pptlMask, ULONG iMode, BRUSHOBJ *pbo, DWORD rop4) {
  if ((rop4 & 0xFFFF) == ROP4_SRCCOPY)
    return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
  if (!drawable(psoDest) || !prclDest || !prclSrc || psoMask) return FALSE;
  RECTL area = intersect(ordered(*prclDest), clip_area(psoDest, pco));
  if (empty(area)) return TRUE;
  // Stretch the visible part into a scratch 32-bit bitmap, then blit it.
  Surface *scratch = create_bitmap(SIZEL{area.right - area.left, area.bottom - area.top}, 0, BMF_32BPP, true, nullptr);
  if (!scratch) return FALSE;
  RECTL d = offset(*prclDest, -area.left, -area.top);
  BOOL ok = TRUE;
  if (psoSrc) ok = EngStretchBlt(&scratch->so, psoSrc, nullptr, nullptr, pxlo, pca, pptlHTOrg, &d, prclSrc, nullptr, iMode);
  if (ok) {
    POINTL origin{0, 0};
    RECTL target = area;
    // The scratch bitmap's pixels are RGB already: no further translation.
    ok = EngBitBlt(psoDest, &scratch->so, nullptr, pco, nullptr, &target, &origin, nullptr, pbo, nullptr, rop4);
  }
  delete_surface(scratch);
  return ok;
}
