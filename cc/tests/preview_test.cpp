// MCC4Preview: its results, the identity, the screen density, mono tone and
// the sharpen kernel's borders.
#include "cc_test_support.h"

#include <functional>

namespace {

// A packed bottom-up 24-bit bitmap of w x h pixels of one colour (B, G, R).
std::vector<uint8_t> bitmap(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
  size_t stride = (3 * w + 3) & ~3;
  std::vector<uint8_t> bmp(40 + stride * h);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(w));
  put32(8, static_cast<uint32_t>(h));
  bmp[12] = 1;
  bmp[14] = 24;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t *px = &bmp[40 + y * stride + 3 * x];
      px[0] = b;
      px[1] = g;
      px[2] = r;
    }
  return bmp;
}

// The colour settings from nDensityC on (80 bytes), defaults with gamma 1.
struct Settings {
  int32_t v[20] = {};
  Settings() { v[8] = 1; }
  const uint8_t *bytes() const { return reinterpret_cast<const uint8_t *>(v); }
};

} // namespace

TEST(Preview, ResultsForBadCalls) {
  auto bmp = bitmap(4, 2, 1, 2, 3);
  std::vector<uint8_t> dst(bmp.size());
  Settings s;
  EXPECT_EQ(MCC4Preview(nullptr, dst.data(), s.bytes()), 0);
  EXPECT_EQ(MCC4Preview(bmp.data(), nullptr, s.bytes()), 0);
  EXPECT_EQ(MCC4Preview(bmp.data(), dst.data(), nullptr), 0);
  auto eight = bmp;
  eight[14] = 8;
  EXPECT_EQ(MCC4Preview(eight.data(), dst.data(), s.bytes()), -1);
  auto rle = bmp;
  rle[16] = 1;
  EXPECT_EQ(MCC4Preview(rle.data(), dst.data(), s.bytes()), -2);
  for (int g : {0, 4}) {
    Settings bad;
    bad.v[8] = g;
    EXPECT_EQ(MCC4Preview(bmp.data(), dst.data(), bad.bytes()), -3) << "gamma " << g;
  }
  auto same = bmp;
  EXPECT_EQ(MCC4Preview(same.data(), same.data(), s.bytes()), -4);
  EXPECT_EQ(same, bmp) << "nothing written";
}

TEST(Preview, AdjustmentsInScreenTerms) {
  struct Case {
    const char *name;
    std::function<void(Settings &)> set;
    int32_t w, h;
    uint8_t in[3], want[3]; // B, G, R of every pixel (1-pixel borders on a 2-wide image too)
  };
  const Case cases[] = {
      {"identity", [](Settings &) {}, 5, 3, {12, 130, 250}, {12, 130, 250}},
      {"cyan 40 + black 30 is clamped to 50", [](Settings &s) { s.v[0] = 40; s.v[3] = 30; }, 2, 2, {200, 200, 55}, {200 - 30 * 55 / 100, 200 - 30 * 55 / 100, 0}},
      {"mono tone 2 on mid grey", [](Settings &s) { s.v[12] = 1; s.v[13] = 2; }, 3, 1, {128, 128, 128}, {158, 98, 98}},
      {"mono tone keeps white", [](Settings &s) { s.v[12] = 1; s.v[13] = 2; }, 3, 1, {255, 255, 255}, {255, 255, 255}},
      {"sharpen on a 2-wide image changes nothing", [](Settings &s) { s.v[15] = 1; }, 2, 5, {10, 90, 200}, {10, 90, 200}},
      {"filter 7 is no filter", [](Settings &s) { s.v[15] = 7; }, 4, 4, {10, 90, 200}, {10, 90, 200}},
      {"contrast 50", [](Settings &s) { s.v[5] = 50; }, 1, 1, {10, 128, 250}, {0, 128, 255}},
      {"gamma 2", [](Settings &s) { s.v[8] = 2; }, 1, 1, {128, 0, 255}, {cctest::resource("GAMMA", 134)[128], 0, 255}},
  };
  for (const Case &c : cases) {
    Settings s;
    c.set(s);
    auto bmp = bitmap(c.w, c.h, c.in[0], c.in[1], c.in[2]);
    std::vector<uint8_t> dst(bmp.size(), 0xEE);
    ASSERT_EQ(MCC4Preview(bmp.data(), dst.data(), s.bytes()), 1) << c.name;
    auto want = bitmap(c.w, c.h, c.want[0], c.want[1], c.want[2]);
    // Row padding is copied from the source (zero here).
    EXPECT_EQ(dst, want) << c.name;
  }
}

TEST(Preview, SharpenReadsTheUnfilteredImage) {
  auto bmp = bitmap(3, 3, 100, 100, 100);
  size_t centre = 40 + 12 + 3; // row 1 (stride 12), pixel 1, blue
  bmp[centre] = 200;
  Settings s;
  s.v[15] = 3; // centre 9, divisor 1
  std::vector<uint8_t> dst(bmp.size());
  ASSERT_EQ(MCC4Preview(bmp.data(), dst.data(), s.bytes()), 1);
  EXPECT_EQ(dst[centre], 255) << "9 x 200 - 8 x 100 clamped";
  EXPECT_EQ(dst[centre + 1], 100) << "flat green stays";
  EXPECT_EQ(dst[40], 100) << "border pixel keeps its value";
}
