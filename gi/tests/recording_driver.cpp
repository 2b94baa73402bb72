// The recording wrapper of recording_driver.h.
#include "recording_driver.h"

#include "win/module.h"

namespace {

// Sits between the engine and QR770GI: DrvEnableDriver fetches the real function table, saves four
// entry points and puts the local wrappers in their places. Each wrapper forwards its call
// unchanged and notes the outcome in this one log, which the tests reach through
// RecordingDriverLog.
RecordingLog g_log;
PFN_DrvEnablePDEV g_enable_pdev;
PFN_DrvStartBanding g_start_banding;
PFN_DrvNextBand g_next_band;
PFN_DrvSendPage g_send_page;
// The engine is handed a pointer into this vector, so it must keep its storage after
// DrvEnableDriver returns.
std::vector<DRVFN> g_table;

DHPDEV EnablePDEV(DEVMODEW *pdm, LPWSTR log, ULONG cPat, HSURF *pat, ULONG cjCaps, ULONG *caps, ULONG cjDev,
                  DEVINFO *di, HDEV hdev, LPWSTR name, HANDLE printer) {
  DHPDEV d = g_enable_pdev(pdm, log, cPat, pat, cjCaps, caps, cjDev, di, hdev, name, printer);
  if (d) g_log.pdevs.push_back(reinterpret_cast<APPDEV *>(d));
  return d;
}
BOOL StartBanding(SURFOBJ *so, POINTL *origin) {
  BOOL ok = g_start_banding(so, origin);
  // The origin is read after the call because the driver fills it in.
  if (ok) g_log.origins.push_back(*origin);
  return ok;
}
BOOL NextBand(SURFOBJ *so, POINTL *origin) {
  BOOL ok = g_next_band(so, origin);
  if (ok) g_log.origins.push_back(*origin);
  return ok;
}
BOOL SendPage(SURFOBJ *so) {
  // Counted before forwarding, so a failed send is included.
  ++g_log.send_pages;
  return g_send_page(so);
}

} // namespace

QR770_EXPORT BOOL DrvEnableDriver(ULONG version, ULONG cj, DRVENABLEDATA *ded) {
  // The library stays loaded because the saved pointers lead into it.
  HMODULE gi = LoadLibraryW(u"QR770GI.dll");
  auto enable = gi ? reinterpret_cast<PFN_DrvEnableDriver>(reinterpret_cast<void *>(GetProcAddress(gi, "DrvEnableDriver")))
                   : nullptr;
  DRVENABLEDATA real{};
  if (!enable || !enable(version, sizeof real, &real) || !ded || cj < sizeof *ded) return FALSE;
  // Patching a copy leaves QR770GI's table intact, so enabling again cannot save a wrapper as the
  // real function and make it call itself.
  g_table.assign(real.pdrvfn, real.pdrvfn + real.c);
  for (DRVFN &f : g_table) {
    switch (f.iFunc) {
    // The real pointer must be saved before the entry is overwritten.
    case INDEX_DrvEnablePDEV: g_enable_pdev = reinterpret_cast<PFN_DrvEnablePDEV>(f.pfn), f.pfn = reinterpret_cast<PFN>(&EnablePDEV); break;
    case INDEX_DrvStartBanding: g_start_banding = reinterpret_cast<PFN_DrvStartBanding>(f.pfn), f.pfn = reinterpret_cast<PFN>(&StartBanding); break;
    case INDEX_DrvNextBand: g_next_band = reinterpret_cast<PFN_DrvNextBand>(f.pfn), f.pfn = reinterpret_cast<PFN>(&NextBand); break;
    case INDEX_DrvSendPage: g_send_page = reinterpret_cast<PFN_DrvSendPage>(f.pfn), f.pfn = reinterpret_cast<PFN>(&SendPage); break;
    default: break;
    }
  }
  *ded = real;
  ded->c = ULONG(g_table.size());
  ded->pdrvfn = g_table.data();
  return TRUE;
}

QR770_EXPORT void DrvDisableDriver(void) {}

QR770_EXTERN_C __attribute__((visibility("default"))) RecordingLog *RecordingDriverLog(void) { return &g_log; }
