// The job and page commands of a rendered document: the start of job (job
// header, colour library binding and colour context), the start of page (band
// work memory, start columns, colour reset, page set-up and copies) and the
// end of job (job end, colour release). The page end follows the last band
// (page_end.cpp); the form modes' steps are in form_*.cpp.
#include "form.h"
#include "handlers.h"
#include "print_path.h"

namespace gd {
namespace {

// First head column of the planes: the left position in thousandths of an
// inch at the vertical resolution, less the head's 20-thousandths lead.
DWORD start_column(const JOB_SETTINGS &s) {
  const PAPER_INFO &p = s.PaperInfo;
  const long long r = s.dm.dmYResolution;
  const long long left = static_cast<long long>(p.dwLeftOffset) + p.dwLeftMargin;
  long long thou;
  switch (p.dwPaperKind) {
  case 0: case 16: thou = (left * 1000 + 253) / 254; break;
  case 8: thou = (left * 1000 - 7747) / 254; break;
  default: thou = (static_cast<long long>(p.dwLeftMargin) * 1000 + 253) / 254; break;
  }
  const long long column = r * thou / 1000 - r * 20 / 1000;
  return column > 0 ? static_cast<DWORD>(column < GD_HEAD_WIDTH_DOTS ? column : GD_HEAD_WIDTH_DOTS) : 0;
}

} // namespace

DWORD start_job(COMMAND_CONTEXT *c, ULONG_PTR) {
  APPDEV *pdev = c->pPdev;
  const DWORD mode = form_mode(*c->pSettings);
  if (mode == 1 && !form_record_start(c)) return 0;
  if (prints_with_form(*c->pSettings) && !form_print_start(c)) return 0;
  if (!(pdev->dwFlags & APPDEV_DOC_STARTED)) {
    Commands header;
    DIFM_HANDLE h = c->hDevInfo;
    const DWORD compress = c->bCompress;
    if (!header.add([h](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_K(h, n, d, l); }) ||
        !header.add([h, compress](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_b(h, n, d, l, compress); }) ||
        !emit(c, Role::JobHeader, header.bytes()))
      return 0;
  }
  if (!bind_colour_library(c)) return 0;
  if (!read_colour_printer_data(c)) return 0;
  fill_colour_param(c);
  c->hMcc4 = pdev->pfnMCC4Init(&c->Mcc4Param);
  return c->hMcc4 ? 1 : 0;
}

DWORD start_page(COMMAND_CONTEXT *c, ULONG_PTR) {
  APPDEV *pdev = c->pPdev;
  JOB_SETTINGS &s = *c->pSettings;
  if (!pdev->pfnMCC4Reset || !allocate_band_memory(c)) return 0;
  c->nBlankBlocks = 0;
  c->nFeedLines = 0;
  c->dwBandLineCounter = 0;
  fill_colour_param(c);
  const DWORD column = start_column(s);
  for (DWORD i = 0; i < GD_PLANE_SLOTS; ++i) c->RasterGeometry[kGeoStart + i] = column;
  c->hMcc4 = pdev->pfnMCC4Reset(c->hMcc4, &c->Mcc4Param);
  if (!c->hMcc4) return 0;

  Commands page;
  DIFM_HANDLE h = c->hDevInfo;
  const WORD copies = static_cast<WORD>(s.dm.dmCopies);
  if (!page.add([h, &s](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_p(h, n, d, l, &s, 1); }) ||
      !page.add([h, copies](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_n(h, n, d, l, copies); }))
    return 0;
  const DWORD mode = form_mode(s);
  if (prints_with_form(s) && !form_print_page(c, page.bytes())) return 0;
  if (mode == 1) {
    // A recorded page carries its form page id (the PDEV's page count) at
    // bytes 32..33 of its page set-up, little-endian: the reader of the form
    // finds its pages by it.
    const WORD id = pdev->wFormPageCount++;
    page.bytes()[32] = static_cast<BYTE>(id);
    page.bytes()[33] = static_cast<BYTE>(id >> 8);
  }
  return emit(c, Role::PageSetup, page.bytes()) ? 1 : 0;
}

DWORD end_job(COMMAND_CONTEXT *c, ULONG_PTR) {
  JOB_SETTINGS &s = *c->pSettings;
  const DWORD mode = form_mode(s);
  if (prints_with_form(s)) release_form(c->pPdev);
  Commands end;
  DIFM_HANDLE h = c->hDevInfo;
  const WORD value = static_cast<WORD>(s.dwJobEndParam);
  if (end.add([h, value](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_s(h, n, d, l, value, 2); })) {
    if (s.bPageEndAction && (s.dwPageEndFlags & 0x2u) && end.bytes().size() > 7) end.bytes()[7] |= 0x4;
    emit(c, Role::Other, end.bytes()); // a job end that cannot be written is not reported
  }
  if (mode == 1) form_file_close(c->pPdev);
  if (c->hMcc4 && !release_colour(c, true)) return 0;
  free_band_memory(c);
  return 1;
}

} // namespace gd
