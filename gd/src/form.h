// The form overlay steps of the print path: the form file being recorded,
// the form read at the start of a job printed with it (its page list and
// colour orders), the page geometry check, the plane mapping, the knock-out
// plane and the driver-side merge.
#pragma once
#include "print_path.h"

#include <cstddef>
#include <span>
#include <vector>

namespace gd {

inline bool prints_with_form(const JOB_SETTINGS &s) {
  const DWORD mode = form_mode(s);
  return mode == 2 || mode == 3;
}

// --- Recording (mode 1) ---------------------------------------------------
// Creates the form file at szFormPath with its header; keeps it in the PDEV.
bool form_record_start(COMMAND_CONTEXT *c);
bool form_file_write(APPDEV *pdev, std::span<const BYTE> bytes);
void form_file_close(APPDEV *pdev);

// --- Printing with a form (modes 2 and 3) ---------------------------------
// Reads the form whole, sends its commands and builds the page list.
bool form_print_start(COMMAND_CONTEXT *c);
// Chooses the page's form page and checks the page set-up (the first command
// of `page`) against it; may clear a bit of the page's command.
bool form_print_page(COMMAND_CONTEXT *c, std::span<BYTE> page);
// Plane mapping from the colour orders of the page and its form page.
bool set_plane_mapping(COMMAND_CONTEXT *c);
// Mode 3 with sub-mode 2: the knock-out mask as one more block of the band.
bool form_send_knockout(COMMAND_CONTEXT *c, const BandGeometry &g, DWORD lines, bool last_band);
// Mode 2: a band merged with its form blocks and sent; a white band.
bool form_merge_band(COMMAND_CONTEXT *c, const BandGeometry &g, DWORD lines, bool last_band);
bool form_merge_white_band(COMMAND_CONTEXT *c, DWORD lines);
// After a page end: the next form page (unless pinned).
bool form_next_page(COMMAND_CONTEXT *c);
// Frees the loaded form, its page list and the held-back header.
void release_form(APPDEV *pdev);

} // namespace gd
