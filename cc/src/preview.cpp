// MCC4Preview: the RGB-side adjustments of printing (vivid, sharpen, gamma,
// density, brightness, contrast, mono tone) applied in screen terms to a
// packed bottom-up 24-bit bitmap, with no context beyond the call.
#include "lifetime.h"
#include "resources.h"
#include "stages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace mcc4 {
namespace {

int32_t read32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}
uint16_t read16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The colour settings, relative to nDensityC.
struct PreviewSettings {
  int32_t density[4], brightness, contrast, gamma, mono_tone, tone, vivid, filter;
};

// Reads 80 bytes from nDensityC on, so the caller's block must be at least that long.
PreviewSettings read_settings(const uint8_t *colour) {
  uint8_t copy[80];
  std::memcpy(copy, colour, sizeof copy);
  PreviewSettings s;
  for (int i = 0; i < 4; ++i) s.density[i] = read32(copy + 4 * i);
  s.brightness = read32(copy + 16);
  s.contrast = read32(copy + 20);
  s.gamma = read32(copy + 32);
  s.mono_tone = read32(copy + 48);
  s.tone = read32(copy + 52);
  s.vivid = read32(copy + 56);
  s.filter = read32(copy + 60);
  return s;
}

// Scales the distance from white, so white never changes: at d = 20 a value of 155 is 100 away and
// drops by 20 to 135.
int screen_density(int v, int d) { return clamp_byte(v - (d * (255 - v)) / 100); }

// The power curve of the print tables applied to 255 - v, the ink equivalent: at n = 50 a value of
// 191 becomes 127. Above n = 100 the exponent is negative and white yields minus infinity, which
// ends as 0.
int screen_brightness(int v, int n) {
  double r = 255 - std::pow((255 - v) / 255.0, (100 - n) / 100.0) * 255;
  return r >= 0 && r <= 255 ? static_cast<int>(r) : r > 255 ? 255 : 0;
}

// Spreads values around 127.5: at n = 20, 200 becomes 214 and 50 becomes 34; at n = -100
// everything falls to 127.
int contrast(int v, int n) {
  double d = v + (v - 127.5) * n / 100;
  if (d < 0) return 0;
  if (d > 255) return 255;
  return static_cast<int>(d);
}

} // namespace

// Returns 1 when done, 0 for a null pointer or a short header, and a negative code for unsupported
// input. No buffer lengths are passed: src and dst must each hold the header plus stride x h
// bytes, without overlapping.
int preview(const uint8_t *src, uint8_t *dst, const uint8_t *colour) {
  if (!src || !dst || !colour) return 0;
  if (read16(src + 14) != 24) return -1;
  if (read32(src + 16) != 0) return -2;
  PreviewSettings s = read_settings(colour);
  if (s.gamma < 1 || s.gamma > 3) return -3;
  std::span<const uint8_t> gamma_res = find_resource("GAMMA", 133 + s.gamma - 1);
  if (gamma_res.empty()) return -3;
  if (src == dst) return -4;
  const uint8_t *gamma = gamma_res.data();

  uint32_t header = static_cast<uint32_t>(read32(src));
  int32_t w = read32(src + 4), h = read32(src + 8);
  if (header < 40) return 0; // not a bitmap header
  std::memcpy(dst, src, 40);
  if (w <= 0 || h <= 0) return 1; // no pixels (top-down bitmaps are not supported)
  // Bitmap rows are padded to four bytes: a width of 5 takes 15 bytes and a stride of 16.
  size_t stride = (3 * static_cast<size_t>(w) + 3) & ~static_cast<size_t>(3);
  size_t bytes = stride * static_cast<size_t>(h);
  const uint8_t *sp = src + header;
  uint8_t *dp = dst + header;
  std::memcpy(dp, sp, bytes);

  if (s.vivid == 1)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t *in = sp + y * stride + 3 * x;
        uint8_t *o = dp + y * stride + 3 * x;
        uint8_t r = in[2], g = in[1], b = in[0];
        vivid_pixel(r, g, b);
        o[0] = b;
        o[1] = g;
        o[2] = r;
      }

  if (const SharpenKernel *k = sharpen_kernel(s.filter); k && w > 2 && h > 2) {
    // Neighbours must be read unsharpened, hence the copy; reading from dst would feed finished
    // pixels into the next ones. The one-pixel border, lacking neighbours, keeps its value.
    std::vector<uint8_t> copy(dp, dp + bytes);
    for (int32_t y = 1; y + 1 < h; ++y)
      for (int32_t x = 1; x + 1 < w; ++x)
        for (int c = 0; c < 3; ++c) {
          auto at = [&](int32_t yy, int32_t xx) { return copy[yy * stride + 3 * xx + c]; };
          int around = at(y - 1, x - 1) + at(y - 1, x) + at(y - 1, x + 1) + at(y, x - 1) + at(y, x + 1) +
                       at(y + 1, x - 1) + at(y + 1, x) + at(y + 1, x + 1);
          dp[y * stride + 3 * x + c] = clamp_byte((k->centre * at(y, x) - around) / k->divisor);
        }
  }

  // Black density has no screen channel of its own, so it is added to each colour and the sum
  // limited: 40 with 30 gives 70, held at 50. Cyan acts on red, magenta on green, yellow on blue.
  auto clamp50 = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -50, 50)); };
  int dc = clamp50(static_cast<int64_t>(s.density[0]) + s.density[3]);
  int dm = clamp50(static_cast<int64_t>(s.density[1]) + s.density[3]);
  int dy = clamp50(static_cast<int64_t>(s.density[2]) + s.density[3]);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t *o = dp + y * stride + 3 * x;
      int b = gamma[o[0]], g = gamma[o[1]], r = gamma[o[2]];
      r = screen_density(r, dc);
      g = screen_density(g, dm);
      b = screen_density(b, dy);
      if (s.brightness != 0) {
        r = screen_brightness(r, s.brightness);
        g = screen_brightness(g, s.brightness);
        b = screen_brightness(b, s.brightness);
      }
      if (s.contrast != 0) {
        r = contrast(r, s.contrast);
        g = contrast(g, s.contrast);
        b = contrast(b, s.contrast);
      }
      o[0] = static_cast<uint8_t>(b);
      o[1] = static_cast<uint8_t>(g);
      o[2] = static_cast<uint8_t>(r);
    }

  // Comes last so that the grey is taken from the adjusted colours.
  if (s.mono_tone == 1) {
    int8_t tone[3];
    tone_offsets(s.tone, tone);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t *o = dp + y * stride + 3 * x;
        // Without this test the offsets would tint white areas.
        if ((o[0] & o[1] & o[2]) == 255) continue;
        int lum = luminance(o[2], o[1], o[0]);
        for (int k = 0; k < 3; ++k) o[k] = clamp_byte(lum + tone[k]);
      }
  }
  return 1;
}

} // namespace mcc4
