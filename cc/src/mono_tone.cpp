// Mono tone: every non-white pixel becomes its luminance plus the tone
// offsets of nTone (a warm, cool or neutral grey); white stays white.
#include "stages.h"

namespace mcc4 {

void tone_offsets(int tone, int8_t out[3]) {
  static const int8_t table[7][3] = {{0, 0, 0},    {30, -30, -30}, {10, -20, 30}, {-20, 0, 0},
                                     {-20, 30, 0}, {20, 20, -30},  {30, 0, -20}};
  for (int i = 0; i < 3; ++i) out[i] = (tone >= 1 && tone <= 7) ? table[tone - 1][i] : 0;
}

void mono_tone_line(MCC4_CONTEXT &ctx, uint32_t w) {
  uint8_t *r = ctx.rgb.data(), *g = r + w, *b = g + w;
  for (uint32_t x = 0; x < w; ++x) {
    if ((r[x] & g[x] & b[x]) == 255) continue;
    int y = luminance(r[x], g[x], b[x]);
    r[x] = clamp_byte(y + ctx.tone[0]);
    g[x] = clamp_byte(y + ctx.tone[1]);
    b[x] = clamp_byte(y + ctx.tone[2]);
  }
}

} // namespace mcc4
