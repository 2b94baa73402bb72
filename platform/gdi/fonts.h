// Fonts by name: a logical font (face name, height, weight, italic,
// escapement) resolved through fontconfig into a cairo scaled font at device
// pixel size, and the layout of a string in it (glyphs, advance, box) as the
// device context records a text call.
#pragma once
#include "win/gdi.h"

#include <cairo.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace qrgdi {

// A resolved font: the scaled font to draw with (possibly rotated) and the
// upright one whose metrics place the text.
struct ResolvedFont {
  cairo_scaled_font_t *scaled = nullptr;  // owned by the cache
  cairo_scaled_font_t *upright = nullptr; // owned by the cache
  double angle = 0;                       // radians, counter-clockwise
  double ascent = 0, descent = 0;
  bool underline = false, strikeout = false;
};

// Fonts of one device context (resolution-independent: sizes are pixels).
class FontCache {
public:
  explicit FontCache(int logpixels_y) : logpixels_y_(logpixels_y) {}
  ~FontCache();
  FontCache(const FontCache &) = delete;
  FontCache &operator=(const FontCache &) = delete;
  // Null when the font cannot be made.
  const ResolvedFont *resolve(const LOGFONTW &lf);

private:
  int logpixels_y_;
  std::map<std::string, ResolvedFont> fonts_;
};

// A string laid out for drawing: glyphs at device positions, the box its ink
// and cell cover, the cell for an opaque background, the underline and
// strike-out bars.
struct TextLayout {
  std::vector<cairo_glyph_t> glyphs;
  double advance = 0;
  double box_left = 0, box_top = 0, box_right = 0, box_bottom = 0; // ink and cell
  double cell_left = 0, cell_top = 0, cell_right = 0, cell_bottom = 0;
  std::vector<std::array<double, 4>> bars; // l, t, r, b
};
bool layout_text(const ResolvedFont &font, const std::u16string &text, double x, double y, unsigned align,
                 TextLayout *out);

} // namespace qrgdi
