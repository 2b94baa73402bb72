// The handlers of codes 1..4 on a context opened on a job settings record:
// there is no document to render, so the job and page steps succeed at once
// and a band fails.
#include "handlers.h"

namespace gd {

DWORD settings_mode_succeed(COMMAND_CONTEXT *, ULONG_PTR) { return 1; }
DWORD settings_mode_band(COMMAND_CONTEXT *, ULONG_PTR) { return 0; }

} // namespace gd
