// The handlers behind ExecCommandTransform: the rendering codes 1..4 and the
// utility and setting jobs of codes 10..60, and the interface driver's string
// loader that the form overlay messages use.
#pragma once
#include "QR770GD.h"

namespace gd {

// Settings mode: start of job, start of page and end of job do nothing and
// succeed; a band cannot be rendered without a PDEV.
DWORD settings_mode_succeed(COMMAND_CONTEXT *context, ULONG_PTR param);
DWORD settings_mode_band(COMMAND_CONTEXT *context, ULONG_PTR param);

// Rendering mode handlers of codes 1..4 (print job, page and raster commands).
DWORD start_job(COMMAND_CONTEXT *context, ULONG_PTR param);
DWORD start_page(COMMAND_CONTEXT *context, ULONG_PTR param);
DWORD render_band(COMMAND_CONTEXT *context, ULONG_PTR param);
DWORD end_job(COMMAND_CONTEXT *context, ULONG_PTR param);

// Releases the colour conversion context and what the job holds for it; false
// when the colour library refuses to close its context.
bool release_colour(COMMAND_CONTEXT *context, bool release_library);

// Runs the utility or setting job of `code` (10..60); nothing for other codes.
// Returns 1 when the whole job was written, else 0 (code 42: always 1).
DWORD run_utility_code(COMMAND_CONTEXT *context, DWORD code);

// A string record of the device file through the interface driver's
// LoadOneString2, bound at run time once per context.
bool load_interface_string(COMMAND_CONTEXT *context, WORD id, WCHAR *buffer, DWORD bytes);
void release_interface(COMMAND_CONTEXT *context);

} // namespace gd
