// Logical fonts to cairo scaled fonts (fontconfig finds the face by name,
// weight and slant), and text layout with GDI's alignment rules. Hinting is
// off so a text measures the same at every position; glyphs are drawn
// without antialiasing, as printer text is.
#include "fonts.h"

#include "win/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qrgdi {

// Turns a logical font into cairo fonts and places a string with them. FontCache builds each
// distinct LOGFONTW once, as an upright font for metrics and, when the text is slanted by an
// escapement, a rotated one for drawing. layout_text takes that result, has cairo lay the glyphs
// out from the origin, then shifts them to the baseline start that the alignment flags call for.
// From the same origin it derives the cell, the bounding box and the underline and strike-out
// bars.
FontCache::~FontCache() {
  for (auto &[key, f] : fonts_) {
    // Unrotated fonts use one pointer for both fields and hold a single reference, so it must be
    // dropped once.
    if (f.scaled != f.upright) cairo_scaled_font_destroy(f.scaled);
    cairo_scaled_font_destroy(f.upright);
  }
}

namespace {
cairo_scaled_font_t *make_scaled(cairo_font_face_t *face, double size, double angle) {
  cairo_matrix_t font_matrix, ctm;
  cairo_matrix_init_scale(&font_matrix, size, size);
  // Cairo's y axis points down, so its positive rotation is clockwise on the page; the sign is
  // turned to make the angle counter-clockwise.
  if (angle != 0) cairo_matrix_rotate(&font_matrix, -angle);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_scaled_font_t *f = cairo_scaled_font_create(face, &font_matrix, &ctm, options);
  cairo_font_options_destroy(options);
  // Cairo reports failure through an error object rather than a null pointer, so the status has to
  // be checked.
  if (cairo_scaled_font_status(f) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(f);
    return nullptr;
  }
  return f;
}
} // namespace

const ResolvedFont *FontCache::resolve(const LOGFONTW &lf) {
  // The raw bytes of the whole structure are the key, so fonts that differ in any field, even one
  // not used below, get separate entries. Failures are not stored and are tried again on the next
  // call.
  std::string key(reinterpret_cast<const char *>(&lf), sizeof lf);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return &it->second;

  // The length is bounded because a name may fill the array without a terminator.
  size_t n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
  std::string family = win::narrow(std::u16string_view(lf.lfFaceName, n));
  if (family.empty()) family = "sans-serif";
  cairo_font_face_t *face =
      cairo_toy_font_face_create(family.c_str(), lf.lfItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                 lf.lfWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    return nullptr;
  }
  // Negative heights are the character (em) height; positive ones the cell
  // (ascent + descent); zero a 12-point default.
  double size = lf.lfHeight < 0 ? -double(lf.lfHeight)
                : lf.lfHeight > 0 ? double(lf.lfHeight)
                                  : 12.0 * logpixels_y_ / 72.0;
  if (size > 1e5) size = 1e5;
  ResolvedFont r;
  r.upright = make_scaled(face, size, 0);
  // A positive height asks for a cell, so the first font is only a trial. Without hinting the
  // metrics scale with the size: height 100 with a measured cell of 125 gives 100 * 100 / 125 =
  // 80, whose cell is 100.
  if (r.upright && lf.lfHeight > 0) {
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(r.upright, &fe);
    double cell = fe.ascent + fe.descent;
    if (cell > 0) {
      cairo_scaled_font_destroy(r.upright);
      size = size * size / cell;
      r.upright = make_scaled(face, size, 0);
    }
  }
  if (!r.upright) {
    cairo_font_face_destroy(face);
    return nullptr;
  }
  // Escapement is in tenths of a degree, so 900 is a quarter turn.
  r.angle = lf.lfEscapement / 10.0 * M_PI / 180.0;
  r.scaled = r.angle != 0 ? make_scaled(face, size, r.angle) : r.upright;
  // The scaled fonts hold their own references to the face.
  cairo_font_face_destroy(face);
  if (!r.scaled) {
    cairo_scaled_font_destroy(r.upright);
    return nullptr;
  }
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(r.upright, &fe);
  r.ascent = fe.ascent;
  r.descent = fe.descent;
  r.underline = lf.lfUnderline != 0;
  r.strikeout = lf.lfStrikeOut != 0;
  // Map nodes do not move when others are added, so the returned pointer stays valid until the
  // cache is destroyed.
  return &fonts_.emplace(key, r).first->second;
}

bool layout_text(const ResolvedFont &font, const std::u16string &text, double x, double y, unsigned align,
                 TextLayout *out) {
  std::string utf8 = win::narrow(text);
  cairo_glyph_t *glyphs = nullptr;
  int count = 0;
  if (cairo_scaled_font_text_to_glyphs(font.scaled, 0, 0, utf8.data(), int(utf8.size()), &glyphs, &count, nullptr,
                                       nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
    return false;
  cairo_text_extents_t te;
  cairo_scaled_font_glyph_extents(font.scaled, glyphs, count, &te);
  // Rotated text advances along both axes; the length of that vector is the distance along the
  // baseline.
  double advance = std::hypot(te.x_advance, te.y_advance);
  // Reference point -> start of the baseline, in text space (along, down).
  double along = (align & TA_CENTER) == TA_CENTER ? -advance / 2 : (align & TA_RIGHT) ? -advance : 0;
  // TA_BASELINE contains the TA_BOTTOM bit, as TA_CENTER contains TA_RIGHT, so the full value must
  // be tested before the single bit. Top alignment puts the baseline one ascent below the
  // reference point.
  double down = (align & TA_BASELINE) == TA_BASELINE ? 0 : (align & TA_BOTTOM) ? -font.descent : font.ascent;
  // With y pointing down, a quarter turn gives (0, -1) along the text and (1, 0) for its down
  // direction. Top-aligned text with ascent 80 then starts at x + 80, y.
  double ux = std::cos(font.angle), uy = -std::sin(font.angle); // along the baseline
  double vx = -uy, vy = ux;                                     // down, perpendicular
  double ox = x + ux * along + vx * down, oy = y + uy * along + vy * down;
  out->glyphs.assign(glyphs, glyphs + count);
  for (auto &g : out->glyphs) {
    g.x += ox;
    g.y += oy;
  }
  // The array was allocated by cairo, so it is freed once the glyphs are copied.
  cairo_glyph_free(glyphs);
  out->advance = advance;
  // The cell: from the start of the baseline, ascent up and descent down, rotated.
  auto corner = [&](double a, double d, double *px, double *py) {
    *px = ox + ux * a + vx * d;
    *py = oy + uy * a + vy * d;
  };
  double cx[4], cy[4];
  corner(0, -font.ascent, &cx[0], &cy[0]);
  corner(advance, -font.ascent, &cx[1], &cy[1]);
  corner(0, font.descent, &cx[2], &cy[2]);
  corner(advance, font.descent, &cx[3], &cy[3]);
  // Under rotation any corner may be the extreme one, so all four are compared.
  out->cell_left = std::min({cx[0], cx[1], cx[2], cx[3]});
  out->cell_right = std::max({cx[0], cx[1], cx[2], cx[3]});
  out->cell_top = std::min({cy[0], cy[1], cy[2], cy[3]});
  out->cell_bottom = std::max({cy[0], cy[1], cy[2], cy[3]});
  // The ink extents were measured before the glyphs were shifted, hence the added origin. Ink can
  // overhang the cell, so the box covers both, plus two pixels on every side.
  out->box_left = std::min(out->cell_left, ox + te.x_bearing) - 2;
  out->box_top = std::min(out->cell_top, oy + te.y_bearing) - 2;
  out->box_right = std::max(out->cell_right, ox + te.x_bearing + te.width) + 2;
  out->box_bottom = std::max(out->cell_bottom, oy + te.y_bearing + te.height) + 2;
  out->bars.clear();
  // Bars are upright rectangles and cannot follow a slanted baseline, so rotated text gets none.
  if (font.angle == 0) {
    // An eighteenth of the cell height, but at least one pixel: a cell of 100 gives 6, a cell of 8
    // gives 1.
    double thick = std::max(1.0, std::round((font.ascent + font.descent) / 18));
    if (font.underline) {
      double t = std::round(oy + font.descent / 2);
      out->bars.push_back({std::round(ox), t, std::round(ox + advance), t + thick});
    }
    if (font.strikeout) {
      double t = std::round(oy - font.ascent / 3);
      out->bars.push_back({std::round(ox), t, std::round(ox + advance), t + thick});
    }
  }
  return true;
}

} // namespace qrgdi
