// MCC4Close: writes the diagnostic bitmaps the device flags ask for, then
// releases the colour transform, the owned buffers and the context.
#include "diagnostics.h"
#include "icm.h"
#include "lifetime.h"

namespace mcc4 {

bool close(MCC4_CONTEXT *ctx) {
  if (!ctx) return false;
  static const struct {
    uint32_t flag;
    LogKind kind;
  } logs[3] = {{MCC4_DEV_LOG_INPUT, LogKind::Input}, {MCC4_DEV_LOG_TABLE, LogKind::Table}, {MCC4_DEV_LOG_INK, LogKind::Ink}};
  if (ctx->param)
    for (const auto &l : logs)
      if (ctx->param->dwDevFlag & l.flag) write_log_bitmap(*ctx, l.kind);
  ctx->icm.reset(); // released before the context memory goes
  delete ctx;
  return true;
}

} // namespace mcc4
