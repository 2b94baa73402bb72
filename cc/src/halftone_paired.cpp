// Paired error diffusion: cyan and magenta are decided together from their
// summed values so that their dots avoid each other in mid tones; yellow and
// black use the plain kernel in the same loop when they have ink. Skipped
// lines halve the stored cyan and magenta errors once per line skipped.
#include "diffusion_planes.h"
#include "halftone.h"
#include "halftone_wide.h"

#include <atomic>

namespace mcc4 {
namespace {

struct Line {
  MCC4_CONTEXT &ctx;
  const uint8_t *ink;
  uint8_t *out;
  uint32_t w;

  ThresholdPlane plane(int k) const {
    return ThresholdPlane{ink + static_cast<size_t>(k) * w, ctx.halftone_error.data() + static_cast<size_t>(k) * ctx.error_stride,
                          out + static_cast<size_t>(k) * plane_bytes(w)};
  }
};

// Pair (when Pair, its stored errors decayed when Decay), yellow (when Y)
// and black (when K) side by side.
template <bool Pair, bool Decay, bool Y, bool K>
struct Planes {
  PairedPlanes<Decay> pair{};
  ThresholdPlane y{}, k{};
  template <bool Forward>
  [[gnu::always_inline]] inline void step(uint32_t x) {
    if constexpr (Pair) pair.template step<Forward>(x);
    if constexpr (Y) y.template step<Forward>(x);
    if constexpr (K) k.template step<Forward>(x);
  }
  [[gnu::always_inline]] inline void store(uint32_t byte, unsigned pad) {
    if constexpr (Pair) pair.store(byte, pad);
    if constexpr (Y) y.store(byte, pad);
    if constexpr (K) k.store(byte, pad);
  }
  [[gnu::always_inline]] inline bool quiet(uint32_t x0) const {
    return (!Pair || pair.quiet(x0)) && (!Y || y.quiet(x0)) && (!K || k.quiet(x0));
  }
  template <bool Forward>
  [[gnu::always_inline]] inline void skip(uint32_t x0) {
    if constexpr (Pair) pair.template skip<Forward>(x0);
    if constexpr (Y) y.template skip<Forward>(x0);
    if constexpr (K) k.template skip<Forward>(x0);
  }
};

template <bool Forward, bool Decay>
void run_pair(const Line &l, int shift) {
  Planes<true, Decay, false, false> planes;
  planes.pair.c.in = l.ink;
  planes.pair.c.E = l.ctx.halftone_error.data();
  planes.pair.c.out = l.out;
  planes.pair.m.in = l.ink + l.w;
  planes.pair.m.E = l.ctx.halftone_error.data() + l.ctx.error_stride;
  planes.pair.m.out = l.out + plane_bytes(l.w);
  planes.pair.shift = shift;
  scan_line<Forward>(l.w, planes);
  planes.pair.template finish<Forward>(l.w);
}

// The pair in one loop, yellow and black in another (in two lanes when both
// have ink): all four planes' state in one loop does not fit the registers,
// and the spills cost more than the overlap of their chains gains. Most lines follow the last and read their
// stored errors as they are.
template <bool Forward, bool Pair, bool Y, bool K>
void run(const Line &l, int shift) {
  if constexpr (Pair) {
    if (shift) run_pair<Forward, true>(l, shift);
    else run_pair<Forward, false>(l, 0);
  }
  if constexpr (Y && K) {
    ThresholdLanes planes;
    ThresholdPlane y = l.plane(2), k = l.plane(3);
    planes.a = {y.in, y.E, y.out};
    planes.b = {k.in, k.E, k.out};
    scan_line<Forward>(l.w, planes);
    planes.template finish<Forward>(l.w);
  } else if constexpr (Y || K) {
    ThresholdPlane plane = l.plane(Y ? 2 : 3);
    scan_line<Forward>(l.w, plane);
    plane.template finish<Forward>(l.w);
  }
}

template <bool Forward>
void dispatch(const Line &l, unsigned planes, int shift) {
  using Fn = void (*)(const Line &, int);
  static const Fn table[8] = {run<Forward, false, false, false>, run<Forward, true, false, false>,
                              run<Forward, false, true, false>,  run<Forward, true, true, false>,
                              run<Forward, false, false, true>,  run<Forward, true, false, true>,
                              run<Forward, false, true, true>,   run<Forward, true, true, true>};
  table[planes & 7](l, shift);
}

std::atomic<bool> wide_enabled{true};

} // namespace

bool paired_wide_enabled() { return wide_enabled.load(std::memory_order_relaxed) && avx2_available(); }
void set_paired_wide_enabled(bool on) { wide_enabled.store(on, std::memory_order_relaxed); }

bool halftone_paired(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out) {
  const MCC4_PARAM &p = *ctx.param;
  uint32_t w = p.dwWidth;
  int32_t line = p.nLine;
  bool forward = (line & 1) == 0;
  uint8_t mask = ctx.ink_mask;
  bool pair = (mask & 3) != 0, y = (mask & 4) != 0, k = (mask & 8) != 0;
  int shift = 0;
  int32_t last = ctx.last_line_plane[0];
  if (pair && last != 0 && static_cast<int64_t>(last) != static_cast<int64_t>(line) - 1)
    shift = static_cast<int>((static_cast<uint32_t>(line) - static_cast<uint32_t>(last)) & 31u);
  unsigned planes = (pair ? 1u : 0u) | (y ? 2u : 0u) | (k ? 4u : 0u);
  Line l{ctx, ink, out, w};
  if (pair && !ctx.wide.base.empty() && paired_wide_enabled())
    paired_wide_line(ctx, ink, out, 3u | (y ? 4u : 0u) | (k ? 8u : 0u), shift, forward);
  else if (forward) dispatch<true>(l, planes, shift);
  else dispatch<false>(l, planes, shift);
  if (pair) ctx.last_line_plane[0] = ctx.last_line_plane[1] = line;
  if (y) ctx.last_line_plane[2] = line;
  if (k) ctx.last_line_plane[3] = line;
  return true;
}

} // namespace mcc4
