// The error diffusion kernel shared by the halftoning methods and the RGB
// quantiser: fixed point with 12 fraction bits, weights from the context's
// 4 x 256 table, serpentine scan, whole fraction two pixels ahead.
#pragma once
#include <cstdint>

namespace mcc4 {

constexpr int32_t kOne = 4096;

// Bits 12..19 of e as a 32-bit two's complement number.
inline uint32_t error_index(int32_t e) { return (static_cast<uint32_t>(e) >> 12) & 255u; }
// Remainder below one unit, with the sign of e.
inline int32_t error_fraction(int32_t e) { return e % kOne; }
// For |e| < 128 units error_index(e) is e >> 12, plus 256 when e is
// negative, so the weight Wk[error_index(e)] is wk x error_units(e) with
// error_units(e) = (e >> 12) + (e < 0).
inline int32_t error_units(int32_t e) { return (e >> 12) - (e >> 31); }

// Fills the weight table: W0..W3 = 2048, 1136, 592, 320 times i, or times
// (i - 255) for i >= 128.
void build_weight_table(int32_t weight[4][256]);

// One line through the kernel. decide(v) returns the level (0..255) chosen
// for the value v; emit(x, level) receives it. E is the plane's error buffer
// (at least w + 4 entries).
template <class Decide, class Emit>
inline void diffuse_line(const uint8_t *in, int32_t *E, uint32_t w, bool forward,
                         const int32_t (&W)[4][256], Decide decide, Emit emit) {
  int32_t e1 = 0, e2 = 0; // errors one and two pixels back in scan order
  if (forward) {
    for (uint32_t x = 0; x < w; ++x) {
      int32_t v = kOne * in[x] + E[x + 2] + W[0][error_index(e1)] + error_fraction(e2);
      int32_t level = decide(v);
      int32_t e = v - kOne * level;
      emit(x, level);
      E[x] = W[3][error_index(e)] + W[2][error_index(e1)] + W[1][error_index(e2)];
      e2 = e1;
      e1 = e;
    }
    E[w] = W[2][error_index(e1)] + W[1][error_index(e2)];
    E[w + 1] = W[1][error_index(e1)];
  } else {
    for (uint32_t x = w; x-- > 0;) {
      int32_t v = kOne * in[x] + E[x + 2] + W[0][error_index(e1)] + error_fraction(e2);
      int32_t level = decide(v);
      int32_t e = v - kOne * level;
      emit(x, level);
      E[x + 4] = W[3][error_index(e)] + W[2][error_index(e1)] + W[1][error_index(e2)];
      e2 = e1;
      e1 = e;
    }
    E[3] = W[2][error_index(e1)] + W[1][error_index(e2)];
    E[2] = W[1][error_index(e1)];
  }
}

} // namespace mcc4
