// Ordered dither: a dot where the ink exceeds the plane's 16 x 16 threshold
// matrix at the pixel's position (full ink always prints, none never does).
// Planes without ink on the line are not written.
#include "halftone.h"

namespace mcc4 {

bool halftone_dither(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out) {
  const MCC4_PARAM &p = *ctx.param;
  uint32_t w = p.dwWidth;
  uint32_t planes = ctx.planes;
  uint32_t row = static_cast<uint32_t>(p.nLine) & 15u;
  for (uint32_t k = 0; k < planes; ++k) {
    if (!(ctx.ink_mask >> k & 1)) continue;
    const uint8_t *v = ink + static_cast<size_t>(k) * w;
    const uint8_t *m = ctx.dither[k] + row * 16;
    uint8_t *o = out + static_cast<size_t>(k) * plane_bytes(w);
    uint32_t x = 0;
    for (; x + 8 <= w; x += 8) {
      const uint8_t *t = m + (x & 15);
      uint8_t b = 0;
      for (int i = 0; i < 8; ++i) {
        uint8_t a = v[x + i];
        b |= static_cast<uint8_t>((a == 255) | ((a != 0) & (a > t[i]))) << (7 - i);
      }
      o[x >> 3] = b;
    }
    if (x < w) {
      uint8_t b = 0;
      for (uint32_t i = 0; x + i < w; ++i) {
        uint8_t a = v[x + i];
        b |= static_cast<uint8_t>((a == 255) | ((a != 0) & (a > m[(x + i) & 15]))) << (7 - i);
      }
      o[x >> 3] = b;
    }
  }
  return true;
}

} // namespace mcc4
