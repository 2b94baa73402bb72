// Destination views, colour sources and source bitmaps for the engine's
// drawing calls. 32-bit surfaces are drawn in place (pixman's x8b8g8r8: red
// in the lowest byte); 1-bit surfaces through an expanded copy of the area.
#include "raster.h"

#include <cstdlib>
#include <cstring>

namespace qrgdi {

// Supplies the pixman images that drawing needs: a Target for the destination, sources made from
// colours, hatches or bitmaps, and a compositing step through a coverage mask. A 1-bit destination
// is expanded to 32 bits when its Target is built and packed again only when that Target is
// destroyed, so results reach the surface at that point. Target's dx and dy convert surface
// coordinates into image coordinates, and both brush_source and composite_mask depend on them.
// Image functions return null when they cannot serve the input, and the caller releases what they
// return.
RECTL clip_area(const SURFOBJ *so, const CLIPOBJ *clip) {
  RECTL all{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
  if (!clip || clip->iDComplexity == DC_TRIVIAL) return all;
  return intersect(all, clip->rclBounds);
}

// A 32-bit surface also needs a stride divisible by 4, because pixman counts strides in 32-bit
// words.
bool drawable(const SURFOBJ *so) {
  return so && so->pvScan0 && so->sizlBitmap.cx > 0 && so->sizlBitmap.cy > 0 &&
         (so->iBitmapFormat == BMF_32BPP || so->iBitmapFormat == BMF_1BPP) &&
         (so->iBitmapFormat != BMF_32BPP || so->lDelta % 4 == 0);
}

// The area must lie within the surface, as a result of clip_area does, because the 1-bit loops
// index its rows without checking.
Target::Target(SURFOBJ *so, const RECTL &area) : so_(so), area_(area) {
  if (!drawable(so) || empty(area)) return;
  if (so->iBitmapFormat == BMF_32BPP) {
    image_ = pixman_image_create_bits(PIXMAN_x8b8g8r8, so->sizlBitmap.cx, so->sizlBitmap.cy,
                                      static_cast<uint32_t *>(so->pvScan0), so->lDelta);
    return;
  }
  int w = area.right - area.left, h = area.bottom - area.top;
  temp_ = static_cast<uint32_t *>(std::malloc(size_t(w) * size_t(h) * 4));
  if (!temp_) return;
  for (int y = 0; y < h; ++y) {
    // The signed ptrdiff_t lets a negative lDelta step backwards through memory for bottom-up
    // bitmaps.
    const auto *row = static_cast<const uint8_t *>(so->pvScan0) + ptrdiff_t(area.top + y) * so->lDelta;
    uint32_t *out = temp_ + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      int sx = area.left + x;
      // The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20. A set bit becomes
      // white, a clear one black.
      out[x] = (row[sx >> 3] & (0x80 >> (sx & 7))) ? 0xFFFFFFFFu : 0xFF000000u;
    }
  }
  image_ = pixman_image_create_bits(PIXMAN_x8b8g8r8, w, h, temp_, w * 4);
  dx_ = area.left;
  dy_ = area.top;
}

Target::~Target() {
  // Only the 1-bit path has a temp_ to write back; 32-bit surfaces were drawn in place.
  if (temp_ && image_) {
    // Back to one bit a pixel: luminance against 50 % or an 8x8 ordered dither.
    static const uint8_t kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
    int w = area_.right - area_.left, h = area_.bottom - area_.top;
    for (int y = 0; y < h; ++y) {
      auto *row = static_cast<uint8_t *>(so_->pvScan0) + ptrdiff_t(area_.top + y) * so_->lDelta;
      const uint32_t *in = temp_ + size_t(y) * size_t(w);
      int py = area_.top + y;
      for (int x = 0; x < w; ++x) {
        uint32_t p = in[x];
        // The weights add up to 1000, so the result stays within 0 to 255. Red is the lowest byte:
        // pure red gives 76 and turns black at the plain threshold.
        unsigned lum = ((p & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + ((p >> 16) & 0xFF) * 114) / 1000;
        int px = area_.left + x;
        unsigned threshold = 128;
        // Thresholds run from 2 to 254, so black stays black and white stays white, while grey 128
        // sets 32 of every 64 pixels. Subtracting the origin ties the matrix to the page: with an
        // origin of -1004, surface row 0 uses matrix row 4.
        if (dither_) threshold = kBayer[(py - dither_origin_.y) & 7][(px - dither_origin_.x) & 7] * 4 + 2;
        uint8_t bit = uint8_t(0x80 >> (px & 7));
        if (lum >= threshold)
          row[px >> 3] |= bit;
        else
          row[px >> 3] &= uint8_t(~bit);
      }
    }
  }
  // pixman does not own the buffer it was given, so temp_ is freed separately, after the image
  // that refers to it.
  if (image_) pixman_image_unref(image_);
  std::free(temp_);
}

ULONG device_to_rgb(const SURFOBJ *so, ULONG value) {
  if (so->iBitmapFormat == BMF_1BPP) return value ? 0xFFFFFFu : 0;
  return value & 0xFFFFFFu;
}

pixman_image_t *solid_source(ULONG rgb) {
  // Multiplying by 0x101 widens 8 bits to 16 over the full range: 0xFF becomes 0xFFFF and 0x80
  // becomes 0x8080.
  pixman_color_t c{uint16_t((rgb & 0xFF) * 0x101), uint16_t(((rgb >> 8) & 0xFF) * 0x101),
                   uint16_t(((rgb >> 16) & 0xFF) * 0x101), 0xFFFF};
  return pixman_image_create_solid_fill(&c);
}

pixman_image_t *brush_source(const SURFOBJ *dst, BRUSHOBJ *bo, const POINTL *brush_origin, const Target &t,
                             int *src_x, int *src_y) {
  *src_x = *src_y = 0;
  if (!bo) return nullptr;
  // 0xFFFFFFFF in iSolidColor marks a brush that is not solid and needs its pattern.
  if (bo->iSolidColor != 0xFFFFFFFFu) return solid_source(device_to_rgb(dst, bo->iSolidColor));
  Brush *b = brush_from_object(bo);
  if (!b || !b->pattern) return nullptr;
  // The hatch as an 8x8 tile: hatch colour on the background (or clear).
  uint32_t tile[64];
  const auto *bits = static_cast<const uint8_t *>(b->pattern->so.pvScan0);
  uint32_t fg = 0xFF000000u | b->rgb;
  uint32_t bg = b->transparent_background ? 0u : (0xFF000000u | b->background);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) tile[y * 8 + x] = (bits[y * b->pattern->so.lDelta] & (0x80 >> x)) ? fg : bg;
  // With null bits pixman allocates the pixels itself, so the returned image does not depend on
  // the local tile array.
  pixman_image_t *img = pixman_image_create_bits(PIXMAN_a8b8g8r8, 8, 8, nullptr, 32);
  if (!img) return nullptr;
  std::memcpy(pixman_image_get_data(img), tile, sizeof tile);
  pixman_image_set_repeat(img, PIXMAN_REPEAT_NORMAL);
  POINTL org = brush_origin ? *brush_origin : POINTL{0, 0};
  // Source pixel for image pixel (ix, iy) is (ix + dx - org.x, iy + dy - org.y) mod 8.
  *src_x = t.dx() - org.x;
  *src_y = t.dy() - org.y;
  return img;
}

// Direct 32-bit and 24-bit sources are wrapped without a copy, so src must outlive the returned
// image; indexed ones are expanded into memory owned by the image. A 24-bit source with a stride
// not divisible by 4 fits neither path and gives null.
pixman_image_t *source_image(const SURFOBJ *src, XLATEOBJ *xlo) {
  if (!src || !src->pvScan0 || src->sizlBitmap.cx <= 0 || src->sizlBitmap.cy <= 0) return nullptr;
  Xlate *x = xlate_from_object(xlo);
  bool bgr = x ? (x->source.mode == PAL_BGR ||
                  (x->source.mode == PAL_BITFIELDS && x->source.masks[0] == 0xFF0000u))
               : false;
  int w = src->sizlBitmap.cx, h = src->sizlBitmap.cy;
  auto *scan0 = static_cast<uint32_t *>(src->pvScan0);
  if (src->iBitmapFormat == BMF_32BPP && src->lDelta % 4 == 0)
    return pixman_image_create_bits(bgr ? PIXMAN_x8r8g8b8 : PIXMAN_x8b8g8r8, w, h, scan0, src->lDelta);
  if (src->iBitmapFormat == BMF_24BPP && src->lDelta % 4 == 0)
    // Bytes blue, green, red (a DIB's order) are pixman's r8g8b8.
    return pixman_image_create_bits(x && !bgr && x->source.mode == PAL_RGB ? PIXMAN_b8g8r8 : PIXMAN_r8g8b8, w,
                                    h, scan0, src->lDelta);
  // Indexed sources: expand through the translation's source palette (or,
  // without one, treat 1-bit sources as black and white).
  unsigned bpp = bits_per_pixel(src->iBitmapFormat);
  if (bpp != 1 && bpp != 4 && bpp != 8) return nullptr;
  pixman_image_t *img = pixman_image_create_bits(PIXMAN_x8b8g8r8, w, h, nullptr, w * 4);
  if (!img) return nullptr;
  auto *out = pixman_image_get_data(img);
  for (int yy = 0; yy < h; ++yy) {
    const auto *row = static_cast<const uint8_t *>(src->pvScan0) + ptrdiff_t(yy) * src->lDelta;
    for (int xx = 0; xx < w; ++xx) {
      // Leftmost pixels sit in the highest bits: for 4-bit data the even x takes the upper half of
      // the byte.
      ULONG index;
      if (bpp == 1) index = (row[xx >> 3] >> (7 - (xx & 7))) & 1;
      else if (bpp == 4) index = (xx & 1) ? (row[xx >> 1] & 0xF) : (row[xx >> 1] >> 4);
      else index = row[xx];
      // Without a translation an 8-bit index is used as a grey level: 128 becomes 0x808080.
      ULONG rgb = x ? x->source.to_rgb(index) : (bpp == 1 ? (index ? 0xFFFFFFu : 0) : index * 0x010101u);
      out[size_t(yy) * size_t(w) + size_t(xx)] = 0xFF000000u | rgb;
    }
  }
  return img;
}

void composite_mask(Target &t, pixman_image_t *source, int src_x, int src_y, const uint8_t *mask, int mask_stride,
                    int mask_width, int mask_height, int mask_x, int mask_y) {
  const RECTL &a = t.area();
  int w = a.right - a.left, h = a.bottom - a.top;
  // A width of zero or less means that the mask has exactly the size of the target area. In either
  // case mask_stride must be a multiple of 4 bytes for pixman.
  if (mask_width <= 0) {
    mask_width = w;
    mask_height = h;
  }
  pixman_image_t *m = pixman_image_create_bits(PIXMAN_a8, mask_width, mask_height,
                                               reinterpret_cast<uint32_t *>(const_cast<uint8_t *>(mask)), mask_stride);
  if (!m) return;
  // Source and destination both start at the area's corner in image coordinates. For a hatch the
  // dx in src_x cancels out, leaving the surface position minus the brush origin.
  pixman_image_composite32(PIXMAN_OP_OVER, source, m, t.image(), src_x + (a.left - t.dx()), src_y + (a.top - t.dy()),
                           mask_x, mask_y, a.left - t.dx(), a.top - t.dy(), w, h);
  pixman_image_unref(m);
}

} // namespace qrgdi
