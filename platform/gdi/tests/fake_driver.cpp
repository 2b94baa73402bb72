// The engine tests' graphics driver (see fake_driver.h). It follows the
// banding protocol of the package's graphics driver: DrvStartBanding gives
// the first origin and whitens the surface; each DrvNextBand keeps the band
// just rendered, whitens the surface and gives the next origin, until the
// band count is passed, when it answers (-1, -1).
#include "fake_driver.h"

#include "win/spool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// One configuration and one log serve the whole module, shared by every PDEV. Most functions read
// g_config when called rather than keeping a copy.
FakeConfig g_config;
FakeLog g_log;

// State of one device, handed to the engine as the DHPDEV. extent is the page length in the
// direction the bands advance, index the current band, and origin the page position of the
// surface's top left corner.
struct Pdev {
  HDEV hdev = nullptr;
  HSURF hsurf = nullptr;
  HANDLE printer = nullptr;
  HPALETTE palette = nullptr;
  LONG band_w = 0, band_h = 0, band_count = 1, extent = 0;
  LONG index = 0;
  POINTL origin{0, 0};
};

void log(const char *call) { g_log.calls.emplace_back(call); }

// Relies on the engine having set dhpdev on the surface; the result is null for a null surface or
// one that belongs to no device.
Pdev *pdev_of(SURFOBJ *so) { return so ? reinterpret_cast<Pdev *>(so->dhpdev) : nullptr; }

// All ones is white in both surface formats: index 1 of the monochrome palette, and full channels
// at 32 bits.
void whiten(SURFOBJ *so) { std::memset(so->pvBits, 0xFF, so->cjBits); }

// Does nothing for a device opened without a printer handle.
void write_line(Pdev *p, const std::string &line) {
  if (!p->printer) return;
  DWORD written = 0;
  EngWritePrinter(p->printer, const_cast<char *>(line.data()), DWORD(line.size()), &written);
}

// Must run before the surface is whitened and before origin moves on, since it records both. The
// BAND line goes to the printer even when keep_bands is off; only the pixel copy is skipped.
void keep_band(SURFOBJ *so, Pdev *p) {
  write_line(p, "BAND " + std::to_string(p->origin.x) + " " + std::to_string(p->origin.y) + "\n");
  if (!g_config.keep_bands) return;
  FakeBand b{p->origin, so->sizlBitmap.cx, so->sizlBitmap.cy, so->lDelta, so->iBitmapFormat, {}};
  const auto *bits = static_cast<const uint8_t *>(so->pvBits);
  b.bits.assign(bits, bits + so->cjBits);
  g_log.bands.push_back(std::move(b));
}

void note_drawing(const char *call, SURFOBJ *so) {
  log(call);
  // Origins are recorded just for surfaces of a device, so this list can be shorter than the list
  // of calls.
  if (Pdev *p = pdev_of(so)) g_log.drawing_origins.push_back(p->origin);
}

DHPDEV EnablePDEV(DEVMODEW *, LPWSTR, ULONG cPat, HSURF *patterns, ULONG cjCaps, ULONG *caps, ULONG cjDevInfo,
                  DEVINFO *di, HDEV, LPWSTR, HANDLE printer) {
  log("DrvEnablePDEV");
  if (patterns) std::memset(patterns, 0, cPat * sizeof(HSURF));
  // Both buffers must hold the full structures written below; checking before the allocation
  // leaves nothing to release on failure.
  if (cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO)) return nullptr;
  auto *p = static_cast<Pdev *>(EngAllocMem(FL_ZERO_MEMORY, sizeof(Pdev), 0));
  // The memory is raw, so placement new runs the member initialisers, such as band_count = 1.
  // DisablePDEV has the matching destructor call.
  new (p) Pdev;
  p->printer = printer;
  g_log.printer = printer;
  auto *g = reinterpret_cast<GDIINFO *>(caps);
  std::memset(g, 0, sizeof *g);
  g->ulVersion = GDIINFO_VERSION_500;
  g->ulTechnology = DT_RASPRINTER;
  g->ulHorzRes = ULONG(g_config.page_width);
  g->ulVertRes = ULONG(g_config.page_height);
  // Pixels to whole millimetres, rounded down: 200 pixels at 600 dpi are 200 * 254 / 6000 = 8.
  g->ulHorzSize = ULONG(g_config.page_width * 254 / (g_config.dpi * 10));
  g->ulVertSize = ULONG(g_config.page_height * 254 / (g_config.dpi * 10));
  g->cBitsPixel = g_config.monochrome ? 1 : 24;
  g->cPlanes = 1;
  g->ulNumColors = g_config.monochrome ? 2 : 8;
  g->ulLogPixelsX = g->ulLogPixelsY = g_config.dpi;
  g->ulAspectX = g->ulAspectY = g_config.dpi;
  // The sheet is larger than the printable area by twice the offset below, which centres the area:
  // a 200 by 300 page sits on a 220 by 330 sheet.
  g->szlPhysSize = SIZEL{g_config.page_width + 20, g_config.page_height + 30};
  g->ptlPhysOffset = POINTL{10, 15};
  std::memset(di, 0, sizeof *di);
  if (g_config.monochrome) {
    // Black has to be index 0 and white index 1, because whiten sets every bit.
    ULONG bw[2] = {0x000000, 0xFFFFFF};
    p->palette = EngCreatePalette(PAL_INDEXED, 2, bw, 0, 0, 0);
    di->iDitherFormat = BMF_1BPP;
  } else {
    p->palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    di->iDitherFormat = BMF_24BPP;
  }
  // The engine gets the handle, but the Pdev stays the owner and DisablePDEV deletes it.
  di->hpalDefault = p->palette;
  return reinterpret_cast<DHPDEV>(p);
}

void CompletePDEV(DHPDEV d, HDEV hdev) {
  log("DrvCompletePDEV");
  // EnableSurface passes this handle to EngAssociateSurface, so this call has to come first.
  reinterpret_cast<Pdev *>(d)->hdev = hdev;
}

// Frees the palette and the Pdev but not the surface, which DisableSurface must have deleted
// before.
void DisablePDEV(DHPDEV d) {
  log("DrvDisablePDEV");
  auto *p = reinterpret_cast<Pdev *>(d);
  if (p->palette) EngDeletePalette(p->palette);
  p->~Pdev();
  EngFreeMem(p);
}

HSURF EnableSurface(DHPDEV d) {
  log("DrvEnableSurface");
  auto *p = reinterpret_cast<Pdev *>(d);
  LONG w = g_config.page_width, h = g_config.page_height;
  // Bands advance down the page in portrait and across it in landscape.
  p->extent = g_config.landscape ? w : h;
  LONG lines = g_config.one_band ? p->extent : std::min(g_config.band_lines, p->extent);
  // Rounded up so that a partial last band counts: 300 lines in bands of 64 give 363 / 64 = 5.
  // That band reaches past the page edge, as the surface keeps its full size. With one_band the
  // count is 1.
  p->band_count = (p->extent + lines - 1) / lines;
  p->band_w = g_config.landscape ? lines : w;
  p->band_h = g_config.landscape ? h : lines;
  ULONG format = g_config.monochrome ? BMF_1BPP : BMF_32BPP;
  // Rows are padded to four bytes: 200 monochrome pixels take 25 bytes and give a stride of 28. At
  // 32 bits the rows are already aligned.
  LONG stride = g_config.monochrome ? ((p->band_w + 7) / 8 + 3) / 4 * 4 : p->band_w * 4;
  HBITMAP bm = EngCreateBitmap(SIZEL{p->band_w, p->band_h}, stride, format, BMF_TOPDOWN, nullptr);
  if (!bm) return nullptr;
  p->hsurf = reinterpret_cast<HSURF>(bm);
  // Association links the bitmap to the device and names the calls to be hooked. The banding mark
  // is tried only after it succeeds and only when configured; if either fails, the bitmap is
  // deleted here, as the engine never receives it.
  if (!EngAssociateSurface(p->hsurf, p->hdev, g_config.hooks) ||
      (g_config.banding && !EngMarkBandingSurface(p->hsurf))) {
    EngDeleteSurface(p->hsurf);
    return nullptr;
  }
  return p->hsurf;
}

void DisableSurface(DHPDEV d) {
  log("DrvDisableSurface");
  auto *p = reinterpret_cast<Pdev *>(d);
  EngDeleteSurface(p->hsurf);
  p->hsurf = nullptr;
}

BOOL StartDoc(SURFOBJ *so, LPWSTR, DWORD job) {
  log("DrvStartDoc");
  g_log.job_id = job;
  write_line(pdev_of(so), "DOC " + std::to_string(job) + "\n");
  return TRUE;
}

BOOL EndDoc(SURFOBJ *so, FLONG fl) {
  // An aborted document is told apart only in the log; the END line is written in both cases.
  log(fl & ED_ABORTDOC ? "DrvEndDoc(abort)" : "DrvEndDoc");
  write_line(pdev_of(so), "END\n");
  return TRUE;
}

BOOL StartPage(SURFOBJ *so) {
  log("DrvStartPage");
  // With banding, StartBanding does the whitening instead.
  if (!g_config.banding) whiten(so);
  return TRUE;
}

BOOL SendPage(SURFOBJ *so) {
  log("DrvSendPage");
  Pdev *p = pdev_of(so);
  // Without banding the surface is the whole page, so it is kept as a single band at the page
  // origin, then cleared for the next page.
  p->origin = POINTL{0, 0};
  keep_band(so, p);
  whiten(so);
  return TRUE;
}

POINTL band_origin(const Pdev *p, LONG index) {
  if (!g_config.landscape) return POINTL{0, p->band_h * index};
  // Landscape bands run from the right edge to the left, clamped at 0. With an extent of 200 and a
  // width of 64 the origins are 136, 72, 8 and 0, so the last band overlaps the one before it.
  return POINTL{LONG(std::max<long>(0, long(p->extent) - long(index + 1) * p->band_w)), 0};
}

BOOL StartBanding(SURFOBJ *so, POINTL *origin) {
  log("DrvStartBanding");
  Pdev *p = pdev_of(so);
  // Restarts the count for each page, whatever state the previous one ended in.
  p->index = 0;
  p->origin = band_origin(p, 0);
  *origin = p->origin;
  whiten(so);
  return TRUE;
}

BOOL NextBand(SURFOBJ *so, POINTL *origin) {
  log("DrvNextBand");
  Pdev *p = pdev_of(so);
  ++p->index;
  // index has already been advanced, so with 5 bands the first five calls keep bands 0 to 4 and
  // the sixth ends the page. The end is signalled by the origin (-1, -1), with TRUE still returned
  // because it is no error.
  if (p->index > p->band_count) {
    *origin = POINTL{-1, -1};
    p->index = 0;
    return TRUE;
  }
  // The order matters: keep_band needs the old origin and the drawn pixels, and whitening has to
  // come last so the next band starts blank.
  keep_band(so, p);
  p->origin = band_origin(p, p->index);
  *origin = p->origin;
  whiten(so);
  return TRUE;
}

BOOL BitBlt(SURFOBJ *trg, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlo, RECTL *rect, POINTL *src_pt,
            POINTL *mask_pt, BRUSHOBJ *bo, POINTL *brush_org, ROP4 rop4) {
  note_drawing("DrvBitBlt", trg);
  // 0xFFFFFFFF marks a brush that is not a solid colour. Asking for its realization makes the
  // engine call RealizeBrush when none exists yet; the result is not used, because EngBitBlt does
  // the drawing.
  if (bo && bo->iSolidColor == 0xFFFFFFFFu) BRUSHOBJ_pvGetRbrush(bo);
  return EngBitBlt(trg, src, mask, clip, xlo, rect, src_pt, mask_pt, bo, brush_org, rop4);
}

// Reached only if the configured hooks include copying, which the default set does not. As in the
// other drawing hooks, the call is noted first and then passed to the engine unchanged.
BOOL CopyBits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *clip, XLATEOBJ *xlo, RECTL *rect, POINTL *pt) {
  note_drawing("DrvCopyBits", dst);
  return EngCopyBits(dst, src, clip, xlo, rect, pt);
}

BOOL StretchBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlo, COLORADJUSTMENT *ca,
                POINTL *ht, RECTL *rd, RECTL *rs, POINTL *pm, ULONG mode) {
  note_drawing("DrvStretchBlt", dst);
  return EngStretchBlt(dst, src, mask, clip, xlo, ca, ht, rd, rs, pm, mode);
}

BOOL StretchBltROP(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlo, COLORADJUSTMENT *ca,
                   POINTL *ht, RECTL *rd, RECTL *rs, POINTL *pm, ULONG mode, BRUSHOBJ *bo, DWORD rop4) {
  note_drawing("DrvStretchBltROP", dst);
  return EngStretchBltROP(dst, src, mask, clip, xlo, ca, ht, rd, rs, pm, mode, bo, rop4);
}

BOOL TextOut(SURFOBJ *so, STROBJ *str, FONTOBJ *fo, CLIPOBJ *clip, RECTL *extra, RECTL *opaque, BRUSHOBJ *fore,
             BRUSHOBJ *back, POINTL *org, MIX mix) {
  note_drawing("DrvTextOut", so);
  return EngTextOut(so, str, fo, clip, extra, opaque, fore, back, org, mix);
}

BOOL LineTo(SURFOBJ *so, CLIPOBJ *clip, BRUSHOBJ *bo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL *bounds, MIX mix) {
  note_drawing("DrvLineTo", so);
  return EngLineTo(so, clip, bo, x1, y1, x2, y2, bounds, mix);
}

BOOL FillPath(SURFOBJ *so, PATHOBJ *po, CLIPOBJ *clip, BRUSHOBJ *bo, POINTL *org, MIX mix, FLONG options) {
  note_drawing("DrvFillPath", so);
  return EngFillPath(so, po, clip, bo, org, mix, options);
}

BOOL StrokeAndFillPath(SURFOBJ *so, PATHOBJ *po, CLIPOBJ *clip, XFORMOBJ *xo, BRUSHOBJ *stroke, LINEATTRS *la,
                       BRUSHOBJ *fill, POINTL *org, MIX mix, FLONG options) {
  note_drawing("DrvStrokeAndFillPath", so);
  return EngStrokeAndFillPath(so, po, clip, xo, stroke, la, fill, org, mix, options);
}

BOOL RealizeBrush(BRUSHOBJ *bo, SURFOBJ *, SURFOBJ *pattern, SURFOBJ *, XLATEOBJ *xlo, ULONG hatch) {
  log("DrvRealizeBrush");
  // A pattern and a translation are both needed, so a refused brush leaves its call in the log but
  // no hatch entry.
  if (!pattern || !xlo) return FALSE;
  g_log.realized_hatches.push_back(hatch);
  // Room for the five ULONG values stored below: hatch, pattern width, pattern height, and the
  // device colours for pattern bits 1 and 0. The engine allocates the block and ties it to the
  // brush.
  auto *r = static_cast<ULONG *>(BRUSHOBJ_pvAllocRbrush(bo, 20));
  if (!r) return FALSE;
  r[0] = hatch;
  r[1] = ULONG(pattern->sizlBitmap.cx);
  r[2] = ULONG(pattern->sizlBitmap.cy);
  r[3] = XLATEOBJ_iXlate(xlo, 1);
  r[4] = XLATEOBJ_iXlate(xlo, 0);
  return TRUE;
}

void DisableDriver() { log("DrvDisableDriver"); }

BOOL ResetPDEV(DHPDEV old_pdev, DHPDEV new_pdev) {
  log("DrvResetPDEV");
  // Accepts any two distinct devices and carries no state from the old one to the new.
  return old_pdev && new_pdev && old_pdev != new_pdev;
}

ULONG Escape(SURFOBJ *, ULONG esc, ULONG cj_in, PVOID in, ULONG, PVOID) {
  log("DrvEscape");
  // The input is taken by length, not as a terminated string, so binary data with zero bytes is
  // logged whole.
  g_log.escapes.push_back(std::to_string(esc) + ":" + std::string(static_cast<const char *>(in), cj_in));
  return esc == PASSTHROUGH ? 1 : 0;
}

// The engine finds functions by index, so the order of entries is free. The casts hide the
// signatures from the compiler, so each function must match the DDI prototype for its index
// exactly.
DRVFN g_table[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&EnablePDEV)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(&CompletePDEV)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DisablePDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DisableSurface)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&StartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&EndDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&StartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&SendPage)},
    {INDEX_DrvStartBanding, reinterpret_cast<PFN>(&StartBanding)},
    {INDEX_DrvNextBand, reinterpret_cast<PFN>(&NextBand)},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&BitBlt)},
    {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&CopyBits)},
    {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&StretchBlt)},
    {INDEX_DrvStretchBltROP, reinterpret_cast<PFN>(&StretchBltROP)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(&TextOut)},
    {INDEX_DrvLineTo, reinterpret_cast<PFN>(&LineTo)},
    {INDEX_DrvFillPath, reinterpret_cast<PFN>(&FillPath)},
    {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(&StrokeAndFillPath)},
    {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&RealizeBrush)},
    {INDEX_DrvDisableDriver, reinterpret_cast<PFN>(&DisableDriver)},
    {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(&ResetPDEV)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(&Escape)},
};

} // namespace

QR770_EXPORT BOOL DrvEnableDriver(ULONG engine_version, ULONG cj, DRVENABLEDATA *ded) {
  if (engine_version < DDI_DRIVER_VERSION_NT4 || cj < 12 || !ded) return FALSE;
  ded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  ded->c = sizeof g_table / sizeof g_table[0];
  // The table is static, so the pointer stays valid after this call returns.
  ded->pdrvfn = g_table;
  return TRUE;
}

QR770_EXTERN_C __attribute__((visibility("default"))) void FakeDriverConfigure(const FakeConfig *config) {
  // The configuration is copied, so the caller's object may go away afterwards. Clearing the log
  // means results of an earlier run must be read before this call.
  g_config = *config;
  g_log = FakeLog{};
}

// Points at the live log, not a snapshot: its contents change with further driver calls, and
// FakeDriverConfigure empties it in place.
QR770_EXTERN_C __attribute__((visibility("default"))) FakeLog *FakeDriverLog(void) { return &g_log; }

QR770_EXTERN_C __attribute__((visibility("default"))) void FakeDriverReconfigure(const FakeConfig *config) {
  // Devices already open see the new values wherever g_config is read directly, as in band_origin,
  // while the band sizes computed by EnableSurface stay as they were.
  g_config = *config;
}

// The interface driver's side, so one module can stand for both drivers.
QR770_EXPORT int DrvDocumentEvent(HANDLE, HDC, int event, ULONG cb_in, PVOID in, ULONG, PVOID) {
  std::string call = "DrvDocumentEvent " + std::to_string(event);
  // A four-byte input is logged as a number: event 3 with the value 7 gives "DrvDocumentEvent 3
  // 7". Input of another size leaves just the event number.
  if (cb_in == 4 && in) call += " " + std::to_string(*static_cast<DWORD *>(in));
  g_log.calls.push_back(call);
  return g_config.document_event_result;
}
