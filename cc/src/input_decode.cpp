// Input decoding: the line into three planes R, G, B, from planar input as
// it is or from interleaved pixels of 4 bytes (R, G, B, unused) or 3 bytes;
// and the colour-managed translation of interleaved input before that.
#include "icm.h"
#include "stages.h"

#include <cstring>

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
    for (uint32_t x = 0; x < w; ++x) {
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
