// The one place where the print path's commands leave the library. Without a
// form they go to the printer; while a form is recorded they go to the form
// file (each raster command followed by its dot-count record); when printing
// with a form the job header and page set-up are held back in the PDEV and
// sent just before the page's first block announcement.
#include "form.h"
#include "print_path.h"
#include "spool_document.h"

#include <cstring>

namespace gd {

DWORD form_mode(const JOB_SETTINGS &s) { return s.nFormMode < 0 ? static_cast<DWORD>(s.nFormMode) & 0xFu : 0; }

bool knockout_plane(const JOB_SETTINGS &s) { return form_mode(s) == 3 && s.dwFormSubMode == 2; }

namespace {

bool to_printer(COMMAND_CONTEXT *c, std::span<const BYTE> command, std::span<const BYTE> data) {
  return write_all(c->hPrinter, command) && write_all(c->hPrinter, data);
}

bool hold_back(APPDEV *pdev, std::span<const BYTE> command) {
  if (command.size() > APPDEV_JOB_HEADER_SIZE - pdev->dwJobHeaderLength) return false;
  std::memcpy(pdev->JobHeader + pdev->dwJobHeaderLength, command.data(), command.size());
  pdev->dwJobHeaderLength += static_cast<DWORD>(command.size());
  return true;
}

} // namespace

bool emit(COMMAND_CONTEXT *c, Role role, std::span<const BYTE> command, std::span<const BYTE> data) {
  APPDEV *pdev = c->pPdev;
  switch (form_mode(*c->pSettings)) {
  case 1: {
    // Recording: everything goes to the form file.
    bool ok = form_file_write(pdev, command) && form_file_write(pdev, data);
    if (ok && role == Role::Raster) {
      ok = form_file_write(pdev, {c->pDotCountRecord, GD_DOT_COUNT_RECORD_SIZE});
      std::memset(c->pDotCountRecord, 0, GD_DOT_COUNT_RECORD_SIZE);
    }
    if (!ok) form_file_close(pdev);
    return ok;
  }
  case 2:
  case 3:
    if (role == Role::JobHeader || role == Role::PageSetup) return hold_back(pdev, command);
    if (role == Role::BlockSize && pdev->dwJobHeaderLength) {
      if (c->bFormMatch && !set_plane_mapping(c)) return false;
      if (!write_all(c->hPrinter, {pdev->JobHeader, pdev->dwJobHeaderLength})) return false;
      pdev->dwJobHeaderLength = 0;
    }
    return to_printer(c, command, data);
  default: return to_printer(c, command, data);
  }
}

namespace {

template <typename Build>
bool send_counted(COMMAND_CONTEXT *c, DWORD count, Build build) {
  while (count) {
    const WORD part = static_cast<WORD>(count > 0xFFFF ? 0xFFFF : count);
    Commands cmd;
    if (!cmd.add([&](DWORD n, BYTE *d, DWORD *l) { return build(n, d, l, part); })) return false;
    if (!emit(c, Role::Other, cmd.bytes())) return false;
    count -= part;
  }
  return true;
}

} // namespace

bool send_feed(COMMAND_CONTEXT *c, DWORD lines) {
  DIFM_HANDLE h = c->hDevInfo;
  return send_counted(c, lines, [h](DWORD n, BYTE *d, DWORD *l, WORD v) { return DifmGetEsc_e(h, n, d, l, v); });
}

bool send_pending_skip(COMMAND_CONTEXT *c) {
  DIFM_HANDLE h = c->hDevInfo;
  const DWORD count = c->nBlankBlocks;
  c->nBlankBlocks = 0;
  return send_counted(c, count, [h](DWORD n, BYTE *d, DWORD *l, WORD v) { return DifmGetEsc_E(h, n, d, l, v); });
}

bool send_block_size(COMMAND_CONTEXT *c, DWORD bytes) {
  DWORD type;
  switch (c->pSettings->color.nPlanes) {
  case 1: type = 1; break;
  case 6: type = 5; break;
  default: type = 3; break;
  }
  if (knockout_plane(*c->pSettings)) ++type;
  Commands cmd;
  DIFM_HANDLE h = c->hDevInfo;
  if (!cmd.add([&](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_u(h, n, d, l, bytes, type); })) return false;
  return emit(c, Role::BlockSize, cmd.bytes());
}

} // namespace gd
