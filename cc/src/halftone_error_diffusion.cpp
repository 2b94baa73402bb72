// Plain error diffusion: every plane through the kernel with a threshold at
// half ink, serpentine by line number; skipped lines clear the error buffer.
#include "diffusion_kernel.h"
#include "halftone.h"

#include <algorithm>

namespace mcc4 {

void diffuse_threshold(MCC4_CONTEXT &ctx, const uint8_t *ink, int32_t *error, uint32_t w, bool forward,
                       uint8_t *out) {
  BitWriter bits(out, w, forward);
  diffuse_line(
      ink, error, w, forward, ctx.weight, [](int32_t v) { return v >= 128 * kOne ? 255 : 0; },
      [&](uint32_t x, int32_t level) { bits.put(x, level != 0); });
}

bool halftone_error_diffusion(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out) {
  const MCC4_PARAM &p = *ctx.param;
  uint32_t w = p.dwWidth;
  int32_t line = p.nLine;
  if (line != 0 && static_cast<int64_t>(ctx.last_line) < static_cast<int64_t>(line) - 1)
    std::fill(ctx.halftone_error.begin(), ctx.halftone_error.end(), 0);
  ctx.last_line = line;
  bool forward = (line & 1) == 0;
  for (uint32_t k = 0; k < ctx.planes; ++k)
    diffuse_threshold(ctx, ink + static_cast<size_t>(k) * w,
                      ctx.halftone_error.data() + static_cast<size_t>(k) * ctx.error_stride, w, forward,
                      out + static_cast<size_t>(k) * plane_bytes(w));
  return true;
}

} // namespace mcc4
