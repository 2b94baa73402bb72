// Printer device contexts: CreateDCW loads the queue's graphics driver and
// enables it (DrvEnableDriver, DrvEnablePDEV, DrvCompletePDEV,
// DrvEnableSurface); documents and pages map onto the spooler job and the
// driver's DrvStartDoc / DrvEndDoc; EndPage plays the recorded page;
// GetDeviceCaps answers from the GDIINFO the driver returned; DeleteDC
// disables and unloads the driver.
#include "device_context.h"

#include "win/driver.h"
#include "win/module.h"
#include "win/spool.h"
#include "win/text.h"

#include <unistd.h>

#include <cstring>
#include <new>

namespace qrgdi {

// The registry is a function-local static, so it is built on first use and does not depend on the
// initialization order of other files.
Registry<Device> &devices() {
  static Registry<Device> r;
  return r;
}
Registry<DeviceContext> &device_contexts() {
  static Registry<DeviceContext> r;
  return r;
}
// The handle is the context's own address, so membership in the registry is tested before the cast
// pointer is used. A null handle, or one DeleteDC has already removed, gives nullptr.
DeviceContext *dc_from_handle(HDC h) {
  return h && device_contexts().contains(h) ? reinterpret_cast<DeviceContext *>(h) : nullptr;
}

namespace {

// A null or empty name counts as the spooler's, and a to z are folded to upper case first, so
// "winspool" matches too. True makes CreateDCW load the queue's own driver instead of a module
// named by the caller.
bool is_spooler_name(LPCWSTR driver) {
  if (!driver || !*driver) return true;
  std::u16string d(driver);
  for (auto &c : d)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return d == u"WINSPOOL";
}

// Disables the driver instance of a device: surface, PDEV, and (unless the
// module passes on to a new instance) the driver itself.
void disable_device(Device &d, bool pdev_enabled) {
  // Callers pass false when no PDEV is alive, either because setup stopped earlier or because
  // enable_pdev already disabled it. The driver and its module are then all that is left to undo.
  if (pdev_enabled) {
    // The surface goes before the PDEV, because DrvDisableSurface is still handed the dhpdev.
    if (d.hsurf)
      if (auto f = d.driver_function<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface)) f(d.dhpdev);
    if (auto f = d.driver_function<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)) f(d.dhpdev);
  }
  // The device leaves the registry after the two calls above, so the driver can still use its HDEV
  // while it shuts down.
  devices().remove(&d);
  // ResetDCW clears the module when another instance keeps using it, and it is also null if
  // loading failed. Otherwise DrvDisableDriver must run before FreeLibrary, since its code lives
  // in that module.
  if (d.module) {
    if (auto f = d.driver_function<PFN_DrvDisableDriver>(INDEX_DrvDisableDriver)) f();
    FreeLibrary(d.module);
    d.module = nullptr;
  }
}

// The interface driver's document event entry point.
typedef int (*PFN_DrvDocumentEvent)(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                    PVOID pvOut);

// Without an interface driver, or when it has no DrvDocumentEvent export, the result is
// DOCUMENTEVENT_UNSUPPORTED, which StartDocW does not take as a refusal.
int document_event(DeviceContext *dc, int event, ULONG cb_in, PVOID in) {
  auto fn = reinterpret_cast<PFN_DrvDocumentEvent>(dc->document_event);
  return fn ? fn(dc->device->printer, dc->handle(), event, cb_in, in, 0, nullptr) : DOCUMENTEVENT_UNSUPPORTED;
}

// Undoes whatever CreateDCW managed to set up.
void tear_down(DeviceContext *dc, bool pdev_enabled) {
  // The driver received the printer handle in DrvEnablePDEV, so it is shut down before the handle
  // is closed. Deleting the context also destroys its Device, so neither may be used after this
  // returns.
  Device &d = *dc->device;
  HANDLE printer = d.printer;
  disable_device(d, pdev_enabled);
  if (dc->config_module) FreeLibrary(dc->config_module);
  if (dc->own_printer && printer) ClosePrinter(printer);
  delete dc;
}

// DrvEnablePDEV, DrvCompletePDEV and DrvEnableSurface on a device whose
// function table is filled. False (with the last error) on failure; a PDEV
// that was enabled is disabled again.
bool enable_pdev(Device &d, const DEVMODEW *pdm, const std::u16string *port, const std::u16string &queue) {
  auto enable = d.driver_function<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
  auto complete = d.driver_function<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
  auto enable_surface = d.driver_function<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
  // DrvDisablePDEV is demanded up front along with the three enabling functions, so that a PDEV
  // enabled below can be undone. Nothing has been called yet at this point, so there is nothing to
  // clean up.
  if (!enable || !complete || !enable_surface || !d.driver_function<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  // The driver gets its own copy of the settings, private part included.
  std::vector<uint8_t> devmode;
  if (pdm) {
    // The private part follows the public one directly, so dmSize 220 with dmDriverExtra 100
    // copies 320 bytes.
    devmode.assign(reinterpret_cast<const uint8_t *>(pdm),
                   reinterpret_cast<const uint8_t *>(pdm) + pdm->dmSize + pdm->dmDriverExtra);
    // A caller may pass a structure shorter than DEVMODEW; zero padding lets the driver read the
    // whole public part without leaving the buffer.
    if (devmode.size() < sizeof(DEVMODEW)) devmode.resize(sizeof(DEVMODEW), 0);
  }
  std::u16string device_name = queue, port_name = port ? *port : u"";
  HSURF patterns[HS_DDI_MAX] = {};
  // Both structures are cleared first, so fields the driver leaves alone read as zero. CreateDCW
  // and ResetDCW rely on this when they turn a zero ulLogPixelsY into 96.
  d.gdi = GDIINFO{};
  d.dev = DEVINFO{};
  // The HDEV passed here resolves through the device registry, so the caller must have added the
  // device before calling enable_pdev.
  d.dhpdev = enable(pdm ? reinterpret_cast<DEVMODEW *>(devmode.data()) : nullptr, port ? port_name.data() : nullptr,
                    HS_DDI_MAX, patterns, sizeof(GDIINFO), reinterpret_cast<ULONG *>(&d.gdi), sizeof(DEVINFO), &d.dev,
                    d.handle(), device_name.data(), d.printer);
  if (!d.dhpdev) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  complete(d.dhpdev, d.handle());
  d.hsurf = enable_surface(d.dhpdev);
  // Locking checks that the returned handle names a surface the engine knows. On failure the
  // handles are cleared and the PDEV is disabled here, so callers must not disable it again.
  if (!d.hsurf || !EngLockSurface(d.hsurf)) {
    d.hsurf = nullptr;
    d.driver_function<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(d.dhpdev);
    d.dhpdev = nullptr;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// A null DEVMODEW is allowed. Otherwise the fields before dmFormName must be present, and
// enable_pdev pads the rest.
bool devmode_ok(const DEVMODEW *pdm) { return !pdm || pdm->dmSize >= offsetof(DEVMODEW, dmFormName); }

} // namespace
} // namespace qrgdi

using namespace qrgdi;

// Setup runs in stages: printer, interface driver, graphics driver, PDEV and surface. Each failing
// stage goes through tear_down, which undoes what the earlier ones did.
QR770_EXTERN_C HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW *pdm) {
  if (!pwszDevice || !*pwszDevice || !devmode_ok(pdm)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *dc = new (std::nothrow) DeviceContext;
  if (!dc) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  dc->queue = pwszDevice;
  // Keeps a null port apart from an empty one, because enable_pdev passes the driver a null
  // pointer in the first case and an empty string in the second.
  dc->has_port = pszPort != nullptr;
  if (pszPort) dc->port = pszPort;
  Device &d = *dc->device;
  devices().add(&d);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(pwszDevice, &d.printer, &defaults)) {
    // The error is saved first, since the calls made by tear_down may overwrite it.
    DWORD e = GetLastError();
    tear_down(dc, false);
    SetLastError(e ? e : ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  dc->own_printer = true;
  // The queue's drivers: the graphics driver to load (unless the caller
  // names one) and the interface driver that hears of document events.
  std::u16string driver_path = u"QR770GI.dll", config_path;
  DWORD needed = 0;
  // The first call has no buffer and only reports the size needed; the second fills it. If either
  // gives nothing, the default driver path stays and no interface driver is loaded.
  GetPrinterDriverW(d.printer, nullptr, 3, nullptr, 0, &needed);
  if (needed) {
    std::vector<uint8_t> buf(needed);
    if (GetPrinterDriverW(d.printer, nullptr, 3, buf.data(), needed, &needed)) {
      // The strings lie inside buf, so they are copied out before it goes out of scope.
      const auto *info = reinterpret_cast<const DRIVER_INFO_3W *>(buf.data());
      if (info->pDriverPath && *info->pDriverPath) driver_path = info->pDriverPath;
      if (info->pConfigFile && *info->pConfigFile) config_path = info->pConfigFile;
    }
  }
  // The interface driver is optional: if it cannot be read or loaded, the context works without
  // document events.
  if (!config_path.empty() && access(win::narrow(config_path).c_str(), R_OK) == 0) {
    dc->config_module = LoadLibraryW(config_path.c_str());
    if (dc->config_module)
      dc->document_event = reinterpret_cast<PFN>(GetProcAddress(dc->config_module, "DrvDocumentEvent"));
  }
  d.module = LoadLibraryW(is_spooler_name(pwszDriver) ? driver_path.c_str() : pwszDriver);
  auto enable = d.module ? reinterpret_cast<PFN_DrvEnableDriver>(
                               reinterpret_cast<void *>(GetProcAddress(d.module, "DrvEnableDriver")))
                         : nullptr;
  DRVENABLEDATA ded{};
  if (!enable || !enable(ENGINE_VERSION, sizeof ded, &ded) || !ded.pdrvfn) {
    tear_down(dc, false);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The driver lists its functions in any order, each with its index. Slots it does not mention
  // stay null, which driver_function callers take as not supported; indexes past INDEX_LAST have
  // no slot and are skipped.
  for (ULONG i = 0; i < ded.c; ++i)
    if (ded.pdrvfn[i].iFunc <= INDEX_LAST) d.table[ded.pdrvfn[i].iFunc] = ded.pdrvfn[i].pfn;
  if (!enable_pdev(d, pdm, dc->has_port ? &dc->port : nullptr, dc->queue)) {
    DWORD e = GetLastError();
    tear_down(dc, false);
    SetLastError(e);
    return nullptr;
  }
  // Fonts are resolved at the device's vertical resolution, so the cache has to wait until
  // DrvEnablePDEV has filled the GDIINFO.
  dc->fonts = std::make_unique<FontCache>(d.gdi.ulLogPixelsY ? int(d.gdi.ulLogPixelsY) : 96);
  // Drawing calls read the brush and pen copies below, not these handles, so the two must describe
  // the same objects: a white solid brush and a black solid pen.
  dc->selected_brush = GetStockObject(WHITE_BRUSH);
  dc->selected_pen = GetStockObject(BLACK_PEN);
  dc->selected_font = nullptr;
  dc->brush = LogBrush{LogBrush::Kind::Solid, 0xFFFFFF, 0};
  dc->pen = LogPen{PS_SOLID, 0, 0};
  // Registered last, so a half-built context can never be reached through a handle.
  device_contexts().add(dc);
  return dc->handle();
}

QR770_EXTERN_C HDC ResetDCW(HDC hdc, const DEVMODEW *lpdm) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // An open page is refused because its recorded text points at fonts in the cache that is
  // replaced below. Between pages the list is empty.
  if (dc->phase == Phase::Page || !devmode_ok(lpdm)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A new driver instance on the same module and printer; the open
  // document's state moves to it through DrvResetPDEV.
  Device &old = *dc->device;
  auto fresh = std::make_unique<Device>();
  fresh->module = old.module;
  fresh->table = old.table;
  fresh->printer = old.printer;
  devices().add(fresh.get());
  // On failure the old instance is untouched and the context stays usable. The new one is just
  // dropped, not passed to disable_device, because that would unload the module both share.
  if (!enable_pdev(*fresh, lpdm, dc->has_port ? &dc->port : nullptr, dc->queue)) {
    DWORD e = GetLastError();
    devices().remove(fresh.get());
    SetLastError(e);
    return nullptr;
  }
  if (auto reset = old.driver_function<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)) {
    if (!reset(old.dhpdev, fresh->dhpdev)) {
      // Clearing the module keeps disable_device from unloading the driver the old instance still
      // runs on.
      fresh->module = nullptr;
      disable_device(*fresh, true);
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  old.module = nullptr; // now the new instance's
  // This has to come before the move below, which destroys the old Device and leaves the reference
  // dangling.
  disable_device(old, true);
  dc->device = std::move(fresh);
  dc->fonts = std::make_unique<FontCache>(dc->device->gdi.ulLogPixelsY ? int(dc->device->gdi.ulLogPixelsY) : 96);
  return hdc;
}

// Returns -1 for bad arguments and 0 when the driver has no DrvEscape; otherwise the driver's own
// result is passed through.
QR770_EXTERN_C int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc || cjInput < 0 || cjOutput < 0 || (cjInput && !lpInData) || (cjOutput && !lpOutData)) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return -1;
  }
  auto escape = dc->device->driver_function<PFN_DrvEscape>(INDEX_DrvEscape);
  if (!escape) return 0; // not supported
  return int(escape(dc->surface(), ULONG(iEscape), ULONG(cjInput), const_cast<char *>(lpInData), ULONG(cjOutput),
                    lpOutData));
}

QR770_EXTERN_C BOOL DeleteDC(HDC hdc) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // AbortDoc ends an open document first, while the driver, surface and printer are all still
  // there. The interface driver is then told before the handle stops resolving.
  if (dc->phase != Phase::Idle) AbortDoc(hdc);
  document_event(dc, DOCUMENTEVENT_DELETEDC, 0, nullptr);
  device_contexts().remove(dc);
  tear_down(dc, true);
  return TRUE;
}

QR770_EXTERN_C int GetDeviceCaps(HDC hdc, int index) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc) return 0;
  const GDIINFO &g = dc->device->gdi;
  switch (index) {
  case DRIVERVERSION: return int(g.ulVersion);
  case TECHNOLOGY: return int(g.ulTechnology);
  case HORZSIZE: return int(g.ulHorzSize);
  case VERTSIZE: return int(g.ulVertSize);
  case HORZRES: return int(g.ulHorzRes);
  case VERTRES: return int(g.ulVertRes);
  case BITSPIXEL: return int(g.cBitsPixel);
  case PLANES: return int(g.cPlanes);
  case NUMCOLORS: return int(g.ulNumColors);
  // These raster operations are reported whatever the driver says, since the engine itself offers
  // them.
  case RASTERCAPS: return int(g.flRaster) | RC_BITBLT | RC_BANDING | RC_STRETCHBLT | RC_STRETCHDIB | RC_DIBTODEV;
  case TEXTCAPS: return int(g.flTextCaps);
  case ASPECTX: return int(g.ulAspectX);
  case ASPECTY: return int(g.ulAspectY);
  case ASPECTXY: return int(g.ulAspectXY);
  case LOGPIXELSX: return int(g.ulLogPixelsX);
  case LOGPIXELSY: return int(g.ulLogPixelsY);
  case SIZEPALETTE: return int(g.ulNumPalReg);
  // The fourth byte of a 32-bit pixel is not counted as colour, so 32 bits per pixel reports 24,
  // while 8 reports 8.
  case COLORRES: return g.cBitsPixel >= 24 ? 24 : int(g.cBitsPixel);
  case PHYSICALWIDTH: return int(g.szlPhysSize.cx);
  case PHYSICALHEIGHT: return int(g.szlPhysSize.cy);
  case PHYSICALOFFSETX: return int(g.ptlPhysOffset.x);
  case PHYSICALOFFSETY: return int(g.ptlPhysOffset.y);
  case PDEVICESIZE: return int(sizeof(DeviceContext));
  default: return 0;
  }
}

QR770_EXTERN_C int SetAbortProc(HDC hdc, ABORTPROC proc) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  dc->abort_proc = proc;
  return 1;
}

QR770_EXTERN_C int StartDocW(HDC hdc, const DOCINFOW *lpdi) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc || !lpdi) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  if (dc->phase != Phase::Idle) {
    SetLastError(ERROR_BUSY);
    return SP_ERROR;
  }
  Device &d = *dc->device;
  auto start = d.driver_function<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
  std::u16string name = lpdi->lpszDocName ? lpdi->lpszDocName : u"";
  DWORD job = 0;
  std::u16string output = lpdi->lpszOutput ? lpdi->lpszOutput : u"";
  std::u16string datatype = lpdi->lpszDatatype ? lpdi->lpszDatatype : u"RAW";
  DOC_INFO_1W info{name.data(), lpdi->lpszOutput ? output.data() : nullptr, datatype.data()};
  // The spooler job is opened before DrvStartDoc because the driver is given the job number.
  job = StartDocPrinterW(d.printer, 1, &info);
  if (!job) return SP_ERROR;
  dc->spooler_job = true;
  if (start && !start(dc->surface(), name.data(), job)) {
    if (dc->spooler_job) AbortPrinter(d.printer);
    dc->spooler_job = false;
    return SP_ERROR;
  }
  dc->job_id = job;
  // The phase must be set before the event is sent, since AbortDoc below refuses an idle context.
  dc->phase = Phase::Document;
  // The interface driver may refuse the job once it has started.
  if (document_event(dc, DOCUMENTEVENT_STARTDOCPOST, sizeof job, &job) == DOCUMENTEVENT_FAILURE) {
    AbortDoc(hdc);
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  return int(job);
}

QR770_EXTERN_C int StartPage(HDC hdc) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc || dc->phase != Phase::Document) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  dc->page.clear();
  dc->phase = Phase::Page;
  return 1;
}

QR770_EXTERN_C int EndPage(HDC hdc) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc || dc->phase != Phase::Page) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  // The recorded calls reach the driver here. Whatever the outcome, the list is emptied, its
  // memory released and the phase set back to Document, so the caller can still end or abort the
  // document after a failure.
  bool ok = play_page(*dc);
  dc->page.clear();
  dc->page.shrink_to_fit();
  dc->phase = Phase::Document;
  if (!ok) {
    SetLastError(ERROR_PRINT_CANCELLED);
    return SP_ERROR;
  }
  return 1;
}

QR770_EXTERN_C int EndDoc(HDC hdc) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc || dc->phase == Phase::Idle) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  bool ok = true;
  // An open page is played first. A failure here or below is remembered, but the remaining steps
  // still run, so the context ends up Idle even when SP_ERROR is returned.
  if (dc->phase == Phase::Page) ok = EndPage(hdc) > 0;
  Device &d = *dc->device;
  if (auto end = d.driver_function<PFN_DrvEndDoc>(INDEX_DrvEndDoc))
    if (!end(dc->surface(), 0)) ok = false;
  if (dc->spooler_job && !EndDocPrinter(d.printer)) ok = false;
  dc->spooler_job = false;
  dc->phase = Phase::Idle;
  return ok ? 1 : SP_ERROR;
}

QR770_EXTERN_C int AbortDoc(HDC hdc) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc || dc->phase == Phase::Idle) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  // The recorded page is dropped without being played. The driver hears of the abort through
  // ED_ABORTDOC before the spooler job is thrown away.
  dc->page.clear();
  Device &d = *dc->device;
  if (auto end = d.driver_function<PFN_DrvEndDoc>(INDEX_DrvEndDoc)) end(dc->surface(), ED_ABORTDOC);
  if (dc->spooler_job) AbortPrinter(d.printer);
  dc->spooler_job = false;
  dc->phase = Phase::Idle;
  return 1;
}
