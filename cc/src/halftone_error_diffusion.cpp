// Plain error diffusion: every plane through the kernel with a threshold at
// half ink, serpentine by line number; skipped lines clear the error buffer.
// The planes of a line run side by side in one loop.
#include "diffusion_planes.h"
#include "halftone.h"

#include <algorithm>

namespace mcc4 {
namespace {

template <int N>
struct Planes {
  ThresholdPlane p[N];
  template <bool Forward>
  [[gnu::always_inline]] inline void step(uint32_t x) {
    for (int k = 0; k < N; ++k) p[k].template step<Forward>(x);
  }
  [[gnu::always_inline]] inline void store(uint32_t byte, unsigned pad) {
    for (int k = 0; k < N; ++k) p[k].store(byte, pad);
  }
  [[gnu::always_inline]] inline bool quiet(uint32_t x0) const {
    for (int k = 0; k < N; ++k)
      if (!p[k].quiet(x0)) return false;
    return true;
  }
  template <bool Forward>
  [[gnu::always_inline]] inline void skip(uint32_t x0) {
    for (int k = 0; k < N; ++k) p[k].template skip<Forward>(x0);
  }
};

template <bool Forward, int N>
bool diffuse_planes(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out, uint32_t w) {
  Planes<N> planes;
  for (int k = 0; k < N; ++k)
    planes.p[k] = ThresholdPlane{ink + static_cast<size_t>(k) * w, ctx.halftone_error.data() + static_cast<size_t>(k) * ctx.error_stride,
                                 out + static_cast<size_t>(k) * plane_bytes(w)};
  scan_line<Forward>(w, planes);
  bool clear = true;
  for (int k = 0; k < N; ++k) {
    planes.p[k].template finish<Forward>(w);
    clear &= planes.p[k].template clear_after<Forward>(w);
  }
  return clear;
}

} // namespace

bool halftone_error_diffusion(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out) {
  const MCC4_PARAM &p = *ctx.param;
  uint32_t w = p.dwWidth;
  int32_t line = p.nLine;
  if (line != 0 && static_cast<int64_t>(ctx.last_line) < static_cast<int64_t>(line) - 1) {
    std::fill(ctx.halftone_error.begin(), ctx.halftone_error.end(), 0);
    ctx.halftone_error_clear = true;
  }
  ctx.last_line = line;
  bool forward = (line & 1) == 0;
  bool clear;
  if (ctx.planes == 1) clear = forward ? diffuse_planes<true, 1>(ctx, ink, out, w) : diffuse_planes<false, 1>(ctx, ink, out, w);
  else clear = forward ? diffuse_planes<true, 4>(ctx, ink, out, w) : diffuse_planes<false, 4>(ctx, ink, out, w);
  // Entries beyond w + 3 are never written, so they are still 0.
  ctx.halftone_error_clear = clear;
  return true;
}

} // namespace mcc4
