// Paired error diffusion: cyan and magenta are decided together from their
// summed values so that their dots avoid each other in mid tones; yellow and
// black use the plain kernel. Skipped lines halve the stored cyan and magenta
// errors once per line skipped.
#include "diffusion_kernel.h"
#include "halftone.h"

namespace mcc4 {
namespace {

// Error state of one colour within the pair.
struct PairColour {
  const uint8_t *ink;
  int32_t *E;
  int32_t e1 = 0, e2 = 0; // errors of the last two pixels (after reduction)
  int32_t r1 = 0, r2 = 0; // their fractions, passed two pixels ahead
  int32_t value = 0;
};

inline void pass_error(PairColour &c, int32_t e, uint32_t x, bool forward) {
  int32_t r = error_fraction(e);
  if (c.ink[x] == 0) e -= r;
  int32_t entry = e * 8 / 100 + c.e1 * 14 / 100 + c.e2 * 28 / 100;
  c.E[forward ? x : x + 4] = entry;
  c.e2 = c.e1;
  c.e1 = e;
  c.r2 = c.r1;
  c.r1 = r;
}

inline void finish_line(PairColour &c, uint32_t w, bool forward) {
  if (forward) {
    c.E[w] = c.e1 * 14 / 100 + c.e2 * 28 / 100;
    c.E[w + 1] = c.e1 * 28 / 100;
  } else {
    c.E[3] = c.e1 * 14 / 100 + c.e2 * 28 / 100;
    c.E[2] = c.e1 * 28 / 100;
  }
}

void diffuse_pair(MCC4_CONTEXT &ctx, const uint8_t *cyan, const uint8_t *magenta, uint32_t w, bool forward,
                  int shift, uint8_t *out_c, uint8_t *out_m) {
  PairColour c{cyan, ctx.halftone_error.data()};
  PairColour m{magenta, ctx.halftone_error.data() + ctx.error_stride};
  BitWriter bits_c(out_c, w, forward), bits_m(out_m, w, forward);
  constexpr int32_t half = 128 * kOne, full = 255 * kOne;
  for (uint32_t i = 0; i < w; ++i) {
    uint32_t x = forward ? i : w - 1 - i;
    int32_t vc = kOne * cyan[x] + (c.E[x + 2] >> shift) + c.e1 * 49 / 100 + c.r2;
    int32_t vm = kOne * magenta[x] + (m.E[x + 2] >> shift) + m.e1 * 49 / 100 + m.r2;
    int32_t s = vc + vm;
    bool dot_c = false, dot_m = false;
    if (s < half) {
    } else if (s >= 383 * kOne) {
      dot_c = dot_m = true;
    } else if (vc > vm) {
      (vm >= half ? dot_m : dot_c) = true;
    } else {
      (vc >= half ? dot_c : dot_m) = true;
    }
    bits_c.put(x, dot_c);
    bits_m.put(x, dot_m);
    pass_error(c, vc - (dot_c ? full : 0), x, forward);
    pass_error(m, vm - (dot_m ? full : 0), x, forward);
  }
  finish_line(c, w, forward);
  finish_line(m, w, forward);
}

} // namespace

bool halftone_paired(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out) {
  const MCC4_PARAM &p = *ctx.param;
  uint32_t w = p.dwWidth;
  int32_t line = p.nLine;
  bool forward = (line & 1) == 0;
  uint32_t bytes = plane_bytes(w);
  uint8_t mask = ctx.ink_mask;
  if (mask & 3) {
    int32_t last = ctx.last_line_plane[0];
    int shift = 0;
    if (last != 0 && static_cast<int64_t>(last) != static_cast<int64_t>(line) - 1)
      shift = static_cast<int>((static_cast<uint32_t>(line) - static_cast<uint32_t>(last)) & 31u);
    diffuse_pair(ctx, ink, ink + w, w, forward, shift, out, out + bytes);
    ctx.last_line_plane[0] = ctx.last_line_plane[1] = line;
  }
  for (uint32_t k = 2; k < 4; ++k) {
    if (!(mask >> k & 1)) continue;
    diffuse_threshold(ctx, ink + static_cast<size_t>(k) * w,
                      ctx.halftone_error.data() + static_cast<size_t>(k) * ctx.error_stride, w, forward,
                      out + static_cast<size_t>(k) * bytes);
    ctx.last_line_plane[k] = line;
  }
  return true;
}

} // namespace mcc4
