// Ordered dither: a dot where the ink exceeds the plane's 16 x 16 threshold
// matrix at the pixel's position (full ink always prints, none never does).
// Planes without ink on the line are not written. Sixteen pixels at a time
// against the matrix row (SSE2), then byte by byte.
#include "halftone.h"

#include <emmintrin.h>

namespace mcc4 {
namespace {

// Bit i to bit 7 - i: the comparison's mask has the leftmost pixel lowest.
struct BitReversal {
  uint8_t v[256];
  constexpr BitReversal() : v() {
    for (int i = 0; i < 256; ++i)
      for (int b = 0; b < 8; ++b)
        if (i >> b & 1) v[i] = static_cast<uint8_t>(v[i] | (0x80 >> b));
  }
};
constexpr BitReversal kReversed;

} // namespace

bool halftone_dither(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out) {
  const MCC4_PARAM &p = *ctx.param;
  uint32_t w = p.dwWidth;
  uint32_t planes = ctx.planes;
  uint32_t row = static_cast<uint32_t>(p.nLine) & 15u;
  for (uint32_t k = 0; k < planes; ++k) {
    if (!(ctx.ink_mask >> k & 1)) continue;
    const uint8_t *v = ink + static_cast<size_t>(k) * w;
    const uint8_t *m = ctx.dither[k] + row * 16;
    uint8_t *o = out + static_cast<size_t>(k) * plane_bytes(w);
    uint32_t x = 0;
    // Unsigned v > t as signed after flipping the top bits; v = 0 never
    // exceeds a threshold, so only v = 255 needs its own test.
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i threshold = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(m)), flip);
    const __m128i full = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; x + 16 <= w; x += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + x));
      __m128i dot = _mm_or_si128(_mm_cmpeq_epi8(a, full), _mm_cmpgt_epi8(_mm_xor_si128(a, flip), threshold));
      unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(dot));
      o[x >> 3] = kReversed.v[bits & 0xFF];
      o[(x >> 3) + 1] = kReversed.v[bits >> 8];
    }
    for (; x + 8 <= w; x += 8) {
      const uint8_t *t = m + (x & 15);
      uint8_t b = 0;
      for (int i = 0; i < 8; ++i) {
        uint8_t a = v[x + i];
        b |= static_cast<uint8_t>((a == 255) | ((a != 0) & (a > t[i]))) << (7 - i);
      }
      o[x >> 3] = b;
    }
    if (x < w) {
      uint8_t b = 0;
      for (uint32_t i = 0; x + i < w; ++i) {
        uint8_t a = v[x + i];
        b |= static_cast<uint8_t>((a == 255) | ((a != 0) & (a > m[(x + i) & 15]))) << (7 - i);
      }
      o[x >> 3] = b;
    }
  }
  return true;
}

} // namespace mcc4
