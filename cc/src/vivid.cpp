// Vivid: a saturation boost around the pixel's luminance, stronger for
// near-greys (r = 190 - 2s below s = 36, else 120); white and black stay.
#include "stages.h"

#include <cstdlib>

namespace mcc4 {

void vivid_pixel(uint8_t &R, uint8_t &G, uint8_t &B) {
  int r0 = R, g0 = G, b0 = B;
  if ((r0 & g0 & b0) == 255 || (r0 | g0 | b0) == 0) return;
  int t = 200 * r0 + 300 * g0 + 200 * b0;
  int dr = r0 - g0, db = b0 - g0;
  int s = std::abs(dr) + std::abs(db);
  int k = s < 36 ? 190 - 2 * s : 120;
  R = clamp_byte((t + 5 * k * dr - 2 * k * db) / 700);
  G = clamp_byte((t - 2 * k * dr - 2 * k * db) / 700);
  B = clamp_byte((t - 2 * k * dr + 5 * k * db) / 700);
}

void vivid_line(MCC4_CONTEXT &ctx, uint32_t w) {
  uint8_t *r = ctx.rgb.data(), *g = r + w, *b = g + w;
  // Runs of one colour cost one comparison (the cache starts at black, which
  // the formula keeps).
  uint8_t in[3] = {0, 0, 0}, res[3] = {0, 0, 0};
  for (uint32_t x = 0; x < w; ++x) {
    if (r[x] != in[0] || g[x] != in[1] || b[x] != in[2]) {
      in[0] = res[0] = r[x];
      in[1] = res[1] = g[x];
      in[2] = res[2] = b[x];
      vivid_pixel(res[0], res[1], res[2]);
    }
    r[x] = res[0];
    g[x] = res[1];
    b[x] = res[2];
  }
}

} // namespace mcc4
