// Per-plane state of the error diffusion kernel for the halftoning loops:
// one threshold plane, or the cyan-magenta pair, stepped pixel by pixel so
// that the planes of a line run side by side in one loop (their chains of
// dependent errors then overlap), with dots collected into whole bytes.
#pragma once
#include "diffusion_kernel.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace mcc4 {

// The kernel's weights without the table (error_units in
// diffusion_kernel.h): the plain threshold keeps every error inside the range
// where they equal the table, and the table loads leave the chain of
// dependent pixels.
inline int32_t carry_weight(int32_t e) { return error_units(e) * 2048; }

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

// Two planes through the kernel with the plain threshold, in 32-bit lanes 0
// and 2 of SSE2 registers (the other lanes carry no meaning). The threshold
// keeps each error within 128 units, so the units fit 16 bits and each
// weight is one 16-bit multiply-add; each pixel's units are spread at once,
// 320 below it now and 592 and 1136 in two running sums for the entries
// behind it.
struct ThresholdLanes {
  struct Plane {
    const uint8_t *in;
    int32_t *E;
    uint8_t *out;
  };
  Plane a{}, b{};
  __m128i carry = _mm_setzero_si128();  // 2048 x units of the last error
  __m128i below1 = _mm_setzero_si128(); // 592 x units of the last + 1136 x the one before
  __m128i below2 = _mm_setzero_si128(); // 1136 x units of the last
  __m128i e1 = _mm_setzero_si128(), e2 = _mm_setzero_si128(); // the last two errors
  __m128i bits = _mm_setzero_si128();
  __m128i stored = _mm_setzero_si128(); // OR of every entry written on this line

  static __m128i lanes(int32_t first, int32_t second) {
    return _mm_unpacklo_epi64(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second));
  }
  static int32_t first_of(__m128i v) { return _mm_cvtsi128_si32(v); }
  static int32_t second_of(__m128i v) { return _mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v)); }

  template <bool Forward>
  [[gnu::always_inline]] inline void step(uint32_t x) {
    __m128i ink = lanes(a.in[x], b.in[x]);
    __m128i above = lanes(a.E[x + 2], b.E[x + 2]);
    // The fraction of e two back, with its sign.
    __m128i round = _mm_and_si128(_mm_srai_epi32(e2, 31), _mm_set1_epi32(kOne - 1));
    __m128i fraction = _mm_sub_epi32(e2, _mm_andnot_si128(_mm_set1_epi32(kOne - 1), _mm_add_epi32(e2, round)));
    __m128i v = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(ink, 12), above), _mm_add_epi32(fraction, carry));
    __m128i dot = _mm_cmpgt_epi32(v, _mm_set1_epi32(128 * kOne - 1));
    __m128i e = _mm_sub_epi32(v, _mm_and_si128(dot, _mm_set1_epi32(255 * kOne)));
    __m128i units = _mm_sub_epi32(_mm_srai_epi32(e, 12), _mm_srai_epi32(e, 31));
    __m128i out = _mm_add_epi32(_mm_madd_epi16(units, _mm_set1_epi32(320)), below1);
    below1 = _mm_add_epi32(_mm_madd_epi16(units, _mm_set1_epi32(592)), below2);
    below2 = _mm_madd_epi16(units, _mm_set1_epi32(1136));
    carry = _mm_madd_epi16(units, _mm_set1_epi32(2048));
    uint32_t at = Forward ? x : x + 4;
    a.E[at] = first_of(out);
    b.E[at] = second_of(out);
    stored = _mm_or_si128(stored, out);
    e2 = e1;
    e1 = e;
    __m128i d = _mm_srli_epi32(dot, 31);
    bits = Forward ? _mm_or_si128(_mm_slli_epi32(bits, 1), d) : _mm_or_si128(_mm_srli_epi32(bits, 1), _mm_slli_epi32(d, 7));
  }
  [[gnu::always_inline]] inline void store(uint32_t byte, unsigned pad) {
    a.out[byte] = static_cast<uint8_t>(static_cast<uint32_t>(first_of(bits)) << pad);
    b.out[byte] = static_cast<uint8_t>(static_cast<uint32_t>(second_of(bits)) << pad);
    bits = _mm_setzero_si128();
  }
  // As ThresholdPlane::quiet: no ink, nothing stored above, nothing owed
  // from behind; the errors behind are then fractions, each of which comes
  // back to its place, once reduced, after eight steps.
  [[gnu::always_inline]] inline bool quiet(uint32_t x0) const {
    __m128i owed = _mm_or_si128(carry, _mm_or_si128(below1, below2));
    if ((first_of(owed) | second_of(owed)) != 0) return false;
    uint64_t ink_a, ink_b;
    std::memcpy(&ink_a, a.in + x0, 8);
    std::memcpy(&ink_b, b.in + x0, 8);
    if ((ink_a | ink_b) != 0) return false;
    __m128i p = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a.E + x0 + 2)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(a.E + x0 + 6)));
    __m128i q = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b.E + x0 + 2)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(b.E + x0 + 6)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(p, q), _mm_setzero_si128())) == 0xFFFF;
  }
  template <bool Forward>
  [[gnu::always_inline]] inline void skip(uint32_t x0) {
    std::fill_n(a.E + (Forward ? x0 : x0 + 4), 8, 0);
    std::fill_n(b.E + (Forward ? x0 : x0 + 4), 8, 0);
    int32_t fa = first_of(e1) % kOne, fb = second_of(e1) % kOne;
    int32_t ga = first_of(e2) % kOne, gb = second_of(e2) % kOne;
    e1 = lanes(fa, fb);
    e2 = lanes(ga, gb);
  }
  template <bool Forward>
  void finish(uint32_t w) {
    uint32_t first = Forward ? w : 3, second = Forward ? w + 1 : 2;
    a.E[first] = first_of(below1);
    b.E[first] = second_of(below1);
    a.E[second] = first_of(below2);
    b.E[second] = second_of(below2);
    stored = _mm_or_si128(stored, _mm_or_si128(below1, below2));
  }
  template <bool Forward>
  bool clear_after(uint32_t w) const {
    if ((first_of(stored) | second_of(stored)) != 0) return false;
    return (Forward ? (a.E[w + 2] | a.E[w + 3] | b.E[w + 2] | b.E[w + 3]) : (a.E[0] | a.E[1] | b.E[0] | b.E[1])) == 0;
  }
};

// trunc(e * K / 100) of the errors in 32-bit lanes 0 and 2, for every e with
// |e * K| < 2^31: the magnitude times K / 100 in S fraction bits rounded up
// (a 32-bit constant), shifted down, the sign put back. The constant exceeds
// K / 100 by d < 2^-S, and |e| d < 1/100 (the least distance between |e| K /
// 100 and a whole number it is not) over that range, so the product gives
// floor(|e| K / 100). Tested over the range.
template <int32_t K>
[[gnu::always_inline]] inline __m128i percent_lanes(__m128i e) {
  constexpr int S = K <= 8 ? 35 : K <= 14 ? 34 : 33;
  constexpr uint64_t scale = ((static_cast<uint64_t>(K) << S) + 99) / 100;
  static_assert(scale < (1ull << 32) && K % 25 != 0);
  __m128i sign = _mm_srai_epi32(e, 31);
  __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(e, sign), sign);
  __m128i q = _mm_srli_epi64(_mm_mul_epu32(magnitude, _mm_set1_epi32(static_cast<int32_t>(scale))), S);
  return _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
}

// Cyan and magenta decided together from their summed values, cyan in 32-bit
// lane 0 and magenta in lane 2 of SSE2 registers (the other lanes carry no
// meaning), so that both colours take each operation at once. With Decay,
// the stored errors are halved shift times as they are read. Each pixel's
// error is spread at once: its 8 % goes below it now, its 14 % and 28 % wait
// in two sums for the entries behind it, its 49 % is the next pixel's carry.
template <bool Decay>
struct PairedPlanes {
  struct Colour {
    const uint8_t *in;
    int32_t *E;
    uint8_t *out;
  };
  Colour c{}, m{};
  int shift = 0;
  __m128i carry = _mm_setzero_si128();                  // 49 % of the last error
  __m128i below1 = _mm_setzero_si128();                 // 14 % of the last + 28 % of the one before
  __m128i below2 = _mm_setzero_si128();                 // 28 % of the last
  __m128i r1 = _mm_setzero_si128(), r2 = _mm_setzero_si128(); // fractions of the last two
  __m128i bits = _mm_setzero_si128();

  static __m128i lanes(int32_t cyan, int32_t magenta) {
    return _mm_unpacklo_epi64(_mm_cvtsi32_si128(cyan), _mm_cvtsi32_si128(magenta));
  }
  static int32_t cyan_of(__m128i v) { return _mm_cvtsi128_si32(v); }
  static int32_t magenta_of(__m128i v) { return _mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v)); }

  template <bool Forward>
  [[gnu::always_inline]] inline void step(uint32_t x) {
    __m128i ink = lanes(c.in[x], m.in[x]);
    __m128i stored = lanes(c.E[x + 2], m.E[x + 2]);
    if constexpr (Decay) stored = _mm_sra_epi32(stored, _mm_cvtsi32_si128(shift));
    __m128i v = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(ink, 12), stored), _mm_add_epi32(carry, r2));
    __m128i other = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
    __m128i sum = _mm_add_epi32(v, other);
    // No dot below half; both from 383 units; otherwise one: cyan when
    // c > m and m < half, or c <= m and c >= half; magenta else.
    __m128i any = _mm_cmpgt_epi32(sum, _mm_set1_epi32(128 * kOne - 1));
    __m128i both = _mm_cmpgt_epi32(sum, _mm_set1_epi32(383 * kOne - 1));
    __m128i greater = _mm_cmpgt_epi32(v, other);                       // lane 0: c > m
    __m128i at_half = _mm_cmpgt_epi32(v, _mm_set1_epi32(128 * kOne - 1)); // c >= half, m >= half
    __m128i other_at_half = _mm_shuffle_epi32(at_half, _MM_SHUFFLE(1, 0, 3, 2));
    __m128i cyan = _mm_or_si128(_mm_andnot_si128(other_at_half, greater), _mm_andnot_si128(greater, at_half));
    __m128i one = _mm_xor_si128(_mm_shuffle_epi32(cyan, _MM_SHUFFLE(0, 0, 0, 0)), _mm_set_epi32(0, -1, 0, 0));
    __m128i dot = _mm_and_si128(any, _mm_or_si128(both, one));
    __m128i e = _mm_sub_epi32(v, _mm_and_si128(dot, _mm_set1_epi32(255 * kOne)));
    // The fraction with the sign of e; taken out of e where there is no ink.
    __m128i r = _mm_sub_epi32(e, _mm_andnot_si128(_mm_set1_epi32(kOne - 1),
                                                  _mm_add_epi32(e, _mm_and_si128(_mm_srai_epi32(e, 31), _mm_set1_epi32(kOne - 1)))));
    e = _mm_sub_epi32(e, _mm_and_si128(r, _mm_cmpeq_epi32(ink, _mm_setzero_si128())));
    __m128i out = _mm_add_epi32(percent_lanes<8>(e), below1);
    below1 = _mm_add_epi32(percent_lanes<14>(e), below2);
    below2 = percent_lanes<28>(e);
    carry = percent_lanes<49>(e);
    uint32_t at = Forward ? x : x + 4;
    c.E[at] = cyan_of(out);
    m.E[at] = magenta_of(out);
    r2 = r1;
    r1 = r;
    __m128i d = _mm_srli_epi32(dot, 31);
    bits = Forward ? _mm_or_si128(_mm_slli_epi32(bits, 1), d) : _mm_or_si128(_mm_srli_epi32(bits, 1), _mm_slli_epi32(d, 7));
  }
  [[gnu::always_inline]] inline void store(uint32_t byte, unsigned pad) {
    c.out[byte] = static_cast<uint8_t>(static_cast<uint32_t>(cyan_of(bits)) << pad);
    m.out[byte] = static_cast<uint8_t>(static_cast<uint32_t>(magenta_of(bits)) << pad);
    bits = _mm_setzero_si128();
  }
  // No ink, nothing stored from above and nothing owed from behind but
  // fractions: eight steps from x0 then make no dot (both values are
  // fractions) and write 0 below; each fraction is passed two ahead and
  // dropped from its error (no ink), so after eight steps the state is as it
  // was.
  [[gnu::always_inline]] inline bool quiet(uint32_t x0) const {
    __m128i owed = _mm_or_si128(carry, _mm_or_si128(below1, below2));
    if ((cyan_of(owed) | magenta_of(owed)) != 0) return false;
    uint64_t ink_c, ink_m;
    std::memcpy(&ink_c, c.in + x0, 8);
    std::memcpy(&ink_m, m.in + x0, 8);
    if ((ink_c | ink_m) != 0) return false;
    __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(c.E + x0 + 2)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(c.E + x0 + 6)));
    __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(m.E + x0 + 2)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(m.E + x0 + 6)));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(a, b), _mm_setzero_si128())) == 0xFFFF;
  }
  template <bool Forward>
  [[gnu::always_inline]] inline void skip(uint32_t x0) {
    std::fill_n(c.E + (Forward ? x0 : x0 + 4), 8, 0);
    std::fill_n(m.E + (Forward ? x0 : x0 + 4), 8, 0);
  }
  template <bool Forward>
  void finish(uint32_t w) {
    uint32_t first = Forward ? w : 3, second = Forward ? w + 1 : 2;
    c.E[first] = cyan_of(below1);
    m.E[first] = magenta_of(below1);
    c.E[second] = cyan_of(below2);
    m.E[second] = magenta_of(below2);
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
