// The three halftoning routines: ink line (one byte per ink per pixel) in,
// one bit per dot per ink out, planes back to back of (width + 7) / 8 bytes.
#pragma once
#include "context.h"

namespace mcc4 {

inline uint32_t plane_bytes(uint32_t width) { return (width + 7) / 8; }

bool halftone_dither(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out);
bool halftone_error_diffusion(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out);
bool halftone_paired(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out);

} // namespace mcc4
