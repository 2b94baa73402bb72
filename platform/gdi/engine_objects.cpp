// Registries and lifetimes of the engine's objects behind the driver
// interface records (palettes, colour translations, brushes, paths, fonts,
// strings). Surfaces live in surfaces.cpp.
#include "engine_objects.h"

#include <cstdlib>
#include <cstring>

namespace qrgdi {

// Keeps a registry of live objects for each kind and turns a handle or record pointer back into
// the engine's object by looking it up there before casting. Translations, brushes, paths, fonts
// and strings register themselves when constructed and leave the registry when destroyed, while a
// palette is registered by the code that creates it. Palette does the colour arithmetic, with
// 0x00BBGGRR as the common form between device values. Xlate chains two palettes, through a
// prebuilt table where the source is small, and Brush uses the same conversion for its device
// colour.
Registry<Palette> &palettes() {
  static Registry<Palette> r;
  return r;
}
Registry<Xlate> &xlates() {
  static Registry<Xlate> r;
  return r;
}
Registry<Brush> &brushes() {
  static Registry<Brush> r;
  return r;
}
Registry<Path> &paths() {
  static Registry<Path> r;
  return r;
}
Registry<Font> &fonts() {
  static Registry<Font> r;
  return r;
}
Registry<String> &strings() {
  static Registry<String> r;
  return r;
}

// A palette handle is the address of the Palette itself. The lookup compares addresses without
// reading the object, so an unregistered pointer gives null. The registry lock is released before
// the return, so callers must keep the object alive while they use it.
Palette *palette_from_handle(HPALETTE h) {
  return h && palettes().contains(h) ? reinterpret_cast<Palette *>(h) : nullptr;
}
Xlate *xlate_from_object(XLATEOBJ *xo) {
  return xo && xlates().contains(xo) ? reinterpret_cast<Xlate *>(xo) : nullptr;
}
Brush *brush_from_object(BRUSHOBJ *bo) {
  return bo && brushes().contains(bo) ? reinterpret_cast<Brush *>(bo) : nullptr;
}
Path *path_from_object(PATHOBJ *po) {
  return po && paths().contains(po) ? reinterpret_cast<Path *>(po) : nullptr;
}
Font *font_from_object(FONTOBJ *fo) {
  return fo && fonts().contains(fo) ? reinterpret_cast<Font *>(fo) : nullptr;
}
String *string_from_object(STROBJ *so) {
  return so && strings().contains(so) ? reinterpret_cast<String *>(so) : nullptr;
}

// ---- Palettes ----
namespace {
unsigned mask_shift(FLONG mask) {
  unsigned s = 0;
  while (mask && !(mask & 1u)) {
    mask >>= 1;
    ++s;
  }
  return s;
}
// Counts the run of ones from the lowest set bit, so a mask has to be one contiguous field: 0x7E0
// has shift 5 and 6 bits.
unsigned mask_bits(FLONG mask) {
  mask >>= mask_shift(mask);
  unsigned n = 0;
  while (mask & 1u) {
    mask >>= 1;
    ++n;
  }
  return n;
}
ULONG extract(ULONG value, FLONG mask) {
  unsigned bits = mask_bits(mask);
  // An empty mask must leave here, because the scaling below would divide by (1 << 0) - 1, which
  // is zero.
  if (!bits) return 0;
  ULONG v = (value & mask) >> mask_shift(mask);
  // Narrow fields are stretched so that full scale becomes 255: a 5-bit 16 gives 16 * 255 / 31 =
  // 131. Wider fields drop their low bits, so a 10-bit 1023 gives 255.
  return bits >= 8 ? v >> (bits - 8) : (v * 255u) / ((1u << bits) - 1u);
}
ULONG insert(ULONG byte, FLONG mask) {
  unsigned bits = mask_bits(mask);
  if (!bits) return 0;
  // Keeps the top bits of the byte, which undoes extract for narrow fields: 131 >> 3 is 16 again
  // in 5 bits.
  ULONG v = bits >= 8 ? byte << (bits - 8) : byte >> (8 - bits);
  return (v << mask_shift(mask)) & mask;
}
} // namespace

ULONG Palette::to_rgb(ULONG value) const {
  switch (mode) {
  case PAL_INDEXED:
    // An index past the last entry reads as black.
    return value < colors.size() ? colors[value] & 0xFFFFFFu : 0;
  case PAL_BGR:
    return ((value & 0xFFu) << 16) | (value & 0xFF00u) | ((value >> 16) & 0xFFu);
  case PAL_BITFIELDS:
    return extract(value, masks[0]) | (extract(value, masks[1]) << 8) | (extract(value, masks[2]) << 16);
  default:
    return value & 0xFFFFFFu;
  }
}

ULONG Palette::from_rgb(ULONG rgb) const {
  int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  switch (mode) {
  case PAL_INDEXED: {
    ULONG best = 0;
    // A negative distance means no entry has been tried yet. The strict comparison below keeps the
    // lowest index among equal or duplicate colours, and an empty palette yields 0.
    long best_d = -1;
    for (ULONG i = 0; i < colors.size(); ++i) {
      int dr = r - int(colors[i] & 0xFF), dg = g - int((colors[i] >> 8) & 0xFF), db = b - int((colors[i] >> 16) & 0xFF);
      // Squared differences weighted by how strongly each channel counts towards brightness, so an
      // error of 10 in green costs 5900 but in blue only 1100.
      long d = 30L * dr * dr + 59L * dg * dg + 11L * db * db;
      if (best_d < 0 || d < best_d) {
        best_d = d;
        best = i;
      }
    }
    return best;
  }
  case PAL_BGR:
    return ULONG(b) | (ULONG(g) << 8) | (ULONG(r) << 16);
  case PAL_BITFIELDS:
    return insert(r, masks[0]) | insert(g, masks[1]) | insert(b, masks[2]);
  default:
    return rgb & 0xFFFFFFu;
  }
}

// ---- Colour translation ----
Xlate::Xlate(const Palette &src, const Palette &dst, unsigned source_bpp) : source(src), dest(dst) {
  // Small indexed sources are converted once, entry by entry. At least one entry is made, so an
  // empty palette still has a table, with black converted for the destination.
  if (source.mode == PAL_INDEXED && source_bpp <= 8) {
    table.resize(std::max<size_t>(source.colors.size(), 1));
    for (size_t i = 0; i < table.size(); ++i) table[i] = dest.from_rgb(source.to_rgb(ULONG(i)));
    xo.flXlate = XO_TABLE;
    xo.cEntries = ULONG(table.size());
    // Points into this object's own vector, so the table must not be resized afterwards; deleting
    // the copy operations keeps the pointer from being shared.
    xo.pulXlate = table.data();
  } else if (source.mode == dest.mode && source.mode != PAL_INDEXED && source.mode != PAL_BITFIELDS) {
    // Equal modes suffice only for fixed layouts. Indexed palettes may differ in colours and
    // bitfields in masks, so those get no flag here and are converted value by value.
    xo.flXlate = XO_TRIVIAL;
  }
  if (dest.mode == PAL_INDEXED && dest.colors.size() == 2) xo.flXlate |= XO_TO_MONO;
  xo.iSrcType = USHORT(source.mode);
  xo.iDstType = USHORT(dest.mode);
  xlates().add(this);
}
Xlate::~Xlate() { xlates().remove(this); }

// ---- Brushes ----
Brush::Brush(ULONG color, const Palette &device_palette, ULONG dest_format) : rgb(color & 0xFFFFFFu) {
  (void)dest_format;
  bo.iSolidColor = device_palette.from_rgb(rgb);
  brushes().add(this);
}

Brush::Brush(ULONG hatch_style, ULONG color, ULONG bk, bool transparent, const Palette &device_palette)
    : rgb(color & 0xFFFFFFu), solid(false), hatch(hatch_style), background(bk & 0xFFFFFFu),
      transparent_background(transparent) {
  (void)device_palette;
  // All ones marks a brush with no single device colour; the line drawing code tests for it before
  // using the value.
  bo.iSolidColor = 0xFFFFFFFFu;
  // 8x8 hatch patterns, one byte a row, leftmost pixel in the high bit.
  static const uint8_t kHatch[HS_DDI_MAX][8] = {
      {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}, // horizontal
      {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // vertical
      {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // forward diagonal
      {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // backward diagonal
      {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08}, // cross
      {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // diagonal cross
  };
  pattern = create_bitmap(SIZEL{8, 8}, 4, BMF_1BPP, true, nullptr);
  if (pattern) {
    auto *bits = static_cast<uint8_t *>(pattern->so.pvScan0);
    // Rows are 4 bytes apart to match the stride passed above, and 8 pixels at one bit each fill
    // just the first byte. An unknown style falls back to the first pattern.
    for (int y = 0; y < 8; ++y) bits[y * 4] = kHatch[hatch < HS_DDI_MAX ? hatch : 0][y];
  }
  brushes().add(this);
}

Brush::~Brush() {
  // Unregister first, so that no lookup can return a brush whose pattern and realization are
  // already being released.
  brushes().remove(this);
  if (pattern) delete_surface(pattern);
  std::free(realization);
}

// ---- Paths, fonts, strings ----
Path::Path() { paths().add(this); }
Path::~Path() { paths().remove(this); }

// Takes a reference of its own, dropped in the destructor, so the caller may release its font
// while this object lives.
Font::Font(cairo_scaled_font_t *f) : scaled(cairo_scaled_font_reference(f)) {
  fo.flFontType = FO_TYPE_TRUETYPE;
  fonts().add(this);
}
Font::~Font() {
  fonts().remove(this);
  cairo_scaled_font_destroy(scaled);
}

String::String() { strings().add(this); }
String::~String() { strings().remove(this); }

} // namespace qrgdi
