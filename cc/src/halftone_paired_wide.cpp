// The paired error diffusion with all four planes in one pass, for
// processors with AVX2: cyan, yellow, magenta and black sit in the four
// 32-bit lanes of one register (in that order, so that the signed 32 x 32-bit
// multiply, which reads lanes 0 and 2, takes cyan and magenta). The result is
// bit for bit that of the plane-by-plane routines; halftone_paired() chooses.
//
// A line runs in three steps. The planes' ink and stored errors are gathered
// into one four-lane value per pixel. The scan then works through the pixels
// in line order doing only what the next pixel waits for: the decision, the
// error, what is carried on; it leaves per pixel the dots and the error in
// the form the next line's entries are made from. Last, per plane with ink on
// the line, those entries are worked out eight pixels at a time and stored,
// and the dots packed into the plane's bytes; planes without ink on the line
// are not touched, as the method requires.
#include "halftone.h"
#include "halftone_wide.h"
#include "wide.h"

#include <immintrin.h>

namespace mcc4 {
namespace {

constexpr int32_t kHalf = 128 * kOne;
constexpr int32_t kBoth = 383 * kOne;
constexpr int32_t kFull = 255 * kOne;
constexpr int32_t kFraction = kOne - 1;

// Lanes 1 and 3 (yellow, black) of a four-lane blend.
constexpr int kThresholdLanes = 0b1010;
// Lane of each plane C, M, Y, K in the four-lane values.
constexpr int kLane[4] = {0, 2, 1, 3};

// trunc(a K / 100) in all eight lanes.
template <int32_t K>
QR770_WIDE inline __m256i percent8(__m256i a) {
  __m256i scale = _mm256_set1_epi32(kPercentScale<K>);
  __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(a, scale), 31);
  __m256i odd = _mm256_slli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), scale), 1);
  return _mm256_sub_epi32(_mm256_blend_epi32(even, odd, 0xAA), _mm256_srai_epi32(a, 31));
}

QR770_WIDE inline __m128i bytes4(const uint8_t *p) {
  int32_t v;
  __builtin_memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

QR770_WIDE inline void transpose_store(__m128i a, __m128i b, __m128i c, __m128i d, int32_t *out) {
  __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
  __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
  __m128i *o = reinterpret_cast<__m128i *>(out);
  _mm_storeu_si128(o, _mm_unpacklo_epi64(t0, t1));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi64(t0, t1));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi64(t2, t3));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi64(t2, t3));
}

// Four pixels of one plane: 4096 x ink plus the stored entries shifted down
// by count.
QR770_WIDE inline __m128i plane_base(__m128i in, const int32_t *e, __m128i count) {
  return _mm_add_epi32(_mm_slli_epi32(in, 12), _mm_sra_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(e)), count));
}

// Gathers the line: per pixel, 4096 x ink plus the entry it reads (cyan and
// magenta halved shift times), and the four ink bytes (C, Y, M, K).
QR770_WIDE void gather(const uint8_t *ink, const int32_t *E, uint32_t stride, uint32_t w, int shift, int32_t *base,
                       uint8_t *inks) {
  const uint8_t *C = ink, *M = ink + w, *Y = ink + 2 * w, *K = ink + 3 * w;
  const int32_t *Ec = E + 2, *Em = E + stride + 2, *Ey = E + 2 * stride + 2, *Ek = E + 3 * stride + 2;
  __m128i count = _mm_cvtsi32_si128(shift), none = _mm_setzero_si128();
  uint32_t x = 0;
  for (; x + 4 <= w; x += 4) {
    __m128i bc = bytes4(C + x), by = bytes4(Y + x), bm = bytes4(M + x), bk = bytes4(K + x);
    transpose_store(plane_base(_mm_cvtepu8_epi32(bc), Ec + x, count), plane_base(_mm_cvtepu8_epi32(by), Ey + x, none),
                    plane_base(_mm_cvtepu8_epi32(bm), Em + x, count), plane_base(_mm_cvtepu8_epi32(bk), Ek + x, none),
                    base + 4 * x);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(inks + 4 * x),
                     _mm_unpacklo_epi16(_mm_unpacklo_epi8(bc, by), _mm_unpacklo_epi8(bm, bk)));
  }
  for (; x < w; ++x) {
    const uint8_t in[4] = {C[x], Y[x], M[x], K[x]};
    const int32_t stored[4] = {Ec[x] >> shift, Ey[x], Em[x] >> shift, Ek[x]};
    for (int l = 0; l < 4; ++l) {
      base[4 * x + l] = kOne * in[l] + stored[l];
      inks[4 * x + l] = in[l];
    }
  }
}

// The scan in line order. Per pixel x it leaves in errors[x] the errors the
// next line's entries are made of (for cyan and magenta without the fraction
// where there was no ink) and in dots[x] the dots (bit 0 C, 1 Y, 2 M, 3 K).
template <bool Forward>
QR770_WIDE void scan(const int32_t *base, const uint8_t *inks, uint32_t w, int32_t *errors, uint8_t *dots) {
  const __m128i half = _mm_set1_epi32(kHalf - 1), both_at = _mm_set1_epi32(kBoth - 1);
  const __m128i full = _mm_set1_epi32(kFull), fraction = _mm_set1_epi32(kFraction);
  const __m128i tie = _mm_set_epi32(0, 1, 0, 0); // magenta's lane asks m >= c
  // The magnitude mask: all bits where there is ink, and for yellow and
  // black always; whole units only where cyan or magenta has none.
  const __m128i keep = _mm_set_epi32(-1, ~kFraction, -1, ~kFraction);
  __m128i carry = _mm_setzero_si128(), r1 = _mm_setzero_si128(), r2 = _mm_setzero_si128();
  for (uint32_t i = 0; i < w; ++i) {
    uint32_t x = Forward ? i : w - 1 - i;
    __m128i known = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(base + 4 * x)), r2);
    // Keeps the sum above from being regrouped with the carry, which would
    // put a second addition on the chain from one pixel to the next.
    __asm__("" : "+x"(known));
    __m128i v = _mm_add_epi32(known, carry);

    // Cyan and magenta: no dot below half of their sum, both from 383 units,
    // else one, which goes to cyan exactly when "c > m" differs from "c and m
    // both at half or more" (the four cases of the rule). Yellow and black:
    // a dot from half.
    __m128i other = _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
    __m128i sum = _mm_add_epi32(v, other);
    __m128i at_half = _mm_cmpgt_epi32(v, half);
    __m128i both_half = _mm_and_si128(at_half, _mm_shuffle_epi32(at_half, _MM_SHUFFLE(1, 0, 3, 2)));
    __m128i single = _mm_xor_si128(_mm_cmpgt_epi32(_mm_add_epi32(v, tie), other), both_half);
    __m128i pair = _mm_and_si128(_mm_cmpgt_epi32(sum, half), _mm_or_si128(_mm_cmpgt_epi32(sum, both_at), single));
    __m128i dot = _mm_blend_epi32(pair, at_half, kThresholdLanes);

    // The error, its fraction (passed two ahead), and the error with the
    // fraction taken out where cyan or magenta has no ink (the mask; it keeps
    // yellow and black whole).
    __m128i m = _mm_or_si128(_mm_cmpgt_epi32(_mm_cvtepu8_epi32(bytes4(inks + 4 * x)), _mm_setzero_si128()), keep);
    __m128i e = _mm_sub_epi32(v, _mm_and_si128(dot, full));
    __m128i magnitude = _mm_abs_epi32(e);
    __m128i r = _mm_sign_epi32(_mm_and_si128(magnitude, fraction), e);
    __m128i a = _mm_sign_epi32(_mm_and_si128(magnitude, m), e);

    // Carried on: 49 % of a (cyan, magenta); 2048 x units of e, the units
    // being e >> 12 plus one for a negative e (yellow, black).
    __m128i sign = _mm_srai_epi32(a, 31);
    __m128i q = _mm_sub_epi32(_mm_srli_epi64(_mm_mul_epi32(a, _mm_set1_epi32(kPercentScale<49>)), 31), sign);
    __m128i units = _mm_sub_epi32(_mm_srai_epi32(a, 12), sign);
    carry = _mm_blend_epi32(q, _mm_slli_epi32(units, 11), kThresholdLanes);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(errors + 4 * x), a);
    dots[x] = static_cast<uint8_t>(_mm_movemask_ps(_mm_castsi128_ps(dot)));
    r2 = r1;
    r1 = r;
  }
}

// The next-line entries of one plane from its errors T[j] = error of pixel
// j - 2 (two zeros before and after the line): going forward entry x takes
// 8, 14, 28 % (or 320, 592, 1136 x the units) of pixels x, x - 1, x - 2, for
// x = 0 .. w + 1; going backward entry j those of pixels j - 4, j - 3, j - 2,
// for j = 2 .. w + 3.
QR770_WIDE inline __m256i units8(__m256i e) { return _mm256_sub_epi32(_mm256_srai_epi32(e, 12), _mm256_srai_epi32(e, 31)); }

template <bool Pair>
QR770_WIDE inline __m256i entries8(const int32_t *near, const int32_t *mid, const int32_t *far) {
  __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(near));
  __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(mid));
  __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(far));
  if constexpr (Pair) return _mm256_add_epi32(_mm256_add_epi32(percent8<8>(a), percent8<14>(b)), percent8<28>(c));
  else
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(units8(a), _mm256_set1_epi32(320)),
                                             _mm256_madd_epi16(units8(b), _mm256_set1_epi32(592))),
                            _mm256_madd_epi16(units8(c), _mm256_set1_epi32(1136)));
}

template <bool Pair>
QR770_WIDE void plane_entries(const int32_t *T, uint32_t w, bool forward, int32_t *E) {
  // Forward: E[x] from T[x + 2], T[x + 1], T[x]; backward: E[j] from
  // T[j - 2], T[j - 1], T[j].
  uint32_t first = forward ? 0 : 2, end = forward ? w + 2 : w + 4;
  int near = forward ? 2 : -2, mid = forward ? 1 : -1;
  uint32_t j = first;
  for (; j + 8 <= end; j += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(E + j), entries8<Pair>(T + j + near, T + j + mid, T + j));
  for (; j < end; ++j) {
    int32_t a = T[j + near], b = T[j + mid], c = T[j];
    E[j] = Pair ? percent_scaled<8>(a) + percent_scaled<14>(b) + percent_scaled<28>(c)
                : 320 * error_units(a) + 592 * error_units(b) + 1136 * error_units(c);
  }
}

// Puts the errors of each lane into its own row of T (w + 4 entries per row,
// two zeros before and after the line).
QR770_WIDE void split_lanes(const int32_t *errors, uint32_t w, int32_t *T) {
  uint32_t row = w + 4;
  int32_t *t0 = T + 2, *t1 = t0 + row, *t2 = t1 + row, *t3 = t2 + row;
  for (int l = 0; l < 4; ++l) T[l * row] = T[l * row + 1] = T[l * row + w + 2] = T[l * row + w + 3] = 0;
  uint32_t x = 0;
  for (; x + 4 <= w; x += 4) {
    const __m128i *in = reinterpret_cast<const __m128i *>(errors + 4 * x);
    __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1), c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
    __m128i s0 = _mm_unpacklo_epi32(a, b), s1 = _mm_unpacklo_epi32(c, d);
    __m128i s2 = _mm_unpackhi_epi32(a, b), s3 = _mm_unpackhi_epi32(c, d);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(t0 + x), _mm_unpacklo_epi64(s0, s1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(t1 + x), _mm_unpackhi_epi64(s0, s1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(t2 + x), _mm_unpacklo_epi64(s2, s3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(t3 + x), _mm_unpackhi_epi64(s2, s3));
  }
  for (; x < w; ++x) {
    t0[x] = errors[4 * x];
    t1[x] = errors[4 * x + 1];
    t2[x] = errors[4 * x + 2];
    t3[x] = errors[4 * x + 3];
  }
}

// Stores the entries and packs the dots of the planes in `planes` (bit k:
// plane k).
QR770_WIDE void scatter(const int32_t *errors, const uint8_t *dots, uint32_t w, bool forward, unsigned planes,
                        int32_t *E, uint32_t stride, int32_t *T, uint8_t *out) {
  static const auto reversed = [] {
    struct Table {
      uint8_t v[256];
    } t{};
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
      t.v[i] = static_cast<uint8_t>(r);
    }
    return t;
  }();
  split_lanes(errors, w, T);
  uint32_t bytes = plane_bytes(w);
  for (int k = 0; k < 4; ++k) {
    if (!(planes >> k & 1)) continue;
    int lane = kLane[k];
    int32_t *Ek = E + static_cast<size_t>(k) * stride;
    const int32_t *row = T + static_cast<size_t>(lane) * (w + 4);
    if (k < 2) plane_entries<true>(row, w, forward, Ek);
    else plane_entries<false>(row, w, forward, Ek);
    // Eight pixels' dot masks side by side; the lane's bit of each moved to
    // the top of its byte and collected, leftmost pixel lowest, then
    // reversed so that the leftmost pixel is the most significant bit.
    uint8_t *o = out + static_cast<size_t>(k) * bytes;
    __m128i to_top = _mm_cvtsi32_si128(7 - lane);
    uint32_t whole = w / 8;
    for (uint32_t b = 0; b < whole; ++b) {
      __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(dots + 8 * b));
      o[b] = reversed.v[_mm_movemask_epi8(_mm_sll_epi64(d, to_top)) & 0xFF];
    }
    if (w % 8) {
      uint8_t byte = 0;
      for (uint32_t x = whole * 8; x < w; ++x) byte |= static_cast<uint8_t>(((dots[x] >> lane) & 1) << (7 - x % 8));
      o[whole] = byte;
    }
  }
}

} // namespace

void paired_wide_line(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out, unsigned planes, int shift, bool forward) {
  uint32_t w = ctx.param->dwWidth;
  WideScratch &s = ctx.wide;
  gather(ink, ctx.halftone_error.data(), ctx.error_stride, w, shift, s.base.data(), s.inks.data());
  if (forward) scan<true>(s.base.data(), s.inks.data(), w, s.errors.data(), s.dots.data());
  else scan<false>(s.base.data(), s.inks.data(), w, s.errors.data(), s.dots.data());
  scatter(s.errors.data(), s.dots.data(), w, forward, planes, ctx.halftone_error.data(), ctx.error_stride,
          s.plane.data(), out);
}

} // namespace mcc4
