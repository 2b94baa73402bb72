// Documents, pages and bands: the command library's context is opened at
// the start of each document and driven with the rendering codes (1 start
// of job, 2 start of page, 3 one band, 4 end of job); every band is handed
// over as the engine finishes it, then the surface is whitened for the next.
#include "gi_device.h"

#include "QR770GD.h"
#include "win/spool.h"

#include <cstring>

namespace gi {
namespace {

enum Code : DWORD { kStartJob = 1, kStartPage = 2, kBand = 3, kEndJob = 4 };

COMMAND_CONTEXT *context_of(const APPDEV &p) { return static_cast<COMMAND_CONTEXT *>(p.pCommandContext); }

void close_context(APPDEV &p) {
  if (COMMAND_CONTEXT *c = context_of(p)) CloseCommandTransform(c);
  p.pCommandContext = nullptr;
}

void whiten(APPDEV &p) {
  if (p.pvBits && p.dwBandBufferSize) std::memset(p.pvBits, 0xFF, p.dwBandBufferSize);
}

// The form mode of a document printed with or into a form.
void normalise_form_mode(APPDEV &p) {
  JOB_SETTINGS &s = p.Settings;
  if (s.nFormMode >= 0) return;
  const DWORD old = DWORD(s.nFormMode);
  if ((old & 0xF) == 1) {
    s.nFormMode = INT(0x80000001u);
  } else {
    DWORD overlay = 0;
    s.nFormMode = read_dword(p.hPrinter, u"APGI_DWOVERLAYTYPE", &overlay) ? INT(overlay)
                                                                          : INT(0x80000003u | (old & 0x10u));
  }
  s.dwFormSubMode = s.dwFormSubMode == 1 ? 1 : 2;
}

// Sends the band just rendered; a failure ends the document's context.
bool send_band(APPDEV &p) {
  if (!ExecCommandTransform(context_of(p), kBand, 0)) {
    close_context(p);
    return false;
  }
  return true;
}

} // namespace
} // namespace gi

using namespace gi;

BOOL GiStartDoc(SURFOBJ *so, LPWSTR, DWORD jobId) {
  Device *d = from_surface(so);
  if (!d) return FALSE;
  APPDEV &p = d->pdev;
  normalise_form_mode(p);
  p.pvBits = so->pvBits;
  p.dwJobId = jobId;
  // The context of an earlier document on this PDEV (or on the PDEV it
  // replaced) is closed now.
  if (COMMAND_CONTEXT *earlier = context_of(p)) {
    CloseCommandTransformPDEV(earlier, &p);
    p.pCommandContext = nullptr;
  }
  if ((p.dwFlags & APPDEV_DOC_STARTED) && (p.dwFlags & APPDEV_DOC_ENDED)) p.dwFlags = 0;
  COMMAND_CONTEXT *c = OpenCommandTransform(&p, p.hPrinter);
  if (!c) return FALSE;
  p.pCommandContext = c;
  if (!ExecCommandTransform(c, kStartJob, 0)) {
    close_context(p);
    return FALSE;
  }
  p.dwFlags |= APPDEV_DOC_STARTED;
  return TRUE;
}

BOOL GiStartPage(SURFOBJ *so) {
  Device *d = from_surface(so);
  if (!d || !d->pdev.pCommandContext) return FALSE;
  APPDEV &p = d->pdev;
  if (!ExecCommandTransform(context_of(p), kStartPage, 0)) {
    close_context(p);
    // A job with half a page in it must not print.
    SetJobW(p.hPrinter, p.dwJobId, 0, nullptr, JOB_CONTROL_CANCEL);
    return FALSE;
  }
  p.dwFlags |= APPDEV_PAGE_STARTED;
  return TRUE;
}

BOOL GiStartBanding(SURFOBJ *so, POINTL *origin) {
  Device *d = from_surface(so);
  if (!d || !d->pdev.pCommandContext || !origin) return FALSE;
  APPDEV &p = d->pdev;
  p.dwBandIndex = 0;
  *origin = band_origin(p, 0);
  whiten(p);
  p.dwFlags |= APPDEV_BANDING_STARTED;
  return TRUE;
}

BOOL GiNextBand(SURFOBJ *so, POINTL *origin) {
  Device *d = from_surface(so);
  if (!d || !d->pdev.pCommandContext || !origin) return FALSE;
  APPDEV &p = d->pdev;
  ++p.dwBandIndex;
  if (p.dwBandIndex > p.dwBandCount) {
    *origin = POINTL{-1, -1};
    p.dwBandIndex = 0;
    return TRUE;
  }
  *origin = band_origin(p, p.dwBandIndex);
  if (!send_band(p)) return FALSE;
  whiten(p);
  p.dwFlags |= APPDEV_BAND_SENT;
  return TRUE;
}

BOOL GiSendPage(SURFOBJ *so) {
  Device *d = from_surface(so);
  if (!d || !d->pdev.pCommandContext) return FALSE;
  APPDEV &p = d->pdev;
  p.dwBandIndex = 1;
  if (!send_band(p)) return FALSE;
  whiten(p);
  return TRUE;
}

BOOL GiEndDoc(SURFOBJ *so, FLONG) {
  Device *d = from_surface(so);
  if (!d || !d->pdev.pCommandContext) return FALSE;
  APPDEV &p = d->pdev;
  ExecCommandTransform(context_of(p), kEndJob, 0); // the job end is written or not; the context closes either way
  if (!CloseCommandTransform(context_of(p))) return FALSE;
  p.pCommandContext = nullptr;
  p.dwJobPageCount = 0;
  p.dwIntervalPageCount = 0;
  p.dwFlags |= APPDEV_DOC_ENDED;
  return TRUE;
}
