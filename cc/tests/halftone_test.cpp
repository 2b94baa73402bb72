// Halftoning: bit layout, the dither thresholds, whole lines of the plain and
// paired error diffusion worked out by hand, skipped lines, and which planes
// each method writes.
#include "cc_test_support.h"
#include "diffusion_planes.h"
#include "halftone.h"
#include "halftone_wide.h"

#include <cstdio>
#include <random>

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

TEST(Halftone, PercentagesByMultiplyAndShiftEqualTheDivision) {
  // Every error within 2^22 (over 1000 units either way, far beyond what the
  // threshold leaves), the ends of the range where e * K is defined, and a
  // stride across all of it.
  auto check = [](auto percent, int32_t k) {
    int32_t limit = INT32_MAX / k;
    auto one = [&](int32_t e) {
      int32_t want = e * k / 100, got = percent(e);
      if (got != want) ADD_FAILURE() << "K " << k << " error " << e << ": " << got << ", want " << want;
      return got == want;
    };
    for (int32_t e = -(1 << 22); e <= (1 << 22); ++e)
      if (!one(e)) return;
    for (int32_t d = 0; d < 100000; ++d)
      if (!one(limit - d) || !one(-limit + d)) return;
    for (int64_t e = -limit; e <= limit; e += 997)
      if (!one(static_cast<int32_t>(e))) return;
  };
  auto lanes = [](auto percent) {
    return [percent](int32_t e) {
      // Lane 2 holds the negated error: both lanes are worked out at once.
      __m128i v = _mm_set_epi32(0x5A5A5A5A, -e, 0x3C3C3C3C, e);
      __m128i q = percent(v);
      int32_t low = _mm_cvtsi128_si32(q), high = _mm_cvtsi128_si32(_mm_unpackhi_epi64(q, q));
      return high == -low ? low : INT32_MIN;
    };
  };
  check(lanes([](__m128i e) { return mcc4::percent_lanes<8>(e); }), 8);
  check(lanes([](__m128i e) { return mcc4::percent_lanes<14>(e); }), 14);
  check(lanes([](__m128i e) { return mcc4::percent_lanes<28>(e); }), 28);
  check(lanes([](__m128i e) { return mcc4::percent_lanes<49>(e); }), 49);
}

TEST(Halftone, ScaledPercentagesOfTheFourPlaneFormEqualTheDivision) {
  // Every error within 2^24 either way (the range the scale is exact for,
  // far beyond the few hundred units the method leaves).
  auto check = [](auto percent, int32_t k) {
    for (int32_t a = -(1 << 24) + 1; a < (1 << 24); ++a)
      if (percent(a) != a * k / 100) {
        ADD_FAILURE() << "K " << k << " error " << a << ": " << percent(a) << ", want " << a * k / 100;
        return;
      }
  };
  check(mcc4::percent_scaled<8>, 8);
  check(mcc4::percent_scaled<14>, 14);
  check(mcc4::percent_scaled<28>, 28);
  check(mcc4::percent_scaled<49>, 49);
}

namespace {

// The methods written out plainly from their rules, with the weight table and
// a bit written per pixel: what the fast routines must equal bit for bit.
struct Reference {
  uint32_t w;
  int32_t weight[4][256];
  std::vector<int32_t> E[4];
  int32_t last = 0, last_c = 0;
  explicit Reference(uint32_t width) : w(width) {
    mcc4::build_weight_table(weight);
    for (auto &e : E) e.assign(w + 4, 0);
  }
  static void set(uint8_t *out, uint32_t x, bool dot) {
    if (dot) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  void threshold(const uint8_t *in, int k, int line, uint8_t *out) {
    mcc4::diffuse_line(
        in, E[k].data(), w, (line & 1) == 0, weight, [](int32_t v) { return v >= 128 * 4096 ? 255 : 0; },
        [&](uint32_t x, int32_t level) { set(out, x, level != 0); });
  }
  void dither(const MCC4_CONTEXT &ctx, const std::vector<uint8_t> &ink, uint8_t mask, int line, uint8_t *out) {
    for (int k = 0; k < 4; ++k)
      if (mask >> k & 1)
        for (uint32_t x = 0; x < w; ++x) {
          uint8_t v = ink[k * w + x];
          set(out + k * ((w + 7) / 8), x, v == 255 || (v != 0 && v > ctx.dither[k][(line % 16) * 16 + x % 16]));
        }
  }
  void plain(const std::vector<uint8_t> &ink, int planes, int line, uint8_t *out) {
    if (line != 0 && last < line - 1)
      for (auto &e : E) std::fill(e.begin(), e.end(), 0);
    last = line;
    for (int k = 0; k < planes; ++k) threshold(&ink[k * w], k, line, out + k * ((w + 7) / 8));
  }
  void paired(const std::vector<uint8_t> &ink, uint8_t mask, int line, uint8_t *out) {
    bool fwd = (line & 1) == 0;
    if (mask & 3) {
      int shift = (last_c != 0 && last_c != line - 1) ? ((line - last_c) % 32 + 32) % 32 : 0;
      int32_t e[2][3] = {}, r[2][3] = {}; // [colour][0: this, 1: one back, 2: two back]
      for (uint32_t i = 0; i < w; ++i) {
        uint32_t x = fwd ? i : w - 1 - i;
        int32_t v[2];
        for (int c = 0; c < 2; ++c)
          v[c] = 4096 * ink[c * w + x] + (E[c][x + 2] >> shift) + e[c][1] * 49 / 100 + r[c][2];
        int32_t s = v[0] + v[1];
        bool dc = false, dm = false;
        if (s < 128 * 4096) {
        } else if (s >= 383 * 4096) {
          dc = dm = true;
        } else if (v[0] > v[1]) {
          (v[1] >= 128 * 4096 ? dm : dc) = true;
        } else {
          (v[0] >= 128 * 4096 ? dc : dm) = true;
        }
        set(out, x, dc);
        set(out + (w + 7) / 8, x, dm);
        for (int c = 0; c < 2; ++c) {
          int32_t ec = v[c] - ((c == 0 ? dc : dm) ? 255 * 4096 : 0);
          int32_t rc = ec % 4096;
          if (ink[c * w + x] == 0) ec -= rc;
          E[c][fwd ? x : x + 4] = ec * 8 / 100 + e[c][1] * 14 / 100 + e[c][2] * 28 / 100;
          e[c][2] = e[c][1];
          e[c][1] = ec;
          r[c][2] = r[c][1];
          r[c][1] = rc;
        }
      }
      for (int c = 0; c < 2; ++c) {
        E[c][fwd ? w : 3] = e[c][1] * 14 / 100 + e[c][2] * 28 / 100;
        E[c][fwd ? w + 1 : 2] = e[c][1] * 28 / 100;
      }
      last_c = line;
    }
    for (int k = 2; k < 4; ++k)
      if (mask >> k & 1) threshold(&ink[k * w], k, line, out + k * ((w + 7) / 8));
  }
};

} // namespace

// The paired method runs in two forms: plane by plane, and all four planes
// in one pass on processors with AVX2. Both are checked where they can run.
struct PairedForm {
  bool wide;
  explicit PairedForm(bool w) : wide(w) { mcc4::set_paired_wide_enabled(w); }
  ~PairedForm() { mcc4::set_paired_wide_enabled(true); }
};

TEST(Halftone, FastRoutinesEqualThePlainRulesBitForBit) {
  std::mt19937 rng(99);
  if (!mcc4::avx2_available()) std::printf("note: no AVX2 here; the four-plane paired form is not checked\n");
  for (int variant : {1, 2, 3, 4})
    for (uint32_t w : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 15u, 16u, 17u, 24u, 64u, 301u, 1023u, 5124u}) {
      // Variants 3 and 4: the paired method plane by plane and in its
      // four-plane form.
      if (variant == 4 && !mcc4::avx2_available()) continue;
      PairedForm form(variant == 4);
      int method = variant == 4 ? 3 : variant;
      Rig rig(method, w);
      Reference ref(w);
      int line = 0;
      for (int step = 0; step < 60; ++step) {
        line += (rng() % 7 == 0) ? 2 + rng() % 5 : 1; // white bands skipped now and then
        std::vector<uint8_t> ink(4 * w);
        int kind = step < 30 ? 4 : static_cast<int>(rng() % 5);
        for (uint32_t i = 0; i < 4 * w; ++i)
          ink[i] = kind == 0 ? static_cast<uint8_t>(rng()) : kind == 1 ? static_cast<uint8_t>(rng() % 2 ? 0 : 255)
                   : kind == 2 ? static_cast<uint8_t>(i / w == static_cast<uint32_t>(step % 4) ? 0 : 40 + rng() % 50)
                               : static_cast<uint8_t>(128);
        if (kind == 4) { // label-like: long runs without ink between short flat runs, in bands of lines
          std::mt19937 band(step / 10);
          for (uint32_t i = 0; i < 4 * w;) {
            uint32_t run = 1 + band() % (band() % 2 ? 300 : 40);
            uint8_t v = band() % 3 ? 0 : static_cast<uint8_t>(band());
            for (uint32_t j = 0; j < run && i < 4 * w; ++j) ink[i++] = v;
          }
        }
        uint8_t mask = 0;
        for (int k = 0; k < 4; ++k)
          for (uint32_t x = 0; x < w; ++x) mask |= static_cast<uint8_t>((ink[k * w + x] != 0) << k);
        std::vector<uint8_t> got(4 * ((w + 7) / 8)), want(got.size());
        rig.p.nLine = line;
        rig.ctx->ink_mask = mask;
        ASSERT_TRUE(rig.ctx->halftone(*rig.ctx, ink.data(), got.data()));
        if (method == 1) ref.dither(*rig.ctx, ink, mask, line, want.data());
        else if (method == 2) ref.plain(ink, 4, line, want.data());
        else ref.paired(ink, mask, line, want.data());
        ASSERT_EQ(got, want) << "variant " << variant << " width " << w << " line " << line;
        for (int k = 0; k < 4; ++k)
          for (uint32_t i = 0; i < w + 4; ++i)
            ASSERT_EQ(rig.ctx->halftone_error[k * rig.ctx->error_stride + i], ref.E[k][i])
                << "variant " << variant << " width " << w << " line " << line << " plane " << k << " entry " << i;
      }
    }
}
