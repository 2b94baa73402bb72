// The library's operations behind the exports: context creation and release,
// one line's conversion and the preview. The exports wrap them so that no
// fault or exception leaves the library.
#pragma once
#include "context.h"

namespace mcc4 {

MCC4_CONTEXT *init(MCC4_PARAM *param);
bool close(MCC4_CONTEXT *ctx);
bool execute(MCC4_CONTEXT &ctx, uint8_t *in, uint8_t *out);
int preview(const uint8_t *src, uint8_t *dst, const uint8_t *colour);

// Duty bytes: from the built-in table for the media, or the caller's.
void set_duty(MCC4_PARAM &param);
// Colour transform of the ICM path; false when it cannot be set up.
bool setup_icm(MCC4_CONTEXT &ctx);

} // namespace mcc4
