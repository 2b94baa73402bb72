// The graphics driver's own view of its PDEV: the shared APPDEV record that
// the command library reads, followed by what only this driver needs (the
// page size GDI was told, kept for re-enabling the surface). Also the
// helpers shared by the driver's files.
#pragma once
#include "pdev.h"
#include "win/ddi.h"

namespace gi {

struct Device {
  APPDEV pdev; // first: the command library is handed &pdev
  LONG pageWidth = 0, pageHeight = 0; // pixels, as reported in GDIINFO
};
static_assert(offsetof(Device, pdev) == 0);

inline Device *from_dhpdev(DHPDEV d) { return reinterpret_cast<Device *>(d); }
inline Device *from_surface(SURFOBJ *so) { return so ? from_dhpdev(so->dhpdev) : nullptr; }
inline bool landscape(const APPDEV &p) { return p.dwOrientation == DMORIENT_LANDSCAPE; }

// A REG_DWORD printer data value, read as a rendering driver reads it.
bool read_dword(HANDLE printer, const WCHAR *name, DWORD *value);
DWORD read_dword_or(HANDLE printer, const WCHAR *name, DWORD fallback);

// The device description of a job settings record (GDIINFO and the page
// size in pixels); pure arithmetic, no calls.
struct PageGeometry {
  LONG width = 0, height = 0; // horizontal and vertical resolution (pixels)
  LONG extent = 0;            // along the band direction
};
PageGeometry describe_device(const JOB_SETTINGS &settings, GDIINFO *gdi);

// Banding of a page: the band surface's size and the number of bands.
struct BandLayout {
  LONG width = 0, height = 0, stride = 0, count = 0;
};
// bandLines 0 means one band of the whole page.
BandLayout band_layout(LONG pageWidth, LONG pageHeight, bool landscape, bool monochrome, DWORD bandLines);
// Origin of band `index` (0-based) of the page.
POINTL band_origin(const APPDEV &p, DWORD index);

// The brush origin a hooked blit uses in the current band.
POINTL band_brush_origin(const APPDEV &p, LONG patternWidth, LONG patternHeight);

} // namespace gi
