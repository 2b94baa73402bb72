// Plain error diffusion: every plane through the kernel with a threshold at
// half ink, serpentine by line number; skipped lines clear the error buffer.
// The planes of a line run side by side in one loop.
#include "diffusion_planes.h"
#include "halftone.h"

#include <algorithm>

namespace mcc4 {
namespace {

// One plane (black only) alone; four as two pairs of lanes in one loop.
template <bool Forward>
bool diffuse_one(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out, uint32_t w) {
  ThresholdPlane plane{ink, ctx.halftone_error.data(), out};
  scan_line<Forward>(w, plane);
  plane.template finish<Forward>(w);
  return plane.template clear_after<Forward>(w);
}

struct FourPlanes {
  ThresholdLanes cm, yk;
  template <bool Forward>
  [[gnu::always_inline]] inline void step(uint32_t x) {
    cm.template step<Forward>(x);
    yk.template step<Forward>(x);
  }
  [[gnu::always_inline]] inline void store(uint32_t byte, unsigned pad) {
    cm.store(byte, pad);
    yk.store(byte, pad);
  }
  [[gnu::always_inline]] inline bool quiet(uint32_t x0) const { return cm.quiet(x0) && yk.quiet(x0); }
  template <bool Forward>
  [[gnu::always_inline]] inline void skip(uint32_t x0) {
    cm.template skip<Forward>(x0);
    yk.template skip<Forward>(x0);
  }
};

template <bool Forward>
bool diffuse_four(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out, uint32_t w) {
  FourPlanes planes;
  auto plane = [&](int k) {
    return ThresholdLanes::Plane{ink + static_cast<size_t>(k) * w, ctx.halftone_error.data() + static_cast<size_t>(k) * ctx.error_stride,
                                 out + static_cast<size_t>(k) * plane_bytes(w)};
  };
  planes.cm.a = plane(0);
  planes.cm.b = plane(1);
  planes.yk.a = plane(2);
  planes.yk.b = plane(3);
  scan_line<Forward>(w, planes);
  planes.cm.template finish<Forward>(w);
  planes.yk.template finish<Forward>(w);
  return planes.cm.template clear_after<Forward>(w) && planes.yk.template clear_after<Forward>(w);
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
  if (ctx.planes == 1) clear = forward ? diffuse_one<true>(ctx, ink, out, w) : diffuse_one<false>(ctx, ink, out, w);
  else clear = forward ? diffuse_four<true>(ctx, ink, out, w) : diffuse_four<false>(ctx, ink, out, w);
  // Entries beyond w + 3 are never written, so they are still 0.
  ctx.halftone_error_clear = clear;
  return true;
}

} // namespace mcc4
