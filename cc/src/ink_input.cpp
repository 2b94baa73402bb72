// Input that is already ink (C, M, Y, K interleaved or as four planes): only
// the duty scaling applies. A black-only context keeps the K channel.
#include "stages.h"

namespace mcc4 {

void ink_input(MCC4_CONTEXT &ctx, const uint8_t *in, uint32_t w, uint32_t format) {
  const MCC4_PARAM &p = *ctx.param;
  bool planar = (format & 3u) == MCC4_IN_PLANAR;
  uint8_t used = 0;
  for (uint32_t x = 0; x < w; ++x) {
    uint8_t v[4];
    for (int k = 0; k < 4; ++k) v[k] = planar ? in[static_cast<size_t>(k) * w + x] : in[4 * x + k];
    int n = (v[0] != 0) + (v[1] != 0) + (v[2] != 0) + (v[3] != 0);
    const BYTE *duty = n <= 1 ? p.byDuty : p.byDutyMix; // K, C, M, Y
    uint8_t out[4] = {static_cast<uint8_t>(duty[1] * v[0] / 255), static_cast<uint8_t>(duty[2] * v[1] / 255),
                      static_cast<uint8_t>(duty[3] * v[2] / 255), static_cast<uint8_t>(duty[0] * v[3] / 255)};
    if (ctx.planes == 1) {
      ctx.ink[x] = out[3];
      used |= out[3] ? 1 : 0;
    } else {
      for (int k = 0; k < 4; ++k) {
        ctx.ink[static_cast<size_t>(k) * w + x] = out[k];
        used |= static_cast<uint8_t>((out[k] != 0) << k);
      }
    }
  }
  ctx.ink_mask = used;
  return;
}

} // namespace mcc4
