// The PDEV's life: DrvEnablePDEV chooses and normalises the job settings,
// allocates the PDEV and describes the device (GDIINFO, DEVINFO);
// DrvCompletePDEV keeps the engine's handle; DrvResetPDEV moves an open
// document to a new PDEV; DrvDisablePDEV releases what the PDEV owns.
#include "gi_device.h"

#include "QR770GD.h"
#include "job_settings_ops.h"
#include "win/spool.h"

#include <cstring>
#include <new>

namespace gi {

bool read_dword(HANDLE printer, const WCHAR *name, DWORD *value) {
  DWORD type = 0, needed = 0, v = 0;
  if (EngGetPrinterData(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<BYTE *>(&v), sizeof v,
                        &needed) != ERROR_SUCCESS ||
      needed != sizeof v)
    return false;
  *value = v;
  return true;
}

DWORD read_dword_or(HANDLE printer, const WCHAR *name, DWORD fallback) {
  DWORD v = 0;
  return read_dword(printer, name, &v) ? v : fallback;
}

namespace {

// DEVINFO (no fonts) and the PDEV's palette, replacing an earlier one.
void describe_palette(APPDEV &p, DEVINFO *di) {
  std::memset(di, 0, sizeof *di);
  if (p.hPalette) EngDeletePalette(reinterpret_cast<HPALETTE>(p.hPalette));
  p.hPalette = nullptr;
  HPALETTE palette;
  if (p.Settings.bMonochrome == 1) {
    ULONG blackWhite[2] = {0x000000, 0xFFFFFF};
    palette = EngCreatePalette(PAL_INDEXED, 2, blackWhite, 0, 0, 0);
    di->flGraphicsCaps = GCAPS_MONO_DITHER;
    di->iDitherFormat = BMF_1BPP;
  } else {
    palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    di->flGraphicsCaps = GCAPS_HALFTONE | GCAPS_COLOR_DITHER;
    di->iDitherFormat = BMF_24BPP;
  }
  di->cxDither = di->cyDither = 0;
  di->hpalDefault = palette;
  p.hPalette = palette;
}

} // namespace
} // namespace gi

using namespace gi;

DHPDEV GiEnablePDEV(DEVMODEW *pdm, LPWSTR, ULONG cPat, HSURF *patterns, ULONG cjCaps, ULONG *caps, ULONG cjDevInfo,
                    DEVINFO *devInfo, HDEV, LPWSTR, HANDLE printer) {
  if (patterns && cPat) std::memset(patterns, 0, size_t(cPat) * sizeof(HSURF));
  if (!caps || !devInfo || cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  JOB_SETTINGS settings{};
  // Without the device file not even the defaults exist: nothing to print with.
  if (jobsettings::ChooseRenderingJobSettings(pdm, printer, &settings) == jobsettings::Source::None) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  jobsettings::NormalizeRenderingJobSettings(&settings, nullptr);

  void *memory = EngAllocMem(FL_ZERO_MEMORY, sizeof(Device), 0);
  if (!memory) return nullptr;
  Device *d = new (memory) Device{};
  APPDEV &p = d->pdev;
  std::memcpy(p.szTag, APPDEV_TAG, APPDEV_TAG_CHARS * sizeof(WCHAR));
  p.dwOrientation = DWORD(settings.dm.dmOrientation);
  p.bFlipBrush = landscape(p) ? !settings.bRotate180 : settings.bRotate180 != 0;
  p.dwBandCount = 1;
  p.hPrinter = printer;
  p.Settings = settings;
  p.PaperInfo = settings.PaperInfo;
  p.bStretchHalftone = read_dword_or(printer, u"APGI_BSTRETCHMODEIGNOREFLAG", 0);

  PageGeometry page = describe_device(p.Settings, reinterpret_cast<GDIINFO *>(caps));
  describe_palette(p, devInfo);
  d->pageWidth = page.width;
  d->pageHeight = page.height;
  p.nBandWidth = page.width;
  p.nBandHeight = page.height;
  p.nPageExtent = page.extent;
  return reinterpret_cast<DHPDEV>(d);
}

void GiCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  if (Device *d = from_dhpdev(dhpdev)) d->pdev.hdev = hdev;
}

void GiDisablePDEV(DHPDEV dhpdev) {
  Device *d = from_dhpdev(dhpdev);
  if (!d) return;
  APPDEV &p = d->pdev;
  // A document whose end never came (or whose context could not be closed)
  // still holds the command library's context.
  if (p.pCommandContext) CloseCommandTransformPDEV(static_cast<COMMAND_CONTEXT *>(p.pCommandContext), &p);
  if (p.pPassThrough) EngFreeMem(p.pPassThrough);
  if (p.hPalette) EngDeletePalette(reinterpret_cast<HPALETTE>(p.hPalette));
  d->~Device();
  EngFreeMem(d);
}

BOOL GiResetPDEV(DHPDEV oldDhpdev, DHPDEV newDhpdev) {
  Device *from = from_dhpdev(oldDhpdev), *to = from_dhpdev(newDhpdev);
  if (!from || !to) return FALSE;
  APPDEV &o = from->pdev, &n = to->pdev;
  n.dwFlags = o.dwFlags;
  n.pCommandContext = o.pCommandContext;
  n.dwJobId = o.dwJobId; // a failed start of page cancels this job
  // The open context renders the rest of the document from the new PDEV
  // and its settings; the old PDEV is released after this call.
  if (auto *c = static_cast<COMMAND_CONTEXT *>(n.pCommandContext)) {
    c->pPdev = &n;
    c->pSettings = &n.Settings;
  }
  n.dwJobPageCount = o.dwJobPageCount;
  n.dwIntervalPageCount = o.dwIntervalPageCount;
  n.hFormFile = o.hFormFile;
  n.pFormData = o.pFormData;
  n.dwFormDataSize = o.dwFormDataSize;
  n.wFormPageCount = o.wFormPageCount;
  n.pFormPages = o.pFormPages;
  n.wLastFormPage = o.wLastFormPage;
  n.wCurrentFormPage = o.wCurrentFormPage;
  if (o.dwJobHeaderLength) {
    std::memcpy(n.JobHeader, o.JobHeader, sizeof n.JobHeader);
    n.dwJobHeaderLength = o.dwJobHeaderLength;
  }
  n.pfnMCC4Close = o.pfnMCC4Close;
  n.pfnMCC4Execution = o.pfnMCC4Execution;
  n.pfnMCC4Init = o.pfnMCC4Init;
  n.pfnMCC4Reset = o.pfnMCC4Reset;
  n.hMcc4Module = o.hMcc4Module;
  // The state has moved: the old PDEV no longer owns the context, the form
  // or the colour library, so disabling it releases none of them twice.
  o.pCommandContext = nullptr;
  o.hFormFile = nullptr;
  o.pFormData = nullptr;
  o.pFormPages = nullptr;
  o.hMcc4Module = nullptr;
  o.pfnMCC4Close = nullptr;
  o.pfnMCC4Execution = nullptr;
  o.pfnMCC4Init = nullptr;
  o.pfnMCC4Reset = nullptr;
  return TRUE;
}
