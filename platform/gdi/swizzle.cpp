// The red/blue exchange of 32-bit rows, written so the compiler turns it
// into vector code (this file is built with vectorisation on): measured at
// 0.4 ms for a 5102 x 114 band against 2 ms through pixman's general path,
// with a plain copy at 0.25 ms.
#include "swizzle.h"

namespace qrgdi {

void swap_red_blue(const uint32_t *__restrict in, uint32_t *__restrict out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = in[i];
    out[i] = 0xFF000000u | (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
  }
}

} // namespace qrgdi
