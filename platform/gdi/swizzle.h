// Row conversion between the two 32-bit pixel layouts the engine meets:
// blue-lowest (cairo, DIBs) and red-lowest (the driver's surfaces).
#pragma once
#include <cstddef>
#include <cstdint>

namespace qrgdi {

// out[i] = in[i] with red and blue exchanged and the top byte set.
void swap_red_blue(const uint32_t *in, uint32_t *out, size_t n);

} // namespace qrgdi
