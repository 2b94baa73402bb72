// The four-plane paired error diffusion for processors with AVX2 (see
// halftone_paired_wide.cpp), and the switch the tests use to run both forms.
#pragma once
#include "context.h"
#include "diffusion_kernel.h"
#include "wide.h"

namespace mcc4 {

// trunc(a K / 100) as the four-plane form works it out: (a x scale) >> 31
// with scale = ceil(K 2^31 / 100) is floor(a K / 100) for a >= 0 and, for
// a < 0, one less than that exactly when a K / 100 is whole; adding 1 for a
// negative a then truncates toward zero. The scale's excess, under 2^-31 per
// unit of a, stays below the 1/100 that separates a K / 100 from a whole
// number while |a| < 2^24; the errors of the method stay within a few
// hundred units (2^22).
template <int32_t K>
constexpr int32_t kPercentScale = static_cast<int32_t>(((static_cast<int64_t>(K) << 31) + 99) / 100);
template <int32_t K>
constexpr int32_t percent_scaled(int32_t a) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * kPercentScale<K>) >> 31) - (a >> 31);
}

// Whether the four-plane form is used (where the processor has AVX2).
bool paired_wide_enabled();
void set_paired_wide_enabled(bool on); // tests only; on is the default

// One line of the paired method with the pair active: planes has bit 0 and 1
// set and bits 2, 3 for yellow and black when they have ink; shift halves the
// stored cyan and magenta errors as they are read.
void paired_wide_line(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out, unsigned planes, int shift, bool forward);

} // namespace mcc4
