// Test-pattern conversion: a fixed set of exact colours selects solid inks
// (for printing the head's test patterns); every other colour prints nothing.
#include "stages.h"

namespace mcc4 {
namespace {

// Inks as bits 0 C, 1 M, 2 Y, 3 K.
uint8_t pattern_inks(uint8_t r, uint8_t g, uint8_t b) {
  struct Entry {
    uint8_t r, g, b, inks;
  };
  static const Entry table[] = {
      {0, 255, 255, 1},   {255, 0, 255, 2},   {255, 255, 0, 4}, {0, 0, 0, 8},
      {0, 0, 255, 3},     {0, 255, 0, 5},     {255, 0, 0, 6},   {2, 2, 2, 7},
      {1, 1, 1, 15},      {2, 255, 255, 9},   {255, 2, 255, 10}, {255, 255, 2, 12},
  };
  for (const Entry &e : table)
    if (e.r == r && e.g == g && e.b == b) return e.inks;
  return 0;
}

} // namespace

bool convert_test_pattern(MCC4_CONTEXT &ctx) {
  uint32_t w = ctx.param->dwWidth;
  const uint8_t *r = ctx.rgb.data(), *g = r + w, *b = g + w;
  uint8_t mask = 0;
  for (uint32_t x = 0; x < w; ++x) {
    uint8_t inks = pattern_inks(r[x], g[x], b[x]);
    for (int k = 0; k < 4; ++k) ctx.ink[k * w + x] = (inks >> k & 1) ? 255 : 0;
    mask |= inks;
  }
  ctx.ink_mask = mask;
  return true;
}

} // namespace mcc4
