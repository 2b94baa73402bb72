// Rasterising helpers shared by the engine's drawing calls: rectangle
// arithmetic, the destination view of a surface as a pixman image (direct for
// 32-bit surfaces, an expanded copy written back for 1-bit ones), and the
// sources a call draws with (solid colours, hatch patterns, source bitmaps).
#pragma once
#include "engine_objects.h"

#include <pixman.h>

namespace qrgdi {

inline bool empty(const RECTL &r) { return r.right <= r.left || r.bottom <= r.top; }
inline RECTL intersect(const RECTL &a, const RECTL &b) {
  RECTL r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (empty(r)) r = RECTL{0, 0, 0, 0};
  return r;
}
inline RECTL ordered(const RECTL &r) {
  return RECTL{r.left < r.right ? r.left : r.right, r.top < r.bottom ? r.top : r.bottom,
               r.left < r.right ? r.right : r.left, r.top < r.bottom ? r.bottom : r.top};
}
inline RECTL offset(const RECTL &r, LONG dx, LONG dy) {
  return RECTL{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The surface's drawable area clipped by the clip object (null: whole surface).
RECTL clip_area(const SURFOBJ *so, const CLIPOBJ *clip);
// True when the engine can draw into the surface (bits, 32 or 1 bit a pixel).
bool drawable(const SURFOBJ *so);

// A destination view of one area of a surface. Image coordinates are surface
// coordinates minus (dx, dy).
class Target {
public:
  Target(SURFOBJ *so, const RECTL &area);
  ~Target();
  Target(const Target &) = delete;
  Target &operator=(const Target &) = delete;
  bool ok() const { return image_ != nullptr; }
  pixman_image_t *image() const { return image_; }
  int dx() const { return dx_; }
  int dy() const { return dy_; }
  const RECTL &area() const { return area_; }
  // 1-bit surfaces: write back with an ordered dither aligned to origin
  // (surface coordinates) instead of a plain threshold.
  void dither_from(POINTL origin) {
    dither_ = true;
    dither_origin_ = origin;
  }

private:
  SURFOBJ *so_;
  RECTL area_;
  pixman_image_t *image_ = nullptr;
  uint32_t *temp_ = nullptr;
  int dx_ = 0, dy_ = 0;
  bool dither_ = false;
  POINTL dither_origin_{0, 0};
};

// RGB (0x00BBGGRR) of a device colour value of the surface's format.
ULONG device_to_rgb(const SURFOBJ *so, ULONG value);
// A pixman source filling with the brush: solid, or the hatch tiled from the
// brush origin (surface coordinates). Null when the brush cannot be drawn.
pixman_image_t *brush_source(const SURFOBJ *dst, BRUSHOBJ *bo, const POINTL *brush_origin, const Target &t,
                             int *src_x, int *src_y);
pixman_image_t *solid_source(ULONG rgb);
// The source surface as a pixman image with RGB meaning, wrapping its bits
// where the format allows and converting through the palette otherwise.
pixman_image_t *source_image(const SURFOBJ *src, XLATEOBJ *xlo);

// Unreferences a pixman image when leaving scope.
struct ImageRef {
  pixman_image_t *p = nullptr;
  explicit ImageRef(pixman_image_t *i) : p(i) {}
  ~ImageRef() {
    if (p) pixman_image_unref(p);
  }
  ImageRef(const ImageRef &) = delete;
  ImageRef &operator=(const ImageRef &) = delete;
};

// Composites a source through an 8-bit coverage mask (cairo A8 data) into
// the target's area. Without a mask size the mask covers exactly the area;
// otherwise (mask_x, mask_y) is the area's top-left corner in the mask.
void composite_mask(Target &t, pixman_image_t *source, int src_x, int src_y, const uint8_t *mask, int mask_stride,
                    int mask_width = 0, int mask_height = 0, int mask_x = 0, int mask_y = 0);

} // namespace qrgdi
