// Black-only conversion: luminance through the gamma curve, inverted into
// the black tone curve and scaled by the single-ink duty.
#include "stages.h"

namespace mcc4 {

bool convert_mono(MCC4_CONTEXT &ctx) {
  const MCC4_PARAM &p = *ctx.param;
  uint32_t w = p.dwWidth;
  const uint8_t *r = ctx.rgb.data(), *g = r + w, *b = g + w;
  uint8_t *k = ctx.ink.data();
  unsigned duty = p.byDuty[0];
  uint8_t used = 0;
  for (uint32_t x = 0; x < w; ++x) {
    uint8_t v = 0;
    if ((r[x] & g[x] & b[x]) != 255) {
      int y = luminance(r[x], g[x], b[x]);
      v = static_cast<uint8_t>(duty * ctx.trc[3][255 - ctx.gamma[y]] / 255u);
    }
    k[x] = v;
    used |= v;
  }
  ctx.ink_mask = used ? 1 : 0;
  return true;
}

} // namespace mcc4
