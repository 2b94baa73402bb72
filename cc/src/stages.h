// The per-line stages of the conversion pipeline, in the order MCC4Execution
// runs them, all working on the context's RGB work line (three planes of the
// line's width) or ink work line.
#pragma once
#include "context.h"

namespace mcc4 {

// Input decoding: planar or interleaved (3- or 4-byte) pixels into the RGB planes.
void decode_input(MCC4_CONTEXT &ctx, const uint8_t *in, uint32_t w, uint32_t format);
// Colour-managed translation of an interleaved input line, in place.
void translate_input(MCC4_CONTEXT &ctx, uint8_t *in, uint32_t w, uint32_t format);
// Saturation boost.
void vivid_line(MCC4_CONTEXT &ctx, uint32_t w);
// Grey with tone offsets.
void mono_tone_line(MCC4_CONTEXT &ctx, uint32_t w);
// 3 x 3 sharpen over the previous, current and next lines (one line delay).
bool sharpen_line(MCC4_CONTEXT &ctx, uint32_t w);
// RGB -> RGB lookup table: tetrahedral interpolation, or the quantised form.
void lookup_interpolated(MCC4_CONTEXT &ctx, uint32_t w);
bool lookup_quantised(MCC4_CONTEXT &ctx, uint32_t w);
// Inks given directly (C, M, Y, K), with duty scaling only.
void ink_input(MCC4_CONTEXT &ctx, const uint8_t *in, uint32_t w, uint32_t format);

// Conversion routines (RGB work line -> ink work line, ink-used mask).
bool convert_plain(MCC4_CONTEXT &ctx);
bool convert_replacing(MCC4_CONTEXT &ctx);
bool convert_mono(MCC4_CONTEXT &ctx);
bool convert_test_pattern(MCC4_CONTEXT &ctx);

// Vivid formula of one pixel (also used by the preview).
void vivid_pixel(uint8_t &r, uint8_t &g, uint8_t &b);
// Luminance in 1/4096 weights 1225, 2404, 467.
inline int luminance(int r, int g, int b) { return (1225 * r + 2404 * g + 467 * b) >> 12; }

// Tone offsets (R, G, B) for nTone 1..7; zero otherwise.
void tone_offsets(int tone, int8_t out[3]);

// Sharpen kernel nFilter 1..3: centre weight (others -1) and divisor.
struct SharpenKernel {
  int centre;
  int divisor;
};
const SharpenKernel *sharpen_kernel(int filter); // null outside 1..3

} // namespace mcc4
