// Halftoning: bit layout, the dither thresholds, whole lines of the plain and
// paired error diffusion worked out by hand, skipped lines, and which planes
// each method writes.
#include "cc_test_support.h"
#include "diffusion_planes.h"
#include "halftone.h"

using cctest::default_param;

namespace {

struct Rig {
  MCC4_PARAM p;
  cctest::Context ctx;
  explicit Rig(int halftone, uint32_t width, int planes = 4) : p(default_param(width)) {
    p.color.nHalftone = halftone;
    p.color.nPlanes = planes;
    ctx = cctest::make(p);
  }
  // Ink planes of constant values (C, M, Y, K) through the routine.
  std::vector<uint8_t> line(int line_number, std::array<uint8_t, 4> inks, uint8_t fill = 0) {
    uint32_t w = p.dwWidth;
    std::vector<uint8_t> ink(4u * w), out(4u * mcc4::plane_bytes(w), fill);
    ctx->ink_mask = 0;
    for (int k = 0; k < 4; ++k) {
      std::fill_n(ink.begin() + k * w, w, inks[k]);
      if (inks[k]) ctx->ink_mask |= static_cast<uint8_t>(1 << k);
    }
    p.nLine = line_number;
    EXPECT_TRUE(ctx->halftone(*ctx, ink.data(), out.data()));
    return out;
  }
};

int popcount(const std::vector<uint8_t> &v, size_t from, size_t n) {
  int c = 0;
  for (size_t i = from; i < from + n; ++i) c += __builtin_popcount(v[i]);
  return c;
}

} // namespace

TEST(Halftone, TenPixelLinesUseTwoBytesPerPlaneWithTheLowBitsClear) {
  for (int method : {1, 2, 3})
    for (int line : {0, 1}) {
      Rig rig(method, 10);
      auto out = rig.line(line, {255, 255, 255, 255});
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out[2 * k], 0xFF) << "method " << method << " line " << line << " plane " << k;
        EXPECT_EQ(out[2 * k + 1], 0xC0) << "method " << method << " line " << line << " plane " << k;
      }
    }
}

TEST(Halftone, DitherPrintsFullNeverNoneAndHalfOfEachTileAtMidValue) {
  for (int planes : {4, 1}) {
    Rig rig(1, 16, planes);
    int full = 0, none = 0, mid[4] = {};
    for (int y = 0; y < 16; ++y) {
      auto a = rig.line(y, {255, 255, 255, 255});
      full += popcount(a, 0, 2 * planes);
      auto b = rig.line(y, {0, 0, 0, 0});
      none += popcount(b, 0, 8);
      auto c = rig.line(y, {128, 128, 128, 128});
      for (int k = 0; k < planes; ++k) mid[k] += popcount(c, 2 * k, 2);
    }
    EXPECT_EQ(full, 256 * planes);
    EXPECT_EQ(none, 0);
    for (int k = 0; k < planes; ++k) EXPECT_EQ(mid[k], 128) << "planes " << planes << " plane " << k;
  }
}

TEST(Halftone, PlainDiffusionOfMidGreyOnTheFirstLine) {
  // x = 0: v = 128 units, a dot, error -127 units (index 129: W0 = -126 x 2048).
  // x = 1: 128 - 63 = 65 units, none. x = 2: 128 + 32.5 = 160.5, a dot ... so
  // the first line alternates, starting with a dot.
  Rig rig(2, 8);
  auto out = rig.line(0, {128, 0, 0, 0});
  EXPECT_EQ(out[0], 0xAA);
  // The error left below pixel 0: W3[e0] + W2[e(-1)] + W1[e(-2)] = 320 x -126.
  EXPECT_EQ(rig.ctx->halftone_error[0], 320 * (129 - 255));
  EXPECT_EQ(rig.ctx->last_line, 0);
}

TEST(Halftone, PlainDiffusionClearsErrorsOnlyWhenLinesWereSkipped) {
  struct Case {
    int from, to;
    bool cleared;
  };
  const Case cases[] = {{10, 20, true}, {10, 11, false}, {10, 12, true}, {0, 5, true}, {0, 1, false}};
  for (const Case &c : cases) {
    Rig rig(2, 16);
    rig.line(c.from, {100, 90, 80, 70});
    // Planes of zero ink after the jump: only carried error can make dots.
    auto out = rig.line(c.to, {0, 0, 0, 0});
    bool any_error = false;
    for (int32_t e : rig.ctx->halftone_error) any_error |= e != 0;
    EXPECT_EQ(!any_error, c.cleared) << c.from << " -> " << c.to;
    EXPECT_EQ(rig.ctx->last_line, c.to);
  }
}

TEST(Halftone, PairedDiffusionDecidesCyanAndMagentaTogether) {
  struct Case {
    uint8_t c, m;
    bool dot_c, dot_m;
  };
  const Case cases[] = {{200, 200, true, true}, {150, 100, true, false}, {150, 150, true, false},
                        {100, 150, false, true}, {60, 60, false, false}, {127, 0, false, false}, {127, 1, true, false},
                        {128, 0, true, false}, {0, 128, false, true}};
  for (const Case &c : cases)
    for (int line : {0, 1}) {
      Rig rig(3, 1);
      auto out = rig.line(line, {c.c, c.m, 0, 0});
      EXPECT_EQ(out[0] == 0x80, c.dot_c) << int(c.c) << "/" << int(c.m) << " line " << line << " cyan";
      EXPECT_EQ(out[1] == 0x80, c.dot_m) << int(c.c) << "/" << int(c.m) << " line " << line << " magenta";
      EXPECT_EQ(out[2] | out[3], 0);
    }
}

TEST(Halftone, PairedDiffusionPassesErrorAsTheKernelSays) {
  // One line of three pixels, cyan 100, magenta 0, forward. Pixel 0: c = 100
  // units, m = 0, S < 128: no dots; e_c = 100 units, fraction 0; e_m = 0.
  // Below pixel 0: 8 % of e_c (E[0]); carry to pixel 1: 49 %.
  Rig rig(3, 3);
  rig.line(0, {100, 0, 0, 0});
  const int32_t *E = rig.ctx->halftone_error.data();
  int32_t e0 = 100 * 4096;
  EXPECT_EQ(E[0], e0 * 8 / 100);
  // Pixel 1: c = 100 + 49 units = 149 units -> one dot; c > m and m < 128: cyan.
  int32_t e1 = 100 * 4096 + e0 * 49 / 100 - 255 * 4096;
  EXPECT_EQ(E[1], e1 * 8 / 100 + e0 * 14 / 100);
  int32_t e2 = 100 * 4096 + e1 * 49 / 100 + (e0 % 4096);
  EXPECT_EQ(E[2], e2 * 8 / 100 + e1 * 14 / 100 + e0 * 28 / 100);
  EXPECT_EQ(E[3], e2 * 14 / 100 + e1 * 28 / 100);
  EXPECT_EQ(E[4], e2 * 28 / 100);
  const int32_t *M = E + rig.ctx->error_stride;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(M[i], 0) << "magenta had no ink and no error";
}

TEST(Halftone, PairedDiffusionHalvesStoredErrorsPerSkippedLine) {
  Rig a(3, 24), b(3, 24);
  a.line(10, {90, 70, 0, 0});
  b.line(10, {90, 70, 0, 0});
  auto out_a = a.line(13, {90, 70, 0, 0}); // 3 lines on: shift by 3
  for (int k = 0; k < 2; ++k)
    for (uint32_t i = 0; i < b.ctx->error_stride; ++i) b.ctx->halftone_error[k * b.ctx->error_stride + i] >>= 3;
  b.ctx->last_line_plane[0] = 12; // no further decay
  auto out_b = b.line(13, {90, 70, 0, 0});
  EXPECT_EQ(out_a, out_b);
  // Line 13 runs right to left and rewrites entries 2 .. w + 3 of each plane.
  for (int k = 0; k < 2; ++k)
    for (uint32_t i = 2; i < 24 + 4; ++i)
      EXPECT_EQ(a.ctx->halftone_error[k * a.ctx->error_stride + i], b.ctx->halftone_error[k * b.ctx->error_stride + i])
          << "plane " << k << " entry " << i;
  EXPECT_EQ(a.ctx->last_line_plane[1], 13);
}

TEST(Halftone, PlanesWithoutInkAreLeftAloneExceptByPlainDiffusion) {
  struct Case {
    int method;
    bool y_written;
  };
  for (const Case &c : {Case{1, false}, Case{3, false}, Case{2, true}}) {
    Rig rig(c.method, 8);
    auto out = rig.line(0, {200, 200, 0, 200}, 0x5A);
    EXPECT_EQ(out[2], c.y_written ? 0x00 : 0x5A) << "method " << c.method;
    EXPECT_NE(out[0], 0x5A) << "method " << c.method;
  }
}

TEST(Halftone, WeightsFromErrorUnitsEqualTheTableOverTheWholeErrorRange) {
  int32_t weight[4][256];
  mcc4::build_weight_table(weight);
  const int32_t w[4] = {2048, 1136, 592, 320};
  for (int32_t e = -128 * 4096 + 1; e < 128 * 4096; ++e)
    for (int k = 0; k < 4; ++k)
      ASSERT_EQ(mcc4::error_units(e) * w[k], weight[k][mcc4::error_index(e)]) << "error " << e << " weight " << k;
}
