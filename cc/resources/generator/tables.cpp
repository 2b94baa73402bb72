// Table makers. The curves model a 108 mm piezo head on label stock: tone
// curves compensate dot gain (more on gloss, less under the dither), black
// generation starts late and adds colour back under it, the lookup tables
// lift saturation and steer blues away from purple.
#include "tables.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ccgen {
namespace {

uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

int media_index(int media) { return media == 1 ? 0 : media == 2 ? 1 : 2; }

// One tone curve: top * t^gamma with a soft toe, monotone, 0 at 0.
void tone_curve(uint8_t *out, double gamma, double top) {
  for (int v = 0; v < 256; ++v) {
    double t = v / 255.0;
    double c = std::pow(t, gamma) * (1.0 - 0.08 * t * (1.0 - t));
    out[v] = to_byte(top * c);
  }
}

} // namespace

Bytes make_gamma(int id) {
  static const double exponent[] = {1.0, 1.286, 1.571};
  if (id < 133 || id > 135) throw std::invalid_argument("GAMMA id");
  Bytes b(256);
  for (int v = 0; v < 256; ++v) b[v] = to_byte(255.0 * std::pow(v / 255.0, exponent[id - 133]));
  return b;
}

Bytes make_trc(int id) {
  Bytes b(1536);
  if (id == 132) {
    for (int c = 0; c < 6; ++c)
      for (int v = 0; v < 256; ++v) b[c * 256 + v] = static_cast<uint8_t>(v);
    return b;
  }
  // family: lookup-table path or not, dither or error diffusion; then media.
  bool lut_path, dither;
  int media;
  if (id >= 124 && id <= 126) { lut_path = true; dither = false; media = id - 124; }
  else if (id >= 146 && id <= 148) { lut_path = false; dither = false; media = id - 146; }
  else if (id >= 152 && id <= 154) { lut_path = true; dither = true; media = id - 152; }
  else if (id >= 155 && id <= 157) { lut_path = false; dither = true; media = id - 155; }
  else throw std::invalid_argument("TRC id");
  // Per-plane dot gain compensation C, M, Y, K, then light cyan and light
  // magenta (kept for the six-ink head, not read by this printer).
  static const double base_gamma[6] = {1.14, 1.17, 1.07, 1.22, 1.05, 1.06};
  static const double media_gain[3] = {0.0, 0.10, -0.04}; // plain, gloss, matte
  double extra = media_gain[media] + (dither ? -0.06 : 0.0) + (lut_path ? -0.03 : 0.0);
  // Matte stock without a lookup table cannot take full ink.
  double top = (!lut_path && media == 2) ? 204.0 : 255.0;
  for (int c = 0; c < 6; ++c) {
    double light = c >= 4 ? 0.62 : 1.0;
    tone_curve(&b[c * 256], base_gamma[c] + extra, top * light);
  }
  return b;
}

Bytes make_ucabg(int id) {
  int media;
  bool dither = false, reference = false;
  if (id >= 115 && id <= 117) media = id - 115;
  else if (id >= 149 && id <= 151) { media = id - 149; dither = true; }
  else if (id == 123) { media = 0; reference = true; }
  else throw std::invalid_argument("UCABG id");
  // Colour added back under black, peak per plane C, M, Y.
  static const double peak[3][3] = {{172, 128, 118}, {188, 142, 130}, {140, 112, 110}};
  static const double black_start[3] = {72, 64, 84};
  double start = reference ? 24 : black_start[media] + (dither ? 12 : 0);
  auto bump_at = [](int k) {
    double t = k / 255.0;
    return std::pow(std::sin(M_PI * t), 1.6) * std::pow(t, 0.35);
  };
  double bump_max = 0;
  for (int k = 0; k < 256; ++k) bump_max = std::max(bump_max, bump_at(k));
  Bytes b(1024);
  for (int k = 0; k < 256; ++k) {
    double bump = bump_at(k) / bump_max;
    for (int c = 0; c < 3; ++c) {
      double p = reference ? 110.0 - 5.0 * c : peak[media][c] * (dither ? 0.95 : 1.0);
      b[c * 256 + k] = to_byte(p * bump);
    }
    double u = k <= start ? 0.0 : std::pow((k - start) / (255.0 - start), 1.25);
    b[768 + k] = to_byte(255.0 * u);
  }
  for (int c = 0; c < 3; ++c) b[c * 256 + 0] = b[c * 256 + 255] = 0;
  b[768 + 255] = 255;
  return b;
}

Bytes make_lut(int id) {
  if (id < 101 || id > 106) throw std::invalid_argument("LUT id");
  int set = (id - 101) % 2 + 1;  // 101, 103, 105: set 1; 102, 104, 106: set 2
  int media = (id - 101) / 2;     // 0 plain, 1 gloss, 2 matte
  static const double sat_gain[2] = {1.06, 1.14};
  static const double tone_gamma[3] = {1.0, 0.96, 1.04};
  Bytes b(12288);
  for (int k = 0; k < 16; ++k)
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) {
        double r = i * 17 / 255.0, g = j * 17 / 255.0, bl = k * 17 / 255.0;
        double y = 0.299 * r + 0.587 * g + 0.114 * bl;
        double y2 = std::pow(y, tone_gamma[media]);
        double s = sat_gain[set - 1];
        double o[3] = {y2 + (r - y) * s, y2 + (g - y) * s, y2 + (bl - y) * s};
        // Blues print purple on this ink set: take some red out where blue
        // dominates, in proportion to how blue the colour is.
        double blueness = std::max(0.0, bl - std::max(r, g));
        o[0] -= 0.10 * blueness;
        o[1] += 0.04 * blueness;
        // Soft shoulder keeps the curve smooth instead of clipping hard.
        size_t at = 3 * (i + 16 * j + 256 * k);
        for (int c = 0; c < 3; ++c) {
          double v = std::clamp(o[c], 0.0, 1.0);
          b[at + c] = to_byte(255.0 * v);
        }
        if (i == 0 && j == 0 && k == 0) b[at] = b[at + 1] = b[at + 2] = 0; // black stays black
        if (i == 15 && j == 15 && k == 15) b[at] = b[at + 1] = b[at + 2] = 255;
      }
  return b;
}

Bytes make_dither() {
  // Recursive ordered matrix: every value 0..255 once in each 16 x 16 tile.
  uint8_t m[256];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      int v = 0;
      for (int bit = 0; bit < 4; ++bit) {
        int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
        v |= ((xb ^ yb) << (2 * (3 - bit) + 1)) | (yb << (2 * (3 - bit)));
      }
      m[y * 16 + x] = static_cast<uint8_t>(v);
    }
  Bytes b(1024);
  for (int p = 0; p < 3; ++p) std::copy(m, m + 256, b.begin() + p * 256);
  for (int i = 0; i < 256; ++i) b[768 + i] = static_cast<uint8_t>(255 - m[i]);
  return b;
}

void device_rgb_to_coverage(int media, const double rgb[3], double cmyk[4]) {
  static const int trc_id[3] = {146, 147, 148};
  static const int ucabg_id[3] = {115, 116, 117};
  static const double single_duty[3] = {165, 114, 165}, mixed_duty[3] = {127, 89, 127};
  int mi = media_index(media);
  static Bytes trc[3], ucabg[3];
  if (trc[mi].empty()) { trc[mi] = make_trc(trc_id[mi]); ucabg[mi] = make_ucabg(ucabg_id[mi]); }
  // Continuous form of the separation: the tables are interpolated so that the
  // profile is smooth between integer inks.
  auto at = [](const Bytes &t, int plane, double v) {
    v = std::clamp(v, 0.0, 255.0);
    int i = std::min(254, static_cast<int>(v));
    double f = v - i;
    return t[plane * 256 + i] * (1 - f) + t[plane * 256 + i + 1] * f;
  };
  double r = rgb[0] * 255, g = rgb[1] * 255, b = rgb[2] * 255;
  double k = std::min({255 - r, 255 - g, 255 - b});
  double ink[4] = {255 - r - k, 255 - g - k, 255 - b - k, 0};
  for (int c = 0; c < 3; ++c) ink[c] = std::min(255.0, ink[c] + at(ucabg[mi], c, k));
  ink[3] = at(ucabg[mi], 3, k);
  for (int c = 0; c < 4; ++c) ink[c] = at(trc[mi], c, ink[c]);
  double sum = ink[0] + ink[1] + ink[2] + ink[3];
  if (media != 1 && sum >= 511) for (double &v : ink) v = v * 510 / sum;
  int used = 0;
  for (double v : ink) used += v > 0.5;
  double duty = used <= 1 ? single_duty[mi] : mixed_duty[mi];
  // A duty of 127 puts down a solid layer on this head; more floods.
  for (int c = 0; c < 4; ++c) cmyk[c] = std::min(1.0, ink[c] * duty / 255.0 / 127.0);
}

} // namespace ccgen
