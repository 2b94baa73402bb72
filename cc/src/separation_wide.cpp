// The separation of eight pixels at a time, for processors with AVX2: the
// integer steps in eight 32-bit lanes with the tables read per lane, the
// chromatic black generation in double precision four lanes at a time with
// the operations of separate() in the same order and truncation at the same
// points (no fused multiply-add), so every lane gives separate()'s result.
#include "separation.h"
#include "wide.h"

#include <immintrin.h>

namespace mcc4 {
namespace {


// d v / 255 for d, v in 0..255 as (d v x 32897) >> 23: the constant exceeds
// 2^23 / 255 by 1/2, which moves no quotient below 65536 across a whole number.
constexpr bool duty_division_exact() {
  for (uint32_t x = 0; x <= 255u * 255u; ++x)
    if ((x * 32897u) >> 23 != x / 255u) return false;
  return true;
}
static_assert(duty_division_exact());

// table[i] for eight indices, by plain loads: on processors with the
// gather-sampling fix a gather instruction costs more than eight loads.
QR770_WIDE inline __m256i lookup(const uint8_t *table, __m256i i) {
  alignas(32) int32_t at[8], v[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(at), i);
  for (int j = 0; j < 8; ++j) v[j] = table[at[j]];
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(v));
}

// The add-back tables U0..U3 at k (one load per pixel from their packed
// copy) and the black ratio u3[k] / k, for eight pixels.
struct AddBack {
  __m256i u0, u1, u2, u3;
  __m256d q_low, q_high;
};
QR770_WIDE inline AddBack add_back_tables(const WideTables &t, const double *ratio, __m256i k) {
  alignas(32) int32_t at[8];
  alignas(32) uint32_t u[8];
  alignas(32) double q[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(at), k);
  for (int j = 0; j < 8; ++j) {
    u[j] = t.ucabg4[at[j]];
    q[j] = ratio[at[j]];
  }
  __m256i packed = _mm256_load_si256(reinterpret_cast<const __m256i *>(u)), byte = _mm256_set1_epi32(255);
  return {_mm256_and_si256(packed, byte), _mm256_and_si256(_mm256_srli_epi32(packed, 8), byte),
          _mm256_and_si256(_mm256_srli_epi32(packed, 16), byte), _mm256_srli_epi32(packed, 24),
          _mm256_load_pd(q), _mm256_load_pd(q + 4)};
}

// min(ink + trunc(w k L), 255), then trunc(min(a + U[k] ((w - 1) L + 1 + q), 255)).
QR770_WIDE inline __m128i add_back(__m128i ink, __m256d w, __m256d k, __m256d L, __m256d q, __m256d table) {
  const __m256d one = _mm256_set1_pd(1.0), top = _mm256_set1_pd(255.0);
  __m128i a = _mm_min_epi32(_mm_add_epi32(ink, _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_mul_pd(w, k), L))),
                            _mm_set1_epi32(255));
  __m256d inner = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(w, one), L), one), q);
  return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_add_pd(_mm256_cvtepi32_pd(a), _mm256_mul_pd(table, inner)), top));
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

namespace {

// The inks of eight pixels px (R | G << 8 | B << 16, not white), packed.
// Every step is done for each of N groups of eight pixels in turn, so that
// the groups' long chains of dependent operations run side by side.
#define EACH(j) _Pragma("GCC unroll 4") for (int j = 0; j < N; ++j)

// The inks of N groups of eight pixels px (R | G << 8 | B << 16, not
// white), packed.
template <int N>
QR770_WIDE inline void separate8(const MCC4_CONTEXT &ctx, const SeparationSettings &s, const __m256i *px, __m256i *out) {
  const WideTables &t = *ctx.wide_tables;
  const __m256i byte = _mm256_set1_epi32(255);
  __m256i c[N], m[N], y[N], k[N], grey[N];
  EACH(j) {
    __m256i r = _mm256_and_si256(px[j], byte), g = _mm256_and_si256(_mm256_srli_epi32(px[j], 8), byte),
            b = _mm256_and_si256(_mm256_srli_epi32(px[j], 16), byte);
    grey[j] = _mm256_and_si256(_mm256_cmpeq_epi32(r, g), _mm256_cmpeq_epi32(g, b));
    __m256i top = _mm256_max_epi32(_mm256_max_epi32(r, g), b);
    k[j] = _mm256_sub_epi32(byte, top);
    c[j] = _mm256_sub_epi32(top, r);
    m[j] = _mm256_sub_epi32(top, g);
    y[j] = _mm256_sub_epi32(top, b);
  }
  if (s.density) EACH(j) {
      c[j] = lookup(ctx.density[0], c[j]);
      m[j] = lookup(ctx.density[1], m[j]);
      y[j] = lookup(ctx.density[2], y[j]);
      k[j] = lookup(ctx.density[3], k[j]);
    }
  if (s.brightness) EACH(j) {
      c[j] = lookup(ctx.brightness, c[j]);
      m[j] = lookup(ctx.brightness, m[j]);
      y[j] = lookup(ctx.brightness, y[j]);
      k[j] = lookup(ctx.brightness, k[j]);
    }
  if (s.ucr) {
    __m256i u0[N], u1[N], u2[N], u3[N], simple[N];
    __m256d ql[N], qh[N];
    int all_simple = -1;
    EACH(j) {
      AddBack ab = add_back_tables(t, ctx.black_ratio, k[j]);
      u0[j] = ab.u0;
      u1[j] = ab.u1;
      u2[j] = ab.u2;
      u3[j] = ab.u3;
      ql[j] = ab.q_low;
      qh[j] = ab.q_high;
      simple[j] = s.simple_black ? _mm256_set1_epi32(-1)
                                 : _mm256_or_si256(grey[j], _mm256_and_si256(_mm256_cmpeq_epi32(c[j], m[j]),
                                                                             _mm256_cmpeq_epi32(m[j], y[j])));
      all_simple &= _mm256_movemask_epi8(simple[j]);
    }
    if (all_simple != -1) {
      // Lanes of the simple form compute nonsense here (0 / 0 among them),
      // which the blend below drops.
      __m128i cl[N], ml[N], yl[N], kl[N], ch[N], mh[N], yh[N], kh[N];
      EACH(j) {
        cl[j] = low(c[j]), ml[j] = low(m[j]), yl[j] = low(y[j]), kl[j] = low(k[j]);
        ch[j] = high(c[j]), mh[j] = high(m[j]), yh[j] = high(y[j]), kh[j] = high(k[j]);
      }
      EACH(j) {
        chromatic4(cl[j], ml[j], yl[j], kl[j], low(u0[j]), low(u1[j]), low(u2[j]), low(u3[j]),
                   ql[j]);
        chromatic4(ch[j], mh[j], yh[j], kh[j], high(u0[j]), high(u1[j]), high(u2[j]), high(u3[j]),
                   qh[j]);
      }
      EACH(j) {
        __m256i cs = _mm256_min_epi32(_mm256_add_epi32(c[j], u0[j]), byte);
        __m256i ms = _mm256_min_epi32(_mm256_add_epi32(m[j], u1[j]), byte);
        __m256i ys = _mm256_min_epi32(_mm256_add_epi32(y[j], u2[j]), byte);
        c[j] = _mm256_blendv_epi8(join(cl[j], ch[j]), cs, simple[j]);
        m[j] = _mm256_blendv_epi8(join(ml[j], mh[j]), ms, simple[j]);
        y[j] = _mm256_blendv_epi8(join(yl[j], yh[j]), ys, simple[j]);
        k[j] = _mm256_blendv_epi8(join(kl[j], kh[j]), u3[j], simple[j]);
      }
    } else {
      EACH(j) {
        c[j] = _mm256_min_epi32(_mm256_add_epi32(c[j], u0[j]), byte);
        m[j] = _mm256_min_epi32(_mm256_add_epi32(m[j], u1[j]), byte);
        y[j] = _mm256_min_epi32(_mm256_add_epi32(y[j], u2[j]), byte);
        k[j] = u3[j];
      }
    }
  }
  EACH(j) {
    c[j] = lookup(ctx.trc[0], c[j]);
    m[j] = lookup(ctx.trc[1], m[j]);
    y[j] = lookup(ctx.trc[2], y[j]);
    k[j] = lookup(ctx.trc[3], k[j]);
  }
  if (s.ink_limit) EACH(j) {
      __m256i sum = _mm256_add_epi32(_mm256_add_epi32(c[j], m[j]), _mm256_add_epi32(y[j], k[j]));
      __m256i over = _mm256_cmpgt_epi32(sum, _mm256_set1_epi32(510));
      if (_mm256_movemask_epi8(over) != 0) {
        __m256d sl = _mm256_cvtepi32_pd(low(sum)), sh = _mm256_cvtepi32_pd(high(sum));
        c[j] = _mm256_blendv_epi8(c[j], join(limit4(low(c[j]), sl), limit4(high(c[j]), sh)), over);
        m[j] = _mm256_blendv_epi8(m[j], join(limit4(low(m[j]), sl), limit4(high(m[j]), sh)), over);
        y[j] = _mm256_blendv_epi8(y[j], join(limit4(low(y[j]), sl), limit4(high(y[j]), sh)), over);
        k[j] = _mm256_blendv_epi8(k[j], join(limit4(low(k[j]), sl), limit4(high(k[j]), sh)), over);
      }
    }
  // Duty: the single-ink bytes where at most one ink is left, else the
  // mixed ones (order K, C, M, Y).
  EACH(j) {
    __m256i zero = _mm256_setzero_si256();
    __m256i none = _mm256_add_epi32(_mm256_add_epi32(_mm256_cmpeq_epi32(c[j], zero), _mm256_cmpeq_epi32(m[j], zero)),
                                    _mm256_add_epi32(_mm256_cmpeq_epi32(y[j], zero), _mm256_cmpeq_epi32(k[j], zero)));
    __m256i single = _mm256_cmpgt_epi32(_mm256_set1_epi32(-2), none); // three or four inks are 0
    __m256i cd = duty_scaled(c[j], s.duty[1], s.duty_mix[1], single);
    __m256i md = duty_scaled(m[j], s.duty[2], s.duty_mix[2], single);
    __m256i yd = duty_scaled(y[j], s.duty[3], s.duty_mix[3], single);
    __m256i kd = duty_scaled(k[j], s.duty[0], s.duty_mix[0], single);
    out[j] = _mm256_or_si256(_mm256_or_si256(cd, _mm256_slli_epi32(md, 8)),
                             _mm256_or_si256(_mm256_slli_epi32(yd, 16), _mm256_slli_epi32(kd, 24)));
  }
}

#undef EACH

} // namespace

QR770_WIDE void separate_wide(const MCC4_CONTEXT &ctx, const SeparationSettings &s, const uint32_t *rgb, uint32_t *inks,
                              uint32_t n) {
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i px[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(rgb + i)),
                     _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rgb + i + 8))}, out[2];
    separate8<2>(ctx, s, px, out);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(inks + i), out[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(inks + i + 8), out[1]);
  }
  for (; i + 8 <= n; i += 8) {
    __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rgb + i)), out;
    separate8<1>(ctx, s, &px, &out);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(inks + i), out);
  }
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
  auto load = [&](uint32_t x) QR770_WIDE {
    return _mm256_or_si256(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(r + x))),
        _mm256_or_si256(
            _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(g + x))), 8),
            _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(b + x))), 16)));
  };
  auto store = [&](uint32_t x, __m256i px, __m256i inks) QR770_WIDE {
    inks = _mm256_andnot_si256(_mm256_cmpeq_epi32(px, white), inks);
    used = _mm256_or_si256(used, inks);
    __m256i planes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(inks, by_ink), order);
    __m128i cm = _mm256_castsi256_si128(planes), yk = _mm256_extracti128_si256(planes, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(ink + x), cm);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(ink + stride + x), _mm_unpackhi_epi64(cm, cm));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(ink + 2 * stride + x), yk);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(ink + 3 * stride + x), _mm_unpackhi_epi64(yk, yk));
  };
  uint32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    __m256i px[2] = {load(x), load(x + 8)}, inks[2];
    separate8<2>(ctx, s, px, inks);
    store(x, px[0], inks[0]);
    store(x + 8, px[1], inks[1]);
  }
  for (; x + 8 <= n; x += 8) {
    __m256i px = load(x), inks;
    separate8<1>(ctx, s, &px, &inks);
    store(x, px, inks);
  }
  __m128i u = _mm_or_si128(_mm256_castsi256_si128(used), _mm256_extracti128_si256(used, 1));
  u = _mm_or_si128(u, _mm_shuffle_epi32(u, _MM_SHUFFLE(1, 0, 3, 2)));
  u = _mm_or_si128(u, _mm_shuffle_epi32(u, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(u));
}

} // namespace mcc4
