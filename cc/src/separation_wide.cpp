// The separation of eight pixels at a time, for processors with AVX2: the
// integer steps in eight 32-bit lanes with the tables read by gathers, the
// chromatic black generation in double precision four lanes at a time with
// the operations of separate() in the same order and truncation at the same
// points (no fused multiply-add), so every lane gives separate()'s result.
#include "separation.h"

#include <immintrin.h>

namespace mcc4 {
namespace {

#define QR770_WIDE __attribute__((target("avx2")))

// d v / 255 for d, v in 0..255 as (d v x 32897) >> 23: the constant exceeds
// 2^23 / 255 by 1/2, which moves no quotient below 65536 across a whole number.
constexpr bool duty_division_exact() {
  for (uint32_t x = 0; x <= 255u * 255u; ++x)
    if ((x * 32897u) >> 23 != x / 255u) return false;
  return true;
}
static_assert(duty_division_exact());

// table[i] for eight indices (the tables are padded, see WideTables).
QR770_WIDE inline __m256i lookup(const uint8_t *table, __m256i i) {
  __m256i all = _mm256_set1_epi32(-1);
  return _mm256_and_si256(
      _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int *>(table), i, all, 1),
      _mm256_set1_epi32(255));
}

// min(ink + trunc(w k L), 255), then trunc(min(a + U[k] ((w - 1) L + 1 + q), 255)).
QR770_WIDE inline __m128i add_back(__m128i ink, __m256d w, __m256d k, __m256d L, __m256d q, __m256d table) {
  const __m256d one = _mm256_set1_pd(1.0), top = _mm256_set1_pd(255.0);
  __m128i a = _mm_min_epi32(_mm_add_epi32(ink, _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_mul_pd(w, k), L))),
                            _mm_set1_epi32(255));
  __m256d inner = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(w, one), L), one), q);
  return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_add_pd(_mm256_cvtepi32_pd(a), _mm256_mul_pd(table, inner)), top));
}

// ratio[k] for four indices.
QR770_WIDE inline __m256d lookup4(const double *ratio, __m128i k) {
  return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), ratio, k, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
}

// The chromatic form of four lanes (c, m, y, k in, the add-back tables'
// values u0..u3 at k, q = u3[k] / k): see chromatic part of separate().
QR770_WIDE inline void chromatic4(__m128i &c, __m128i &m, __m128i &y, __m128i &k, __m128i u0, __m128i u1, __m128i u2,
                                  __m128i u3, __m256d q) {
  const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5), top = _mm256_set1_pd(255.0);
  __m256d X = _mm256_cvtepi32_pd(_mm_max_epi32(_mm_max_epi32(c, m), y));
  __m256d L = _mm256_div_pd(X, top);
  __m256d wc = _mm256_div_pd(_mm256_cvtepi32_pd(c), X), wm = _mm256_div_pd(_mm256_cvtepi32_pd(m), X),
          wy = _mm256_div_pd(_mm256_cvtepi32_pd(y), X);
  __m256d sh = _mm256_max_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(_mm256_sub_pd(one, wc), wm), wy), half),
                             _mm256_setzero_pd());
  __m256d f = _mm256_sub_pd(one, sh);
  L = _mm256_mul_pd(L, f);
  wc = _mm256_mul_pd(wc, f);
  wm = _mm256_mul_pd(wm, f);
  wy = _mm256_mul_pd(wy, f);
  __m256d K = _mm256_cvtepi32_pd(k), u = _mm256_cvtepi32_pd(u3);
  c = add_back(c, wc, K, L, q, _mm256_cvtepi32_pd(u0));
  m = add_back(m, wm, K, L, q, _mm256_cvtepi32_pd(u1));
  y = add_back(y, wy, K, L, q, _mm256_cvtepi32_pd(u2));
  k = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_add_pd(_mm256_mul_pd(K, L), _mm256_mul_pd(u, _mm256_sub_pd(one, L))), top));
}

QR770_WIDE inline __m128i low(__m256i v) { return _mm256_castsi256_si128(v); }
QR770_WIDE inline __m128i high(__m256i v) { return _mm256_extracti128_si256(v, 1); }
QR770_WIDE inline __m256i join(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }

// v x 510 / sum, truncated, where the sum is at least 511: the quotient of
// two small whole numbers is either whole (and exact in double precision)
// or at least 1/1020 from one, far more than the division's rounding.
QR770_WIDE inline __m128i limit4(__m128i v, __m256d sum) {
  return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm_mullo_epi32(v, _mm_set1_epi32(510))), sum));
}

// duty v / 255 with the single-ink duty where single, the mixed one elsewhere.
QR770_WIDE inline __m256i duty_scaled(__m256i v, uint8_t one_ink, uint8_t mixed, __m256i single) {
  __m256i d = _mm256_blendv_epi8(_mm256_set1_epi32(mixed), _mm256_set1_epi32(one_ink), single);
  return _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(d, v), _mm256_set1_epi32(32897)), 23);
}

} // namespace

bool separation_wide_available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

namespace {

// The inks of eight pixels px (R | G << 8 | B << 16, not white), packed.
QR770_WIDE inline __m256i separate8(const MCC4_CONTEXT &ctx, const SeparationSettings &s, __m256i px) {
  const WideTables &t = *ctx.wide_tables;
  const __m256i byte = _mm256_set1_epi32(255);
  __m256i r = _mm256_and_si256(px, byte), g = _mm256_and_si256(_mm256_srli_epi32(px, 8), byte),
          b = _mm256_and_si256(_mm256_srli_epi32(px, 16), byte);
  __m256i grey = _mm256_and_si256(_mm256_cmpeq_epi32(r, g), _mm256_cmpeq_epi32(g, b));
  __m256i top = _mm256_max_epi32(_mm256_max_epi32(r, g), b);
  __m256i k = _mm256_sub_epi32(byte, top);
  __m256i c = _mm256_sub_epi32(top, r), m = _mm256_sub_epi32(top, g), y = _mm256_sub_epi32(top, b);
  if (s.density) {
    c = lookup(ctx.density[0], c);
    m = lookup(ctx.density[1], m);
    y = lookup(ctx.density[2], y);
    k = lookup(ctx.density[3], k);
  }
  if (s.brightness) {
    c = lookup(ctx.brightness, c);
    m = lookup(ctx.brightness, m);
    y = lookup(ctx.brightness, y);
    k = lookup(ctx.brightness, k);
  }
  if (s.ucr) {
    __m256i u0 = lookup(t.ucabg[0], k), u1 = lookup(t.ucabg[1], k), u2 = lookup(t.ucabg[2], k),
            u3 = lookup(t.ucabg[3], k);
    __m256i simple = _mm256_or_si256(grey, _mm256_and_si256(_mm256_cmpeq_epi32(c, m), _mm256_cmpeq_epi32(m, y)));
    if (s.simple_black) simple = _mm256_set1_epi32(-1);
    __m256i cs = _mm256_min_epi32(_mm256_add_epi32(c, u0), byte), ms = _mm256_min_epi32(_mm256_add_epi32(m, u1), byte),
            ys = _mm256_min_epi32(_mm256_add_epi32(y, u2), byte);
    if (_mm256_movemask_epi8(simple) != -1) {
      // Lanes of the simple form compute nonsense here (0 / 0 among them),
      // which the blend below drops.
      __m128i cl = low(c), ml = low(m), yl = low(y), kl = low(k);
      __m128i ch = high(c), mh = high(m), yh = high(y), kh = high(k);
      chromatic4(cl, ml, yl, kl, low(u0), low(u1), low(u2), low(u3), lookup4(ctx.black_ratio, low(k)));
      chromatic4(ch, mh, yh, kh, high(u0), high(u1), high(u2), high(u3),
                 lookup4(ctx.black_ratio, high(k)));
      c = _mm256_blendv_epi8(join(cl, ch), cs, simple);
      m = _mm256_blendv_epi8(join(ml, mh), ms, simple);
      y = _mm256_blendv_epi8(join(yl, yh), ys, simple);
      k = _mm256_blendv_epi8(join(kl, kh), u3, simple);
    } else {
      c = cs;
      m = ms;
      y = ys;
      k = u3;
    }
  }
  c = lookup(t.trc[0], c);
  m = lookup(t.trc[1], m);
  y = lookup(t.trc[2], y);
  k = lookup(t.trc[3], k);
  if (s.ink_limit) {
    __m256i sum = _mm256_add_epi32(_mm256_add_epi32(c, m), _mm256_add_epi32(y, k));
    __m256i over = _mm256_cmpgt_epi32(sum, _mm256_set1_epi32(510));
    if (_mm256_movemask_epi8(over) != 0) {
      __m256d sl = _mm256_cvtepi32_pd(low(sum)), sh = _mm256_cvtepi32_pd(high(sum));
      c = _mm256_blendv_epi8(c, join(limit4(low(c), sl), limit4(high(c), sh)), over);
      m = _mm256_blendv_epi8(m, join(limit4(low(m), sl), limit4(high(m), sh)), over);
      y = _mm256_blendv_epi8(y, join(limit4(low(y), sl), limit4(high(y), sh)), over);
      k = _mm256_blendv_epi8(k, join(limit4(low(k), sl), limit4(high(k), sh)), over);
    }
  }
  // Duty: the single-ink bytes where at most one ink is left, else the
  // mixed ones (order K, C, M, Y).
  __m256i zero = _mm256_setzero_si256();
  __m256i none = _mm256_add_epi32(_mm256_add_epi32(_mm256_cmpeq_epi32(c, zero), _mm256_cmpeq_epi32(m, zero)),
                                  _mm256_add_epi32(_mm256_cmpeq_epi32(y, zero), _mm256_cmpeq_epi32(k, zero)));
  __m256i single = _mm256_cmpgt_epi32(_mm256_set1_epi32(-2), none); // three or four inks are 0
  c = duty_scaled(c, s.duty[1], s.duty_mix[1], single);
  m = duty_scaled(m, s.duty[2], s.duty_mix[2], single);
  y = duty_scaled(y, s.duty[3], s.duty_mix[3], single);
  k = duty_scaled(k, s.duty[0], s.duty_mix[0], single);
  __m256i packed = _mm256_or_si256(_mm256_or_si256(c, _mm256_slli_epi32(m, 8)),
                                   _mm256_or_si256(_mm256_slli_epi32(y, 16), _mm256_slli_epi32(k, 24)));
  return packed;
}

} // namespace

QR770_WIDE void separate_wide(const MCC4_CONTEXT &ctx, const SeparationSettings &s, const uint32_t *rgb, uint32_t *inks,
                              uint32_t n) {
  for (uint32_t i = 0; i + 8 <= n; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(inks + i),
                        separate8(ctx, s, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rgb + i))));
}

QR770_WIDE uint32_t separate_planes_wide(const MCC4_CONTEXT &ctx, const SeparationSettings &s, const uint8_t *r,
                                         const uint8_t *g, const uint8_t *b, uint32_t n, uint8_t *ink, uint32_t stride) {
  const __m256i white = _mm256_set1_epi32(0xFFFFFF);
  // Bytes of each ink of four pixels together within each half, then the
  // halves' four-byte groups side by side: C of all eight, M, Y, K.
  const __m256i by_ink = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9, 13,
                                          2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m256i used = _mm256_setzero_si256();
  uint32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    __m256i px = _mm256_or_si256(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(r + x))),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(g + x))), 8),
                        _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + x))), 16)));
    __m256i inks = _mm256_andnot_si256(_mm256_cmpeq_epi32(px, white), separate8(ctx, s, px));
    used = _mm256_or_si256(used, inks);
    __m256i planes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(inks, by_ink), order);
    __m128i cm = _mm256_castsi256_si128(planes), yk = _mm256_extracti128_si256(planes, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(ink + x), cm);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(ink + stride + x), _mm_unpackhi_epi64(cm, cm));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(ink + 2 * stride + x), yk);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(ink + 3 * stride + x), _mm_unpackhi_epi64(yk, yk));
  }
  __m128i u = _mm_or_si128(_mm256_castsi256_si128(used), _mm256_extracti128_si256(used, 1));
  u = _mm_or_si128(u, _mm_shuffle_epi32(u, _MM_SHUFFLE(1, 0, 3, 2)));
  u = _mm_or_si128(u, _mm_shuffle_epi32(u, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(u));
}

} // namespace mcc4
