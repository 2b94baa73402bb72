// Writes the bundled sample label: a 100 x 150 mm PDF page with a logo,
// text, a colour photo-like picture (generated here, so the file needs no
// image of its own), colour swatches and a Code 128 barcode drawn from bars.
// Usage: make_sample_label OUTPUT.pdf
#include <cairo-pdf.h>
#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kMm = 72.0 / 25.4; // points per millimetre
constexpr double kWidth = 100 * kMm, kHeight = 150 * kMm;

// Code 128 symbols 0..105 as bar and space widths (bar first), and the stop.
constexpr std::array<const char *, 106> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232"};
constexpr const char *kCode128Stop = "2331112";
constexpr int kStartB = 104;

constexpr bool symbols_well_formed() {
  for (const char *s : kCode128) {
    int sum = 0, n = 0;
    for (const char *c = s; *c; ++c, ++n) sum += *c - '0';
    if (sum != 11 || n != 6) return false;
  }
  return true;
}
static_assert(symbols_well_formed(), "every Code 128 symbol is 6 elements over 11 modules");

// The symbols of `text` in code set B: start, data, check, (stop added when drawn).
std::vector<int> code128b(const std::string &text) {
  std::vector<int> symbols{kStartB};
  long check = kStartB;
  for (size_t i = 0; i < text.size(); ++i) {
    int v = static_cast<unsigned char>(text[i]) - 32;
    if (v < 0 || v > 95) v = 0;
    symbols.push_back(v);
    check += long(i + 1) * v;
  }
  symbols.push_back(int(check % 103));
  return symbols;
}

// Draws the barcode with its quiet zones inside (x, y, w, h); returns the module width.
double draw_barcode(cairo_t *cr, const std::string &text, double x, double y, double w, double h) {
  std::vector<int> symbols = code128b(text);
  const double modules = double(symbols.size()) * 11 + 13 + 20; // stop and two quiet zones of 10
  const double m = w / modules;
  double pos = x + 10 * m;
  cairo_set_source_rgb(cr, 0, 0, 0);
  auto draw = [&](const char *widths) {
    for (int i = 0; widths[i]; ++i) {
      double width = (widths[i] - '0') * m;
      if (i % 2 == 0) cairo_rectangle(cr, pos, y, width, h);
      pos += width;
    }
  };
  for (int s : symbols) draw(kCode128[size_t(s)]);
  draw(kCode128Stop);
  cairo_fill(cr);
  return m;
}

// A small hash-based value noise for the picture's texture.
double noise(int x, int y) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
double smooth_noise(double x, double y) {
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  double fx = x - ix, fy = y - iy;
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  double a = noise(ix, iy), b = noise(ix + 1, iy), c = noise(ix, iy + 1), d = noise(ix + 1, iy + 1);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}
double fractal(double x, double y) {
  double v = 0, amp = 0.5;
  for (int o = 0; o < 5; ++o, x *= 2, y *= 2, amp *= 0.5) v += amp * smooth_noise(x, y);
  return v;
}

uint8_t to_byte(double v) { return uint8_t(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255)); }

// A landscape at dusk: a sky gradient, a sun, layered hills and a lake,
// with a noise texture so that it halftones like a photograph.
cairo_surface_t *make_picture(int w, int h) {
  cairo_surface_t *img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  uint8_t *data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < h; ++y) {
    auto *row = reinterpret_cast<uint32_t *>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < w; ++x) {
      double u = double(x) / w, v = double(y) / h;
      // Sky: deep blue at the top to orange at the horizon.
      double r = 0.10 + 0.85 * v, g = 0.20 + 0.45 * v, b = 0.55 - 0.35 * v;
      double sun = std::hypot(u - 0.70, (v - 0.42) * h / w);
      if (sun < 0.08) r = 1.0, g = 0.86, b = 0.35;
      else if (sun < 0.2) {
        double glow = (0.2 - sun) / 0.12;
        r += 0.3 * glow, g += 0.2 * glow;
      }
      double clouds = fractal(u * 6, v * 14);
      if (v < 0.45 && clouds > 0.58) {
        double k = (clouds - 0.58) * 2.5;
        r += (1 - r) * k, g += (0.9 - g) * k, b += (0.95 - b) * k;
      }
      // Two ridges of hills, the nearer one darker and greener.
      double far = 0.50 + 0.08 * std::sin(u * 7.0) + 0.06 * fractal(u * 5, 1.5);
      double near = 0.62 + 0.10 * std::sin(u * 4.0 + 1.3) + 0.08 * fractal(u * 8, 3.5);
      if (v > far) r = 0.35, g = 0.32, b = 0.45;
      if (v > near) {
        double t = fractal(u * 30, v * 30);
        r = 0.12 + 0.15 * t, g = 0.35 + 0.30 * t, b = 0.10 + 0.10 * t;
      }
      // A lake in the foreground reflecting the sky.
      if (v > 0.82) {
        double ripple = 0.1 * std::sin(v * 180 + 4 * fractal(u * 10, v * 40));
        r = 0.25 + 0.5 * (1 - v) + ripple, g = 0.35 + 0.3 * (1 - v) + ripple, b = 0.6 + ripple;
      }
      row[x] = uint32_t(to_byte(r)) << 16 | uint32_t(to_byte(g)) << 8 | to_byte(b);
    }
  }
  cairo_surface_mark_dirty(img);
  return img;
}

void text(cairo_t *cr, double x, double y, double size, bool bold, const char *s) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s);
}

// The logo: three overlapping ink drops (cyan, magenta, yellow) in a ring.
void draw_logo(cairo_t *cr, double cx, double cy, double r) {
  const double colours[3][3] = {{0, 0.68, 0.94}, {0.93, 0, 0.55}, {1, 0.93, 0}};
  cairo_push_group(cr);
  for (int i = 0; i < 3; ++i) {
    double a = -M_PI / 2 + i * 2 * M_PI / 3;
    cairo_set_source_rgb(cr, colours[i][0], colours[i][1], colours[i][2]);
    cairo_arc(cr, cx + 0.45 * r * std::cos(a), cy + 0.45 * r * std::sin(a), 0.55 * r, 0, 2 * M_PI);
    cairo_set_operator(cr, i ? CAIRO_OPERATOR_MULTIPLY : CAIRO_OPERATOR_OVER);
    cairo_fill(cr);
  }
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1.2);
  cairo_arc(cr, cx, cy, 1.1 * r, 0, 2 * M_PI);
  cairo_stroke(cr);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_label OUTPUT.pdf\n");
    return 2;
  }
  cairo_surface_t *pdf = cairo_pdf_surface_create(argv[1], kWidth, kHeight);
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, "QM-R7700 sample label");
  // A fixed date keeps the file the same from build to build.
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATE_DATE, "2026-01-01T00:00:00Z");
  cairo_t *cr = cairo_create(pdf);
  const double margin = 5 * kMm;

  // Header: logo, maker and product line, a rule.
  draw_logo(cr, margin + 7 * kMm, margin + 7 * kMm, 5.5 * kMm);
  cairo_set_source_rgb(cr, 0, 0, 0);
  text(cr, margin + 17 * kMm, margin + 6 * kMm, 15, true, "Korvo Labels");
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  text(cr, margin + 17 * kMm, margin + 11.5 * kMm, 8, false, "QM-R7700 colour label printer");
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, margin, margin + 16 * kMm, kWidth - 2 * margin, 0.8);
  cairo_fill(cr);

  // The picture, with a thin frame.
  const double px = margin, py = margin + 19 * kMm, pw = kWidth - 2 * margin, ph = 52 * kMm;
  cairo_surface_t *picture = make_picture(900, 520);
  cairo_save(cr);
  cairo_rectangle(cr, px, py, pw, ph);
  cairo_clip(cr);
  cairo_translate(cr, px, py);
  cairo_scale(cr, pw / 900, ph / 520);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(picture);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 0.6);
  cairo_rectangle(cr, px, py, pw, ph);
  cairo_stroke(cr);

  // Text block: product, lot and dates.
  double y = py + ph + 8 * kMm;
  cairo_set_source_rgb(cr, 0, 0, 0);
  text(cr, margin, y, 13, true, "Alpine Sunset Herbal Tea");
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  text(cr, margin, y + 6 * kMm, 8.5, false, "Organic loose-leaf blend, 250 g");
  text(cr, margin, y + 10.5 * kMm, 8.5, false, "Lot 2026-1218-0042    Best before 12/2028");
  text(cr, margin, y + 15 * kMm, 7, false, "Store dry and cool. Brew 5 min at 95 \xC2\xB0" "C.");

  // Colour swatches: the inks and their mixtures.
  const double swatches[8][3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 0},
                                 {1, 0, 0}, {0, 0.6, 0}, {0, 0, 1}, {0.5, 0.5, 0.5}};
  const double sw = (kWidth - 2 * margin) / 8;
  for (int i = 0; i < 8; ++i) {
    cairo_set_source_rgb(cr, swatches[i][0], swatches[i][1], swatches[i][2]);
    cairo_rectangle(cr, margin + i * sw, y + 19 * kMm, sw - 1, 6 * kMm);
    cairo_fill(cr);
  }

  // Barcode with its human-readable line.
  const std::string code = "QR7700-000042";
  const double by = kHeight - margin - 24 * kMm;
  draw_barcode(cr, code, margin, by, kWidth - 2 * margin, 17 * kMm);
  cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 9);
  cairo_text_extents_t ext;
  cairo_text_extents(cr, code.c_str(), &ext);
  cairo_move_to(cr, (kWidth - ext.width) / 2 - ext.x_bearing, kHeight - margin - 2 * kMm);
  cairo_show_text(cr, code.c_str());

  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  cairo_status_t status = cairo_surface_status(pdf);
  cairo_surface_destroy(pdf);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "make_sample_label: %s\n", cairo_status_to_string(status));
    return 1;
  }
  return 0;
}
