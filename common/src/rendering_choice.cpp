// The record a rendering job uses: the application's, else the stored
// per-user or printer record, else the defaults; and its normalisation for
// the graphics driver's PDEV (scale and the resolution pair from the list).
#include "device_file.h"
#include "job_settings_ops.h"

#include <new>

namespace jobsettings {

// The first record that passes validation wins, in the order application, per-user, printer, and
// the returned Source tells which one it was. When none passes, the defaults are used.
Source ChooseRenderingJobSettings(const DEVMODEW *application, HANDLE hPrinter, JOB_SETTINGS *out) {
  if (!out) return Source::None;
  JOB_SETTINGS candidate{};
  if (application) {
    // Validation repairs its record in place, so it works on a copy and the application's record
    // is left unchanged.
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
  // out has been filled at this point even when None is returned, so the caller must look at the
  // result and not at the record.
  return IsDriverRecord(&defaults.dm) ? Source::Defaults : Source::None;
}

// Unlike ChooseResolution, a listed entry must match in both x and y: with 600x600 and 1200x1200
// listed, 1200x600 takes def. The quality codes index the list directly, so it must not be empty,
// which a successful ReadResolutions guarantees.
Resolution ChooseRenderingResolution(SHORT x, SHORT y, std::span<const Resolution> list, Resolution def) {
  if (x == DMRES_HIGH || x == DMRES_MEDIUM) return list.size() > 1 ? list[1] : list[0];
  if (x == DMRES_LOW || x == DMRES_DRAFT) return list[0];
  for (const Resolution &r : list)
    if (r.x == x && r.y == y) return r;
  return def;
}

void NormalizeRenderingJobSettings(JOB_SETTINGS *record, DIFM_HANDLE device) {
  if (!record) return;
  // Done before the device is consulted, so the scale is set even when the resolution cannot be
  // read.
  if (!record->bScaling) record->dm.dmScale = 100;
  try {
    DeviceFile own;
    if (!device) {
      if (!own) return;
      device = own.get();
    }
    std::vector<Resolution> list;
    Resolution chosen;
    // On failure the record keeps its own resolution pair.
    if (!ReadResolutions(device, &list, &chosen)) return;
    chosen = ChooseRenderingResolution(record->dm.dmPrintQuality, record->dm.dmYResolution, list, chosen);
    record->dm.dmPrintQuality = static_cast<SHORT>(chosen.x);
    record->dm.dmYResolution = static_cast<SHORT>(chosen.y);
  } catch (const std::bad_alloc &) {
  }
}

} // namespace jobsettings
