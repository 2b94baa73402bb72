// Block transfers: EngBitBlt with every ternary raster operation (pattern,
// source, destination) and EngCopyBits. Plain copies, pattern fills,
// blackness and whiteness go through pixman; the other operations are worked
// bit by bit on the 32-bit pixels.
#include "raster.h"
#include "swizzle.h"

#include <vector>

namespace qrgdi {
namespace {

bool uses_source(ULONG rop3) { return (((rop3 >> 2) ^ rop3) & 0x33) != 0; }
bool uses_pattern(ULONG rop3) { return (((rop3 >> 4) ^ rop3) & 0x0F) != 0; }

// The ternary operation on whole words: each result bit is the rop's bit at
// index (P << 2 | S << 1 | D) of the three input bits.
uint32_t ternary(ULONG rop3, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!(rop3 & (1u << i))) continue;
    uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    r |= term;
  }
  return r;
}

// Renders a source (pattern or bitmap) into a w x h buffer of 32-bit pixels.
std::vector<uint32_t> render(pixman_image_t *src, int src_x, int src_y, int w, int h) {
  std::vector<uint32_t> buf(size_t(w) * size_t(h), 0xFF000000u);
  pixman_image_t *img = pixman_image_create_bits(PIXMAN_x8b8g8r8, w, h, buf.data(), w * 4);
  if (img) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, img, src_x, src_y, 0, 0, 0, 0, w, h);
    pixman_image_unref(img);
  }
  return buf;
}

} // namespace
} // namespace qrgdi

using namespace qrgdi;

QR770_EXTERN_C BOOL EngBitBlt(SURFOBJ *psoTrg, SURFOBJ *psoSrc, SURFOBJ *psoMask, CLIPOBJ *pco, XLATEOBJ *pxlo,
                              RECTL *prclTrg, POINTL *pptlSrc, POINTL *, BRUSHOBJ *pbo, POINTL *pptlBrush,
                              ROP4 rop4) {
  if (!drawable(psoTrg) || !prclTrg) return FALSE;
  ULONG rop3 = rop4 & 0xFF;
  if (psoMask && ((rop4 >> 8) & 0xFF) != rop3) return FALSE; // masked blits are not offered
  RECTL dst = ordered(*prclTrg);
  RECTL area = intersect(dst, clip_area(psoTrg, pco));
  bool need_src = uses_source(rop3), need_pat = uses_pattern(rop3);
  POINTL src_org{0, 0};
  if (need_src) {
    if (!psoSrc || !pptlSrc) return FALSE;
    src_org = *pptlSrc;
    // Only where the source has pixels.
    RECTL src_in_dst{dst.left - src_org.x, dst.top - src_org.y, dst.left - src_org.x + psoSrc->sizlBitmap.cx,
                     dst.top - src_org.y + psoSrc->sizlBitmap.cy};
    area = intersect(area, src_in_dst);
  }
  if (empty(area)) return TRUE;
  if (rop3 == 0xAA) return TRUE; // the destination stays
  Target t(psoTrg, area);
  if (!t.ok()) return FALSE;
  int w = area.right - area.left, h = area.bottom - area.top;
  int ix = area.left - t.dx(), iy = area.top - t.dy();

  ImageRef pattern(nullptr), source(nullptr);
  int pat_x = 0, pat_y = 0, sx = 0, sy = 0;
  if (need_pat) {
    pattern.p = brush_source(psoTrg, pbo, pptlBrush, t, &pat_x, &pat_y);
    if (!pattern.p) return FALSE;
    pat_x += ix;
    pat_y += iy;
  }
  if (need_src) {
    source.p = source_image(psoSrc, pxlo);
    if (!source.p) return FALSE;
    sx = src_org.x + (area.left - dst.left);
    sy = src_org.y + (area.top - dst.top);
  }

  switch (rop3) {
  case 0x00:
  case 0xFF: {
    ImageRef solid(solid_source(rop3 ? 0xFFFFFFu : 0));
    pixman_image_composite32(PIXMAN_OP_SRC, solid.p, nullptr, t.image(), 0, 0, 0, 0, ix, iy, w, h);
    return TRUE;
  }
  case 0xF0:
    pixman_image_composite32(PIXMAN_OP_OVER, pattern.p, nullptr, t.image(), pat_x, pat_y, 0, 0, ix, iy, w, h);
    return TRUE;
  case 0xCC:
    if (psoTrg->iBitmapFormat == BMF_32BPP && psoSrc->iBitmapFormat == BMF_32BPP &&
        pixman_image_get_format(source.p) == PIXMAN_x8r8g8b8) {
      // Blue-lowest rows onto the red-lowest surface: the common case of a
      // rendered PDF strip, done by the vectorised exchange.
      auto *dst_base = reinterpret_cast<uint8_t *>(pixman_image_get_data(t.image()));
      int dst_stride = pixman_image_get_stride(t.image());
      const auto *src_base = static_cast<const uint8_t *>(psoSrc->pvScan0);
      for (int y = 0; y < h; ++y)
        swap_red_blue(reinterpret_cast<const uint32_t *>(src_base + ptrdiff_t(sy + y) * psoSrc->lDelta) + sx,
                      reinterpret_cast<uint32_t *>(dst_base + ptrdiff_t(iy + y) * dst_stride) + ix, size_t(w));
      return TRUE;
    }
    pixman_image_composite32(PIXMAN_OP_SRC, source.p, nullptr, t.image(), sx, sy, 0, 0, ix, iy, w, h);
    return TRUE;
  default:
    break;
  }
  std::vector<uint32_t> p, s;
  if (need_pat) p = render(pattern.p, pat_x, pat_y, w, h);
  if (need_src) s = render(source.p, sx, sy, w, h);
  auto *base = reinterpret_cast<uint8_t *>(pixman_image_get_data(t.image()));
  int stride = pixman_image_get_stride(t.image());
  for (int y = 0; y < h; ++y) {
    auto *d = reinterpret_cast<uint32_t *>(base + ptrdiff_t(iy + y) * stride) + ix;
    for (int x = 0; x < w; ++x) {
      size_t i = size_t(y) * size_t(w) + size_t(x);
      uint32_t r = ternary(rop3, need_pat ? p[i] : 0, need_src ? s[i] : 0, d[x]);
      d[x] = 0xFF000000u | r;
    }
  }
  return TRUE;
}

QR770_EXTERN_C BOOL EngCopyBits(SURFOBJ *psoDest, SURFOBJ *psoSrc, CLIPOBJ *pco, XLATEOBJ *pxlo, RECTL *prclDest,
                                POINTL *pptlSrc) {
  return EngBitBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, pptlSrc, nullptr, nullptr, nullptr, ROP4_SRCCOPY);
}
