// Per-plane state of the error diffusion kernel for the halftoning loops:
// one threshold plane, or the cyan-magenta pair, stepped pixel by pixel so
// that the planes of a line run side by side in one loop (their chains of
// dependent errors then overlap), with dots collected into whole bytes.
#pragma once
#include "diffusion_kernel.h"

#include <algorithm>
#include <cstring>

namespace mcc4 {

// The kernel's weights without the table: for |e| < 128 units the index
// error_index(e) is e >> 12, plus 256 when e is negative, so Wk[index] is
// wk x units(e) with units(e) = (e >> 12) + (e < 0). The plain threshold keeps
// every error inside that range (at most 127.x units either way), so these
// equal the table, and the table loads leave the chain of dependent pixels.
inline int32_t error_units(int32_t e) { return (e >> 12) - (e >> 31); }
inline int32_t carry_weight(int32_t e) { return error_units(e) * 2048; }

// trunc(e * K / 100), for every e with |e * K| < 2^31 (where the product is
// defined), as one multiply by K / 100 in 37 fraction bits rounded up and a
// shift, then one added back below zero. The constant exceeds K / 100 by
// d < 2^-37 (K is no multiple of 25, so K / 100 is no whole number of
// 2^-37), and |e| d < 2^(31 - 37) / K < 1/100, the least distance between
// e K / 100 and a whole number it is not: so the shifted product is
// floor(e K / 100) for e >= 0, and one below trunc for e < 0. Tested over
// that range.
template <int32_t K>
[[gnu::always_inline]] inline int32_t percent_of(int32_t e) {
  static_assert(K > 0 && K < 100 && K % 25 != 0);
  constexpr int64_t scale = (static_cast<int64_t>(K) << 37) / 100 + 1;
  return static_cast<int32_t>((static_cast<int64_t>(e) * scale) >> 37) - (e >> 31);
}

// A plane through the kernel with the plain threshold (a dot from 128 units).
struct ThresholdPlane {
  const uint8_t *in;
  int32_t *E;
  uint8_t *out;
  int32_t e1 = 0, e2 = 0; // errors one and two pixels back
  int32_t u1 = 0, u2 = 0; // their units
  uint32_t bits = 0;
  int32_t stored = 0;     // OR of every entry written on this line

  template <bool Forward>
  [[gnu::always_inline]] inline void step(uint32_t x) {
    int32_t v = kOne * in[x] + E[x + 2] + error_fraction(e2) + u1 * 2048;
    int32_t dot = v >= 128 * kOne;
    int32_t e = v - dot * (255 * kOne);
    int32_t u = error_units(e);
    bits = Forward ? (bits << 1) | static_cast<uint32_t>(dot) : (bits >> 1) | (static_cast<uint32_t>(dot) << 7);
    int32_t below = 320 * u + 592 * u1 + 1136 * u2;
    E[Forward ? x : x + 4] = below;
    stored |= below;
    e2 = e1;
    e1 = e;
    u2 = u1;
    u1 = u;
  }
  [[gnu::always_inline]] inline void store(uint32_t byte, unsigned pad) {
    out[byte] = static_cast<uint8_t>(bits << pad);
    bits = 0;
  }
  // Whether the eight pixels from x0 can be skipped: no ink, nothing stored
  // from the line above, and no whole unit of error behind. Then each step
  // makes no dot and writes 0 below, and only the fractions move on: two
  // pixels ahead, so after eight steps each is where it was, once reduced.
  [[gnu::always_inline]] inline bool quiet(uint32_t x0) const {
    if ((u1 | u2) != 0) return false;
    uint64_t ink8;
    std::memcpy(&ink8, in + x0, 8);
    if (ink8 != 0) return false;
    return (E[x0 + 2] | E[x0 + 3] | E[x0 + 4] | E[x0 + 5] | E[x0 + 6] | E[x0 + 7] | E[x0 + 8] | E[x0 + 9]) == 0;
  }
  template <bool Forward>
  [[gnu::always_inline]] inline void skip(uint32_t x0) {
    std::fill_n(E + (Forward ? x0 : x0 + 4), 8, 0);
    e1 = error_fraction(e1);
    e2 = error_fraction(e2);
  }
  template <bool Forward>
  void finish(uint32_t w) {
    if (Forward) {
      E[w] = 592 * u1 + 1136 * u2;
      E[w + 1] = 1136 * u1;
    } else {
      E[3] = 592 * u1 + 1136 * u2;
      E[2] = 1136 * u1;
    }
    stored |= (592 * u1 + 1136 * u2) | (1136 * u1);
  }
  // Whether the plane's error buffer is all zero after the line: what this
  // line wrote, and the two entries a line in this direction leaves alone.
  template <bool Forward>
  bool clear_after(uint32_t w) const {
    return stored == 0 && (Forward ? (E[w + 2] | E[w + 3]) : (E[0] | E[1])) == 0;
  }
};

// Cyan and magenta decided together from their summed values; with Decay,
// the stored errors are halved shift times as they are read.
template <bool Decay>
struct PairedPlanes {
  struct Colour {
    const uint8_t *in;
    int32_t *E;
    uint8_t *out;
    int32_t e1 = 0, e2 = 0; // errors of the last two pixels, after reduction
    int32_t r1 = 0, r2 = 0; // their fractions, passed two pixels ahead
    uint32_t bits = 0;

    [[gnu::always_inline]] inline int32_t value(uint32_t x, int shift) const {
      return kOne * in[x] + (Decay ? E[x + 2] >> shift : E[x + 2]) + percent_of<49>(e1) + r2;
    }
    template <bool Forward>
    [[gnu::always_inline]] inline void pass(uint32_t x, int32_t e) {
      int32_t r = error_fraction(e);
      e -= r & -static_cast<int32_t>(in[x] == 0);
      E[Forward ? x : x + 4] = percent_of<8>(e) + percent_of<14>(e1) + percent_of<28>(e2);
      e2 = e1;
      e1 = e;
      r2 = r1;
      r1 = r;
    }
    template <bool Forward>
    void finish(uint32_t w) {
      if (Forward) {
        E[w] = e1 * 14 / 100 + e2 * 28 / 100;
        E[w + 1] = e1 * 28 / 100;
      } else {
        E[3] = e1 * 14 / 100 + e2 * 28 / 100;
        E[2] = e1 * 28 / 100;
      }
    }
    [[gnu::always_inline]] inline void store(uint32_t byte, unsigned pad) {
      out[byte] = static_cast<uint8_t>(bits << pad);
      bits = 0;
    }
    // No ink, nothing stored from above and no error behind but fractions:
    // eight steps from x0 then make no dot (both values are fractions) and
    // write 0 below; each fraction is passed two ahead and dropped from its
    // error (no ink), so after eight steps the state is as it was.
    [[gnu::always_inline]] inline bool quiet(uint32_t x0) const {
      if ((e1 | e2) != 0) return false;
      uint64_t ink8;
      std::memcpy(&ink8, in + x0, 8);
      if (ink8 != 0) return false;
      return (E[x0 + 2] | E[x0 + 3] | E[x0 + 4] | E[x0 + 5] | E[x0 + 6] | E[x0 + 7] | E[x0 + 8] | E[x0 + 9]) == 0;
    }
    template <bool Forward>
    [[gnu::always_inline]] inline void skip(uint32_t x0) {
      std::fill_n(E + (Forward ? x0 : x0 + 4), 8, 0);
    }
    template <bool Forward>
    [[gnu::always_inline]] inline void put(int32_t dot) {
      bits = Forward ? (bits << 1) | static_cast<uint32_t>(dot) : (bits >> 1) | (static_cast<uint32_t>(dot) << 7);
    }
  };
  Colour c, m;
  int shift = 0;

  template <bool Forward>
  [[gnu::always_inline]] inline void step(uint32_t x) {
    constexpr int32_t half = 128 * kOne, full = 255 * kOne;
    int32_t vc = c.value(x, shift), vm = m.value(x, shift);
    int32_t s = vc + vm;
    // No dot below half; both from 383 units; otherwise one, chosen as the
    // rules for c > m and c <= m say.
    bool any = s >= half, both = s >= 383 * kOne;
    bool pick_m = vc > vm ? vm >= half : vc < half;
    int32_t dc = any & (both | !pick_m), dm = any & (both | pick_m);
    c.template put<Forward>(dc);
    m.template put<Forward>(dm);
    c.template pass<Forward>(x, vc - dc * full);
    m.template pass<Forward>(x, vm - dm * full);
  }
  [[gnu::always_inline]] inline void store(uint32_t byte, unsigned pad) {
    c.store(byte, pad);
    m.store(byte, pad);
  }
  [[gnu::always_inline]] inline bool quiet(uint32_t x0) const { return c.quiet(x0) && m.quiet(x0); }
  template <bool Forward>
  [[gnu::always_inline]] inline void skip(uint32_t x0) {
    c.template skip<Forward>(x0);
    m.template skip<Forward>(x0);
  }
  template <bool Forward>
  void finish(uint32_t w) {
    c.template finish<Forward>(w);
    m.template finish<Forward>(w);
  }
};

// Scans a line byte by byte in the given direction: planes.step(x) for every
// pixel, then planes.store(byte, pad) once its eight pixels (or the line's
// last) are done. Whole bytes where every plane is quiet (no ink, no error
// above or behind: white stretches of a label) take planes.skip(x0) instead
// of the eight steps, with the same result. Dots are shifted in from the
// right going forward and from
// the left going backward, so only a short last byte going forward needs
// padding. Everything is inlined so that the planes' state stays in registers.
template <bool Forward, class Planes>
[[gnu::always_inline]] inline void scan_line(uint32_t w, Planes &planes) {
  uint32_t full = w / 8, rest = w % 8;
  if (Forward) {
    for (uint32_t b = 0; b < full; ++b) {
      uint32_t x0 = b * 8;
      if (planes.quiet(x0)) planes.template skip<Forward>(x0);
      else
        for (unsigned j = 0; j < 8; ++j) planes.template step<Forward>(x0 + j);
      planes.store(b, 0);
    }
    if (rest) {
      for (unsigned j = 0; j < rest; ++j) planes.template step<Forward>(full * 8 + j);
      planes.store(full, 8 - rest);
    }
  } else {
    if (rest) {
      for (unsigned j = rest; j-- > 0;) planes.template step<Forward>(full * 8 + j);
      planes.store(full, 0);
    }
    for (uint32_t b = full; b-- > 0;) {
      uint32_t x0 = b * 8;
      if (planes.quiet(x0)) planes.template skip<Forward>(x0);
      else
        for (unsigned j = 8; j-- > 0;) planes.template step<Forward>(x0 + j);
      planes.store(b, 0);
    }
  }
}

} // namespace mcc4
