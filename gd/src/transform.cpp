// The command transform context: opening it on a PDEV (rendering a document)
// or on a job settings record (one utility or setting job), the per-printer
// tuning values read at open, the dispatch of codes, and closing.
#include "QR770GD.h"
#include "form.h"
#include "handlers.h"
#include "printer_data.h"

#include "win/module.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kDefaultPeakBlocks = 40;

bool is_settings_record(const void *source) {
  static constexpr char16_t kSignature[6] = u"QR770";
  return std::memcmp(static_cast<const BYTE *>(source) + JOB_SETTINGS_PUBLIC_SIZE, kSignature, sizeof kSignature) == 0;
}

bool is_pdev(const void *source) {
  return std::memcmp(source, APPDEV_TAG, APPDEV_TAG_CHARS * sizeof(WCHAR)) == 0;
}

void free_context(COMMAND_CONTEXT *context) {
  if (!context) return;
  gd::release_interface(context);
  std::free(context->pBandMemory);
  std::free(context->pDotCountRecord);
  std::free(context);
}

// "APGD_BRASTERSKIPFLAG", "APGD_BBLOCKSKIPFLAG", "APGD_DWPEAKDOTCNTBLOCKNUM"
// and the peak block width that follows from the last.
void read_tuning(COMMAND_CONTEXT *context) {
  HANDLE printer = context->hPrinter;
  context->bRasterSkip = gd::read_dword(printer, u"APGD_BRASTERSKIPFLAG").value_or(1);
  context->bBlockSkip = gd::read_dword(printer, u"APGD_BBLOCKSKIPFLAG").value_or(0);
  DWORD blocks = gd::read_dword(printer, u"APGD_DWPEAKDOTCNTBLOCKNUM").value_or(kDefaultPeakBlocks);
  if (blocks == 0) blocks = kDefaultPeakBlocks;
  context->nPeakBlocks = blocks;
  DWORD width = GD_HEAD_WIDTH_DOTS / blocks;
  if (context->pSettings->dm.dmYResolution != 1200) width /= 2;
  context->dwPeakBlockWidth = width;
}

} // namespace

QR770_EXPORT COMMAND_CONTEXT *OpenCommandTransform(void *source, HANDLE hPrinter) {
  if (!source || !hPrinter) return nullptr;
  auto *context = static_cast<COMMAND_CONTEXT *>(std::calloc(1, sizeof(COMMAND_CONTEXT)));
  if (!context) return nullptr;
  context->pDotCountRecord = static_cast<BYTE *>(std::calloc(1, GD_DOT_COUNT_RECORD_SIZE));
  if (!context->pDotCountRecord) {
    free_context(context);
    return nullptr;
  }
  context->hPrinter = hPrinter;

  if (is_settings_record(source)) {
    context->pPdev = nullptr;
    context->pSettings = static_cast<JOB_SETTINGS *>(source);
    context->pfnStartJob = gd::settings_mode_succeed;
    context->pfnStartPage = gd::settings_mode_succeed;
    context->pfnBand = gd::settings_mode_band;
    context->pfnEndJob = gd::settings_mode_succeed;
  } else if (is_pdev(source)) {
    context->pPdev = static_cast<APPDEV *>(source);
    context->pSettings = &context->pPdev->Settings;
    context->pfnStartJob = gd::start_job;
    context->pfnStartPage = gd::start_page;
    context->pfnBand = gd::render_band;
    context->pfnEndJob = gd::end_job;
  } else {
    free_context(context);
    return nullptr;
  }

  read_tuning(context);
  context->bCompress = 1;
  context->hDevInfo = DifmMapper(DIFM_ALL_SECTIONS, context->pSettings->dm.dmDeviceName);
  if (!context->hDevInfo) {
    free_context(context);
    return nullptr;
  }
  return context;
}

QR770_EXPORT DWORD ExecCommandTransform(COMMAND_CONTEXT *context, DWORD code, ULONG_PTR param) {
  if (!context) return 0;
  switch (code) {
  case 1: return context->pfnStartJob ? context->pfnStartJob(context, param) : 1;
  case 2: return context->pfnStartPage ? context->pfnStartPage(context, param) : 0;
  case 3: return context->pfnBand ? context->pfnBand(context, param) : 0;
  case 4: return context->pfnEndJob ? context->pfnEndJob(context, param) : 0;
  default: return gd::run_utility_code(context, code);
  }
}

namespace {

DWORD close_context(COMMAND_CONTEXT *context, bool release_library_always) {
  if (context->hDevInfo) {
    // The unmapper frees the handle even when it reports a failure.
    DWORD unmapped = DifmUnMapper(DIFM_ALL_SECTIONS, context->hDevInfo);
    context->hDevInfo = nullptr;
    if (!unmapped) return 0;
  }
  const bool had_colour = context->hMcc4 != nullptr;
  if (!gd::release_colour(context, release_library_always || had_colour)) return 0;
  // A document that ended without its end of job (a failed page or band)
  // leaves neither a form file open nor a loaded form behind.
  if (APPDEV *pdev = context->pPdev) {
    gd::form_file_close(pdev);
    if (pdev->pFormData || pdev->pFormPages) gd::release_form(pdev);
  }
  free_context(context);
  return 1;
}

} // namespace

QR770_EXPORT DWORD CloseCommandTransform(COMMAND_CONTEXT *context) {
  if (!context) return 0;
  return close_context(context, true);
}

// The PDEV may have been replaced since the context was opened (a reset moves
// the document to a new PDEV): the context is pointed at the given one first.
QR770_EXPORT DWORD CloseCommandTransformPDEV(COMMAND_CONTEXT *context, APPDEV *pdev) {
  if (!context || !pdev) return 0;
  context->pPdev = pdev;
  context->pSettings = &pdev->Settings;
  return close_context(context, false);
}
