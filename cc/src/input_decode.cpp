// Input decoding: the line into three planes R, G, B, from planar input as
// it is or from interleaved pixels of 4 bytes (R, G, B, unused) or 3 bytes;
// and the colour-managed translation of interleaved input before that.
#include "icm.h"
#include "stages.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mcc4 {

void decode_input(MCC4_CONTEXT &ctx, const uint8_t *in, uint32_t w, uint32_t format) {
  uint8_t *r = ctx.rgb.data(), *g = r + w, *b = g + w;
  if ((format & 3u) == MCC4_IN_PLANAR) {
    std::memcpy(r, in, 3u * w);
    return;
  }
  if (format & MCC4_IN_3BYTE) {
    for (uint32_t x = 0; x < w; ++x, in += 3) {
      r[x] = in[0];
      g[x] = in[1];
      b[x] = in[2];
    }
  } else {
    uint32_t x = 0;
#ifdef __SSE2__
    // Sixteen 4-byte pixels at a time: mask or shift each channel into the
    // low byte of its 32-bit lane, then pack the lanes down to bytes.
    const __m128i low = _mm_set1_epi32(0xFF);
    auto channel = [&](const __m128i *v, int shift) {
      __m128i a = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(v), shift), low);
      __m128i b = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(v + 1), shift), low);
      __m128i c = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(v + 2), shift), low);
      __m128i d = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(v + 3), shift), low);
      return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    };
    for (; x + 16 <= w; x += 16) {
      const __m128i *v = reinterpret_cast<const __m128i *>(in + 4 * x);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(r + x), channel(v, 0));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(g + x), channel(v, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(b + x), channel(v, 16));
    }
#endif
    for (; x < w; ++x) {
      uint32_t v;
      std::memcpy(&v, in + 4 * x, 4);
      r[x] = static_cast<uint8_t>(v);
      g[x] = static_cast<uint8_t>(v >> 8);
      b[x] = static_cast<uint8_t>(v >> 16);
    }
  }
}

void translate_input(MCC4_CONTEXT &ctx, uint8_t *in, uint32_t w, uint32_t format) {
  bool four = !(format & MCC4_IN_3BYTE);
  size_t bytes = static_cast<size_t>(w) * (four ? 4 : 3);
  uint8_t *scratch = ctx.rgb.data(); // 4 x width bytes
  ctx.icm->translate(in, scratch, w, four);
  std::memcpy(in, scratch, bytes);
  std::memset(scratch, 0, bytes);
}

} // namespace mcc4
