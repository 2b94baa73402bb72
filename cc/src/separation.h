// Separation of one RGB pixel into C, M, Y, K: contrast, grey removal,
// density and brightness tables, undercolour removal and black generation,
// tone curves, ink limit and duty scaling. A pure function of the pixel for
// one set of settings, which the conversion routines cache.
#pragma once
#include "context.h"
#include "wide.h"

namespace mcc4 {

// The record's settings as one line sees them.
struct SeparationSettings {
  int contrast = 0;
  bool density = false;
  bool brightness = false;
  bool ucr = true;            // undercolour removal and black generation
  bool simple_black = false;  // forced simple form
  bool ink_limit = false;
  uint8_t duty[4]{};          // K, C, M, Y
  uint8_t duty_mix[4]{};
};

SeparationSettings separation_settings(const MCC4_CONTEXT &ctx);

// Inks of a non-white pixel packed as C | M << 8 | Y << 16 | K << 24.
uint32_t separate(const MCC4_CONTEXT &ctx, const SeparationSettings &s, int r, int g, int b);

// The same for the first n - n % 8 of n non-white pixels (R | G << 8 |
// B << 16 each), eight at a time, on processors with AVX2 and settings
// without contrast (separation_wide_usable).
bool separation_wide_enabled();
void set_separation_wide_enabled(bool on); // tests only; on is the default
inline bool separation_wide_usable(const MCC4_CONTEXT &ctx, const SeparationSettings &s) {
  return s.contrast == 0 && ctx.wide_tables && separation_wide_enabled();
}
void separate_wide(const MCC4_CONTEXT &ctx, const SeparationSettings &s, const uint32_t *rgb, uint32_t *inks,
                   uint32_t n);
// The first n - n % 8 pixels of the R, G, B planes (white allowed: no ink)
// into the ink planes C, M, Y, K (stride bytes apart); returns the OR of the
// packed inks.
uint32_t separate_planes_wide(const MCC4_CONTEXT &ctx, const SeparationSettings &s, const uint8_t *r,
                              const uint8_t *g, const uint8_t *b, uint32_t n, uint8_t *ink, uint32_t stride);

} // namespace mcc4
