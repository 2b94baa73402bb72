// Separation of one pixel into inks, in the order the printer's tables were
// made for. Only contrast and the chromatic black generation use floating
// point; both sit behind the conversion routines' caches.
#include "separation.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace mcc4 {

SeparationSettings separation_settings(const MCC4_CONTEXT &ctx) {
  const MCC4_PARAM &p = *ctx.param;
  const COLOR_BLOCK &c = p.color;
  SeparationSettings s;
  s.contrast = c.nContrast;
  s.density = c.nDensityC != 0 || c.nDensityM != 0 || c.nDensityY != 0 || c.nDensityK != 0;
  s.brightness = c.nBrightness != 0 && ctx.has_brightness;
  s.ucr = !(p.dwDevFlag & MCC4_DEV_NO_UCR);
  s.simple_black = (c.dwColorMode & 2u) || (p.dwDevFlag & MCC4_DEV_SIMPLE_BLACK);
  s.ink_limit = (c.dwColorMode & 4u) || (!(c.dwColorMode & 2u) && (c.nMedia == 2 || c.nMedia == 4));
  for (int i = 0; i < 4; ++i) {
    s.duty[i] = p.byDuty[i];
    s.duty_mix[i] = p.byDutyMix[i];
  }
  return s;
}

namespace {

// v / 255.0 for every byte value.
struct UnitTable {
  double v[256];
  constexpr UnitTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = i / 255.0;
  }
  double operator[](int i) const { return v[i]; }
};
constexpr UnitTable kUnit;

inline int contrast_channel(int v, int n) {
  double d = v + (v - 127.5) * n / 100;
  if (d <= 0) return 0;
  if (d >= 255) return 255;
  return static_cast<int>(d);
}

std::atomic<bool> wide_enabled{true};

} // namespace

bool separation_wide_enabled() { return wide_enabled.load(std::memory_order_relaxed) && avx2_available(); }
void set_separation_wide_enabled(bool on) { wide_enabled.store(on, std::memory_order_relaxed); }

uint32_t separate(const MCC4_CONTEXT &ctx, const SeparationSettings &s, int r, int g, int b) {
  if (s.contrast != 0 && (r | g | b) != 0) {
    r = contrast_channel(r, s.contrast);
    g = contrast_channel(g, s.contrast);
    b = contrast_channel(b, s.contrast);
  }
  bool grey = r == g && g == b;
  int k = 255 - std::max({r, g, b});
  int c = 255 - r - k, m = 255 - g - k, y = 255 - b - k;
  if (s.density) {
    c = ctx.density[0][c];
    m = ctx.density[1][m];
    y = ctx.density[2][y];
    k = ctx.density[3][k];
  }
  if (s.brightness) {
    c = ctx.brightness[c];
    m = ctx.brightness[m];
    y = ctx.brightness[y];
    k = ctx.brightness[k];
  }
  if (s.ucr) {
    const uint8_t *u0 = ctx.ucabg[0], *u1 = ctx.ucabg[1], *u2 = ctx.ucabg[2], *u3 = ctx.ucabg[3];
    if (s.simple_black || grey || (c == m && m == y)) {
      c = std::min(c + u0[k], 255);
      m = std::min(m + u1[k], 255);
      y = std::min(y + u2[k], 255);
      k = u3[k];
    } else {
      // Chromatic black generation. X > 0 here: C = M = Y = 0 took the simple form.
      int x = std::max({c, m, y});
      double L = kUnit[x];
      // v / x for all three without branches: which ink is 0 and which the
      // largest changes from pixel to pixel in pictures, and the division
      // gives 0 and 1 exactly for those.
      double dx = x;
      double wc = c / dx, wm = m / dx, wy = y / dx;
      double sh = std::max(0.0, (1 - wc - wm + wy) / 2);
      double f = 1 - sh;
      L *= f;
      wc *= f;
      wm *= f;
      wy *= f;
      double u = u3[k];
      double q = ctx.black_ratio[k]; // u / k, or 0 for k = 0
      auto add_back = [&](int v, double w, const uint8_t *table) {
        int a = std::min(v + static_cast<int>(w * k * L), 255);
        return static_cast<int>(std::min(a + table[k] * ((w - 1) * L + 1 + q), 255.0));
      };
      c = add_back(c, wc, u0);
      m = add_back(m, wm, u1);
      y = add_back(y, wy, u2);
      k = static_cast<int>(std::min(k * L + u * (1 - L), 255.0));
    }
  }
  c = ctx.trc[0][c];
  m = ctx.trc[1][m];
  y = ctx.trc[2][y];
  k = ctx.trc[3][k];
  if (s.ink_limit) {
    unsigned sum = static_cast<unsigned>(c + m + y + k);
    if (sum >= 511) {
      c = static_cast<int>(static_cast<unsigned>(c) * 510u / sum);
      m = static_cast<int>(static_cast<unsigned>(m) * 510u / sum);
      y = static_cast<int>(static_cast<unsigned>(y) * 510u / sum);
      k = static_cast<int>(static_cast<unsigned>(k) * 510u / sum);
    }
  }
  int used = (c != 0) + (m != 0) + (y != 0) + (k != 0);
  const uint8_t *duty = used <= 1 ? s.duty : s.duty_mix;
  c = duty[1] * c / 255;
  m = duty[2] * m / 255;
  y = duty[3] * y / 255;
  k = duty[0] * k / 255;
  return static_cast<uint32_t>(c) | static_cast<uint32_t>(m) << 8 | static_cast<uint32_t>(y) << 16 |
         static_cast<uint32_t>(k) << 24;
}

} // namespace mcc4
