// Printing with a form (modes 2 and 3). Not built yet: the start of such a
// job fails, so nothing is sent that would print without its form.
#include "form.h"

namespace gd {

bool form_print_start(COMMAND_CONTEXT *) { return false; }
bool form_print_page(COMMAND_CONTEXT *, std::span<BYTE>) { return false; }
bool set_plane_mapping(COMMAND_CONTEXT *) { return false; }
bool form_send_knockout(COMMAND_CONTEXT *, const BandGeometry &, DWORD, bool) { return false; }
bool form_merge_band(COMMAND_CONTEXT *, const BandGeometry &, DWORD, bool) { return false; }
bool form_merge_white_band(COMMAND_CONTEXT *, DWORD) { return false; }
bool form_next_page(COMMAND_CONTEXT *) { return false; }
void release_form(APPDEV *pdev) { pdev->dwJobHeaderLength = 0; }

} // namespace gd
