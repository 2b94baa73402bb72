// The driver's DDI functions, as the function table of DrvEnableDriver lists
// them (internal names; the engine reaches them only through the table).
#pragma once
#include "win/ddi.h"

// The handle returned is the address of the Device, which GiDisablePDEV frees. A null result means
// that the buffers were too small, no job settings could be chosen or memory ran out.
DHPDEV GiEnablePDEV(DEVMODEW *pdm, LPWSTR logAddress, ULONG cPat, HSURF *patterns, ULONG cjCaps, ULONG *caps,
                    ULONG cjDevInfo, DEVINFO *devInfo, HDEV hdev, LPWSTR deviceName, HANDLE printer);
// Must run before GiEnableSurface, which associates the new surface with the engine handle stored
// here.
void GiCompletePDEV(DHPDEV dhpdev, HDEV hdev);
void GiDisablePDEV(DHPDEV dhpdev);
// The surface draws into a band buffer owned by the PDEV; GiDisableSurface deletes the surface
// first and then frees the buffer.
HSURF GiEnableSurface(DHPDEV dhpdev);
void GiDisableSurface(DHPDEV dhpdev);
BOOL GiStartDoc(SURFOBJ *so, LPWSTR docName, DWORD jobId);
BOOL GiEndDoc(SURFOBJ *so, FLONG fl);
BOOL GiStartPage(SURFOBJ *so);
BOOL GiSendPage(SURFOBJ *so);
BOOL GiCopyBits(SURFOBJ *dst, SURFOBJ *src, CLIPOBJ *clip, XLATEOBJ *xlo, RECTL *rect, POINTL *pt);
BOOL GiLineTo(SURFOBJ *so, CLIPOBJ *clip, BRUSHOBJ *bo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL *bounds, MIX mix);
BOOL GiStrokePath(SURFOBJ *so, PATHOBJ *po, CLIPOBJ *clip, XFORMOBJ *xo, BRUSHOBJ *bo, POINTL *org, LINEATTRS *la,
                  MIX mix);
BOOL GiTextOut(SURFOBJ *so, STROBJ *str, FONTOBJ *fo, CLIPOBJ *clip, RECTL *extra, RECTL *opaque, BRUSHOBJ *fore,
               BRUSHOBJ *back, POINTL *org, MIX mix);
// Both PDEVs must still exist. The open context and the form state move to the new one and are
// cleared in the old one, so disabling the old one does not release them.
BOOL GiResetPDEV(DHPDEV oldDhpdev, DHPDEV newDhpdev);
BOOL GiBitBlt(SURFOBJ *trg, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlo, RECTL *rect, POINTL *srcPt,
              POINTL *maskPt, BRUSHOBJ *brush, POINTL *brushOrg, ROP4 rop4);
BOOL GiStretchBlt(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlo, COLORADJUSTMENT *ca,
                  POINTL *ht, RECTL *rd, RECTL *rs, POINTL *pm, ULONG mode);
BOOL GiStretchBltROP(SURFOBJ *dst, SURFOBJ *src, SURFOBJ *mask, CLIPOBJ *clip, XLATEOBJ *xlo, COLORADJUSTMENT *ca,
                     POINTL *ht, RECTL *rd, RECTL *rs, POINTL *pm, ULONG mode, BRUSHOBJ *bo, DWORD rop4);
ULONG GiDitherColor(DHPDEV dhpdev, ULONG mode, ULONG rgb, ULONG *out);
BOOL GiRealizeBrush(BRUSHOBJ *brush, SURFOBJ *target, SURFOBJ *pattern, SURFOBJ *mask, XLATEOBJ *xlo, ULONG hatch);
BOOL GiFillPath(SURFOBJ *so, PATHOBJ *po, CLIPOBJ *clip, BRUSHOBJ *bo, POINTL *org, MIX mix, FLONG options);
BOOL GiStrokeAndFillPath(SURFOBJ *so, PATHOBJ *po, CLIPOBJ *clip, XFORMOBJ *xo, BRUSHOBJ *stroke, LINEATTRS *la,
                         BRUSHOBJ *fill, POINTL *org, MIX mix, FLONG options);
ULONG GiEscape(SURFOBJ *so, ULONG escape, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out);
ULONG GiDrawEscape(SURFOBJ *so, ULONG escape, CLIPOBJ *clip, RECTL *rect, ULONG cjIn, PVOID in);
BOOL GiStartBanding(SURFOBJ *so, POINTL *origin);
// Sends the band just drawn. For a page of n bands the first n calls send one each, and call n + 1
// answers (-1, -1) and sets the band index back to 0.
BOOL GiNextBand(SURFOBJ *so, POINTL *origin);
