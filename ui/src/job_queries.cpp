// The spooler's questions about a job: can it print (the validation of its
// job settings), and which of its page layout, order and copies the driver
// does itself.
#include "QR770UI.h"
#include "job_settings_ops.h"
#include "scoped.h"

#include <cstring>
#include <new>

QR770_EXPORT BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) {
  if (!pDQPInfo || !pDQPInfo->pDevMode) return FALSE;
  try {
    // The job's record is validated on a copy: the spooler's stays as it is.
    JOB_SETTINGS record{};
    jobsettings::CopyJobSettings(pDQPInfo->pDevMode, &record);
    return jobsettings::ValidateJobSettings(&record, pDQPInfo->hPrinter) ? TRUE : FALSE;
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
}

QR770_EXPORT BOOL DrvQueryJobAttributes(HANDLE hPrinter, DEVMODEW *pDevmode, DWORD dwLevel, LPBYTE lpAttributeInfo) {
  if (!hPrinter || !pDevmode || !lpAttributeInfo || !jobsettings::IsDriverRecord(pDevmode)) return FALSE;
  if (dwLevel < 1 || dwLevel > 3) return FALSE;
  const auto *r = reinterpret_cast<const JOB_SETTINGS *>(pDevmode);
  ui::DeviceFile device;
  if (!device) return FALSE;
  ATTRIBUTE_INFO_3 info{};
  info.dwJobNumberOfPagesPerSide = r->dwPagesPerSheet;
  info.dwDrvNumberOfPagesPerSide = 1;
  info.dwNupBorderFlags = r->bLayoutOption ? BORDER_PRINT : BORDER_NOPRINT;
  info.dwJobPageOrderFlags = r->dwLayoutMode;
  info.dwDrvPageOrderFlags = 0;
  info.dwJobNumberOfCopies = static_cast<DWORD>(r->dm.dmCopies);
  info.dwDrvNumberOfCopies = DifmGetCopiesInf(device.get());
  info.dwColorOptimization = 0;
  info.dmPrintQuality = r->dm.dmPrintQuality;
  info.dmYResolution = r->dm.dmYResolution;
  device.release();
  const size_t sizes[] = {0, sizeof(ATTRIBUTE_INFO_1), sizeof(ATTRIBUTE_INFO_2), sizeof(ATTRIBUTE_INFO_3)};
  std::memcpy(lpAttributeInfo, &info, sizes[dwLevel]);
  return TRUE;
}
