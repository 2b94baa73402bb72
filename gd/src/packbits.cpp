// The PackBits encoder of the raster commands and the decoder the driver-side
// form merge uses to open a recorded block (see packbits.h).
#include "packbits.h"

#include <cstring>

namespace gd {

std::optional<std::size_t> packbits_encode(std::span<const BYTE> in, std::span<BYTE> out) {
  const std::size_t n = in.size();
  std::size_t i = 0, o = 0;
  while (i < n) {
    if (i + 1 < n && in[i] == in[i + 1]) {
      std::size_t j = i + 2;
      while (j < n && j - i < 128 && in[j] == in[i]) ++j;
      if (o + 2 > out.size()) return std::nullopt;
      out[o++] = static_cast<BYTE>(257 - (j - i)); // -(run - 1)
      out[o++] = in[i];
      i = j;
      continue;
    }
    // A literal runs until two equal bytes begin a repeat, or 128 bytes.
    std::size_t j = i + 1;
    while (j < n && j - i < 128 && !(j + 1 < n && in[j] == in[j + 1])) ++j;
    const std::size_t len = j - i;
    if (o + 1 + len > out.size()) return std::nullopt;
    out[o++] = static_cast<BYTE>(len - 1);
    std::memcpy(out.data() + o, in.data() + i, len);
    o += len;
    i = j;
  }
  return o;
}

std::optional<std::size_t> packbits_decode(std::span<const BYTE> in, std::span<BYTE> out) {
  std::size_t i = 0, o = 0;
  while (i < in.size()) {
    const BYTE h = in[i++];
    if (h == 0x80) continue;
    if (h < 0x80) {
      const std::size_t len = std::size_t{h} + 1;
      if (len > in.size() - i || len > out.size() - o) return std::nullopt;
      std::memcpy(out.data() + o, in.data() + i, len);
      i += len, o += len;
    } else {
      const std::size_t len = 257 - std::size_t{h};
      if (i >= in.size() || len > out.size() - o) return std::nullopt;
      std::memset(out.data() + o, in[i++], len);
      o += len;
    }
  }
  return o;
}

} // namespace gd
