// The rendering handlers of codes 1..4 on a PDEV context: job header, page
// set-up, raster bands and job end. They are not built yet: each fails with
// the handler's failure value, so the graphics driver abandons the document
// instead of sending an incomplete job.
#include "handlers.h"

namespace gd {

DWORD start_job(COMMAND_CONTEXT *, ULONG_PTR) { return 0; }
DWORD start_page(COMMAND_CONTEXT *, ULONG_PTR) { return 0; }
DWORD render_band(COMMAND_CONTEXT *, ULONG_PTR) { return 0; }
DWORD end_job(COMMAND_CONTEXT *, ULONG_PTR) { return 0; }

} // namespace gd
