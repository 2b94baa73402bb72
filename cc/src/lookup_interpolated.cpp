// Lookup table stage: RGB -> RGB through the 16 x 16 x 16 table by
// tetrahedral interpolation with integer weights summing to 17, then the
// gamma curve. White bypasses the table; replacement colours come first.
#include "replacement.h"
#include "stages.h"

namespace mcc4 {
namespace {

inline void interpolate(const uint8_t *lut, const uint8_t *gamma, uint8_t &R, uint8_t &G, uint8_t &B) {
  unsigned i = R / 17u, j = G / 17u, k = B / 17u;
  unsigned r = R % 17u, g = G % 17u, b = B % 17u;
  // Neighbours beyond index 15 only ever carry weight 0: read index 15 instead.
  unsigned di = i < 15 ? 3u : 0u, dj = j < 15 ? 48u : 0u, dk = k < 15 ? 768u : 0u;
  const uint8_t *base = lut + 3u * (i + 16u * j + 256u * k);
  const uint8_t *far = base + di + dj + dk;
  const uint8_t *second, *third;
  unsigned w0, w1, w2, w3;
  if (g < r) {
    if (b < g) {
      second = base + di; third = base + di + dj;
      w0 = 17 - r; w1 = r - g; w2 = g - b; w3 = b;
    } else if (r < b) {
      second = base + dk; third = base + di + dk;
      w0 = 17 - b; w1 = b - r; w2 = r - g; w3 = g;
    } else {
      second = base + di; third = base + di + dk;
      w0 = 17 - r; w1 = r - b; w2 = b - g; w3 = g;
    }
  } else {
    if (b < r) {
      second = base + dj; third = base + di + dj;
      w0 = 17 - g; w1 = g - r; w2 = r - b; w3 = b;
    } else if (g < b) {
      second = base + dk; third = base + dj + dk;
      w0 = 17 - b; w1 = b - g; w2 = g - r; w3 = r;
    } else {
      second = base + dj; third = base + dj + dk;
      w0 = 17 - g; w1 = g - b; w2 = b - r; w3 = r;
    }
  }
  R = gamma[(base[0] * w0 + second[0] * w1 + third[0] * w2 + far[0] * w3) / 17u];
  G = gamma[(base[1] * w0 + second[1] * w1 + third[1] * w2 + far[1] * w3) / 17u];
  B = gamma[(base[2] * w0 + second[2] * w1 + third[2] * w2 + far[2] * w3) / 17u];
}

} // namespace

void lookup_interpolated(MCC4_CONTEXT &ctx, uint32_t w) {
  uint8_t *r = ctx.rgb.data(), *g = r + w, *b = g + w;
  const MCC4_PARAM &p = *ctx.param;
  auto entries = (p.color.dwReplace & 1u) ? replacement_entries(p) : std::span<const RECEIPTCOL_ENTRY>{};
  // One-pixel cache, starting at black -> black (the table's black node and
  // the gamma curves map 0 to 0).
  uint8_t in[3] = {0, 0, 0}, res[3] = {0, 0, 0};
  for (uint32_t x = 0; x < w; ++x) {
    uint8_t R = r[x], G = g[x], B = b[x];
    if (!entries.empty()) replace_colour(entries, R, G, B);
    if ((R & G & B) != 255) {
      if (R != in[0] || G != in[1] || B != in[2]) {
        in[0] = res[0] = R;
        in[1] = res[1] = G;
        in[2] = res[2] = B;
        interpolate(ctx.lut, ctx.gamma, res[0], res[1], res[2]);
      }
      R = res[0];
      G = res[1];
      B = res[2];
    }
    r[x] = R;
    g[x] = G;
    b[x] = B;
  }
}

} // namespace mcc4
