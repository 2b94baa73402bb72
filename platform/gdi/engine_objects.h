// The engine's own side of the objects it hands a graphics driver: surfaces,
// palettes, brushes, colour translations, paths and strings. Each public
// record (SURFOBJ, BRUSHOBJ, ...) is the first member of the engine's object,
// and every live object is registered, so a pointer a driver passes back is
// recognised before the engine looks past the public part.
#pragma once
#include "win/ddi.h"

#include <cairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace qrgdi {

struct Device;

// A set of live objects of one kind, safe to use from several threads.
template <class T>
class Registry {
public:
  void add(T *p) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.insert(p);
  }
  void remove(T *p) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.erase(p);
  }
  bool contains(const void *p) {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.count(static_cast<T *>(const_cast<void *>(p))) != 0;
  }

private:
  std::mutex mutex_;
  std::unordered_set<T *> live_;
};

// ---- Surfaces ----
struct Surface {
  SURFOBJ so{};
  void *owned_bits = nullptr; // allocated by the engine (freed on delete)
  FLONG hooks = 0;
  bool banding = false;
  Device *device = nullptr;
  ~Surface();
};
Registry<Surface> &surfaces();
Surface *surface_from_handle(HSURF h);
Surface *surface_from_object(SURFOBJ *so);
// Bits per pixel of a BMF_ format, 0 when unknown.
unsigned bits_per_pixel(ULONG format);
// Creates a top-down engine bitmap; used by the engine for its own sources.
Surface *create_bitmap(SIZEL size, LONG stride, ULONG format, bool zero, void *bits);
void delete_surface(Surface *s);

// ---- Palettes ----
struct Palette {
  ULONG mode = PAL_RGB;
  std::vector<ULONG> colors; // PAL_INDEXED: 0x00BBGGRR
  FLONG masks[3] = {0, 0, 0};
  // Colour of a device value as 0x00BBGGRR.
  ULONG to_rgb(ULONG value) const;
  // Device value of an RGB colour (nearest entry for an indexed palette).
  ULONG from_rgb(ULONG rgb) const;
};
Registry<Palette> &palettes();
Palette *palette_from_handle(HPALETTE h);

// ---- Colour translation ----
struct Xlate {
  XLATEOBJ xo{};
  Palette source; // how source values map to RGB
  Palette dest;   // how RGB maps to destination values
  std::vector<ULONG> table;
  Xlate(const Palette &src, const Palette &dst, unsigned source_bpp);
  ~Xlate();
  Xlate(const Xlate &) = delete;
  Xlate &operator=(const Xlate &) = delete;
};
Registry<Xlate> &xlates();
// The engine's xlate behind a driver-given pointer, or null.
Xlate *xlate_from_object(XLATEOBJ *xo);

// ---- Brushes ----
struct Brush {
  BRUSHOBJ bo{};
  ULONG rgb = 0;          // logical colour of a solid brush (0x00BBGGRR)
  bool solid = true;
  ULONG hatch = 0;        // HS_ style of a hatch brush
  ULONG background = 0xFFFFFF;
  bool transparent_background = false;
  Surface *pattern = nullptr; // 8x8 1bpp hatch pattern (bit 1 = hatch line)
  SURFOBJ *target = nullptr;  // surface being drawn (for the driver's realization)
  Device *device = nullptr;
  void *realization = nullptr;
  bool realize_failed = false;
  // A solid brush for a destination of the given format.
  Brush(ULONG rgb, const Palette &device_palette, ULONG dest_format);
  // A hatch brush.
  Brush(ULONG hatch, ULONG rgb, ULONG background, bool transparent, const Palette &device_palette);
  ~Brush();
  Brush(const Brush &) = delete;
  Brush &operator=(const Brush &) = delete;
};
Registry<Brush> &brushes();
Brush *brush_from_object(BRUSHOBJ *bo);

// ---- Paths ----
struct Path {
  PATHOBJ po{};
  // Each figure is a list of points in device pixels (page or surface).
  struct Figure {
    std::vector<std::pair<double, double>> points;
    bool closed = false;
  };
  std::vector<Figure> figures;
  Path();
  ~Path();
  Path(const Path &) = delete;
  Path &operator=(const Path &) = delete;
};
Registry<Path> &paths();
Path *path_from_object(PATHOBJ *po);

// ---- Text ----
// The font behind a FONTOBJ: a cairo scaled font at device size.
struct Font {
  FONTOBJ fo{};
  cairo_scaled_font_t *scaled = nullptr; // referenced
  explicit Font(cairo_scaled_font_t *f);
  ~Font();
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;
};
Registry<Font> &fonts();
Font *font_from_object(FONTOBJ *fo);

struct String {
  STROBJ so{};
  std::vector<GLYPHPOS> positions;
  std::vector<cairo_glyph_t> glyphs; // exact positions in surface pixels
  std::u16string text;
  String();
  ~String();
  String(const String &) = delete;
  String &operator=(const String &) = delete;
};
Registry<String> &strings();
String *string_from_object(STROBJ *so);

} // namespace qrgdi
