// The record a rendering job uses: the application's, else the stored
// per-user or printer record, else the defaults; and its normalisation for
// the graphics driver's PDEV (scale and the resolution pair from the list).
#include "device_file.h"
#include "job_settings_ops.h"

#include <new>

namespace jobsettings {

Source ChooseRenderingJobSettings(const DEVMODEW *application, HANDLE hPrinter, JOB_SETTINGS *out) {
  if (!out) return Source::None;
  JOB_SETTINGS candidate{};
  if (application) {
    CopyJobSettings(application, &candidate);
    if (ValidateJobSettings(&candidate, hPrinter)) {
      *out = candidate;
      return Source::Application;
    }
  }
  const std::pair<DWORD, Source> stored[] = {{9, Source::PerUser}, {2, Source::Printer}};
  for (auto [level, source] : stored) {
    if (GetPrinterJobSettings(hPrinter, level, &candidate) && ValidateJobSettings(&candidate, hPrinter)) {
      *out = candidate;
      return source;
    }
  }
  JOB_SETTINGS defaults{};
  LoadDefaultJobSettings(&defaults);
  *out = defaults;
  return IsDriverRecord(&defaults.dm) ? Source::Defaults : Source::None;
}

void NormalizeRenderingJobSettings(JOB_SETTINGS *record, DIFM_HANDLE device) {
  if (!record) return;
  if (!record->bScaling) record->dm.dmScale = 100;
  try {
    DeviceFile own;
    if (!device) {
      if (!own) return;
      device = own.get();
    }
    std::vector<Resolution> list;
    Resolution chosen;
    if (!ReadResolutions(device, &list, &chosen)) return;
    SHORT q = record->dm.dmPrintQuality;
    if (q == DMRES_HIGH || q == DMRES_MEDIUM) {
      chosen = list.size() > 1 ? list[1] : list[0];
    } else if (q == DMRES_LOW || q == DMRES_DRAFT) {
      chosen = list[0];
    } else {
      for (const Resolution &r : list) {
        if (r.x == q && r.y == record->dm.dmYResolution) {
          chosen = r;
          break;
        }
      }
    }
    record->dm.dmPrintQuality = static_cast<SHORT>(chosen.x);
    record->dm.dmYResolution = static_cast<SHORT>(chosen.y);
  } catch (const std::bad_alloc &) {
  }
}

} // namespace jobsettings
