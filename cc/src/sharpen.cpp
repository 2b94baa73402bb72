// Sharpen filter: a 3 x 3 kernel (centre weight, -1 around it, divisor) over
// the previous, current and next input lines kept in the context, so the
// output lags the input by one line; the line's end pixels pass unchanged.
#include "stages.h"

#include <algorithm>
#include <cstring>

namespace mcc4 {

const SharpenKernel *sharpen_kernel(int filter) {
  static const SharpenKernel kernels[3] = {{13, 5}, {11, 3}, {9, 1}};
  return filter >= 1 && filter <= 3 ? &kernels[filter - 1] : nullptr;
}

bool sharpen_line(MCC4_CONTEXT &ctx, uint32_t w) {
  const SharpenKernel *k = sharpen_kernel(ctx.param->color.nFilter);
  auto &next = ctx.filter[0], &current = ctx.filter[1], &previous = ctx.filter[2];
  if (!k || next.size() < 3u * w || current.size() < 3u * w || previous.size() < 3u * w) return false;
  uint8_t *line = ctx.rgb.data();
  if (ctx.param->nLine == 0) {
    std::fill(previous.begin(), previous.end(), 255);
    std::memcpy(current.data(), line, 3u * w);
    return true; // the first line passes through
  }
  std::memcpy(next.data(), line, 3u * w);
  for (uint32_t plane = 0; plane < 3; ++plane) {
    const uint8_t *p = previous.data() + plane * w, *c = current.data() + plane * w, *n = next.data() + plane * w;
    uint8_t *o = line + plane * w;
    if (w == 0) continue;
    o[0] = c[0];
    o[w - 1] = c[w - 1];
    for (uint32_t x = 1; x + 1 < w; ++x) {
      int around = p[x - 1] + p[x] + p[x + 1] + c[x - 1] + c[x + 1] + n[x - 1] + n[x] + n[x + 1];
      o[x] = clamp_byte((k->centre * c[x] - around) / k->divisor);
    }
  }
  // previous := current, current := next: rotate the buffers.
  std::swap(previous, current);
  std::swap(current, next);
  return true;
}

} // namespace mcc4
