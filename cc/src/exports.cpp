// The five exports. Each checks its arguments and runs the operation under a
// guard, so an exception (an allocation that fails, for one) returns the
// export's failure value instead of leaving the library.
#include "lifetime.h"

QR770_EXPORT MCC4_CONTEXT *MCC4Init(MCC4_PARAM *param) {
  try {
    return mcc4::init(param);
  } catch (...) {
    return nullptr;
  }
}

QR770_EXPORT INT MCC4Close(MCC4_CONTEXT *ctx) {
  try {
    return mcc4::close(ctx) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

QR770_EXPORT MCC4_CONTEXT *MCC4Reset(MCC4_CONTEXT *ctx, MCC4_PARAM *param) {
  if (ctx && MCC4Close(ctx) == 0) return nullptr;
  return MCC4Init(param);
}

QR770_EXPORT INT MCC4Execution(MCC4_CONTEXT *ctx, BYTE *in, BYTE *out) {
  if (!ctx || !in || !out || !ctx->param) return 0;
  try {
    return mcc4::execute(*ctx, in, out) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

QR770_EXPORT INT MCC4Preview(const BYTE *src, BYTE *dst, const BYTE *colour) {
  try {
    return mcc4::preview(src, dst, colour);
  } catch (...) {
    return 0;
  }
}
