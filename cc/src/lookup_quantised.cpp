// Quantised lookup: each RGB plane is diffused to the 16 node values 0, 17,
// ... 255 (the kernel on the quantiser's error buffer, odd lines forward),
// then every non-white pixel takes its node's entry through the gamma curve.
#include "diffusion_kernel.h"
#include "replacement.h"
#include "stages.h"

namespace mcc4 {
namespace {

// Nearest multiple of 17, halves rounding up, on values in 1/4096 units.
inline int32_t quantise(int32_t v) {
  constexpr int32_t low = 8 * kOne + kOne / 2;    // 8.5
  constexpr int32_t high = 246 * kOne + kOne / 2; // 246.5
  if (v < low) return 0;
  if (v >= high) return 255;
  return 17 * ((v - low) / (17 * kOne) + 1);
}

} // namespace

bool lookup_quantised(MCC4_CONTEXT &ctx, uint32_t w) {
  const MCC4_PARAM &p = *ctx.param;
  if (ctx.quantiser_error.size() < 3u * ctx.error_stride) return false;
  uint8_t *plane[3] = {ctx.rgb.data(), ctx.rgb.data() + w, ctx.rgb.data() + 2u * w};
  if (p.color.dwReplace & 1u) {
    auto entries = replacement_entries(p);
    if (!entries.empty())
      for (uint32_t x = 0; x < w; ++x) replace_colour(entries, plane[0][x], plane[1][x], plane[2][x]);
  }
  bool forward = (p.nLine & 1) != 0;
  for (int c = 0; c < 3; ++c) {
    uint8_t *v = plane[c];
    diffuse_line(
        v, ctx.quantiser_error.data() + static_cast<size_t>(c) * ctx.error_stride, w, forward, ctx.weight,
        quantise, [v](uint32_t x, int32_t level) { v[x] = static_cast<uint8_t>(level); });
  }
  for (uint32_t x = 0; x < w; ++x) {
    uint8_t R = plane[0][x], G = plane[1][x], B = plane[2][x];
    if ((R & G & B) == 255) continue;
    const uint8_t *node = ctx.lut + 3u * (R / 17u + 16u * (G / 17u) + 256u * (B / 17u));
    plane[0][x] = ctx.gamma[node[0]];
    plane[1][x] = ctx.gamma[node[1]];
    plane[2][x] = ctx.gamma[node[2]];
  }
  return true;
}

} // namespace mcc4
