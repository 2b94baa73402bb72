// Colour conversion up to the ink values: separation, black generation, ink
// limit, duty, the mono and test-pattern routines, replacement colours, the
// lookup table stages, vivid, mono tone and sharpen, checked against values
// worked out from the formulas and the resource tables.
#include "cc_test_support.h"
#include "separation.h"
#include "stages.h"

#include <cmath>
#include <random>

using cctest::Context;
using cctest::default_param;
using cctest::make;

namespace {

// Raw inks (device flag 0x4000) of one pixel under the given record.
std::array<int, 4> raw_inks(MCC4_PARAM p, uint8_t r, uint8_t g, uint8_t b) {
  // The record comes by value, so the caller's copy keeps its width and flags. The context goes on
  // reading this copy through a pointer, so it has to outlive ctx, which as a parameter it does.
  p.dwWidth = 1;
  p.dwDevFlag = MCC4_DEV_NO_HALFTONE;
  cctest::Context ctx = cctest::make(p);
  EXPECT_NE(ctx, nullptr);
  // A fatal assertion cannot be used in a function that returns a value, so a failed set-up
  // returns -1 for each ink, which no real output byte equals.
  if (!ctx) return {-1, -1, -1, -1};
  auto out = cctest::run(ctx.get(), p, cctest::solid_line(1, r, g, b), 4);
  if (p.color.nPlanes == 1) return {out[0], 0, 0, 0};
  return {out[0], out[1], out[2], out[3]};
}

std::string show(const std::array<int, 4> &v) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," + std::to_string(v[3]);
}

// Truncates like the library: 100 at duty 127 gives 12700 / 255 = 49, not 50.
int duty(int v, int d) { return d * v / 255; }

} // namespace

// Expected inks are built from the same resource tables the context loads, with the arithmetic
// between the tables written out here, so a case fails when a step or its order changes.
TEST(Conversion, SeparationCasesWorkedOutByHand) {
  // Defaults: media 1, no matching -> TRC 146, UCABG 115, duties 165 / 127.
  const uint8_t *T = cctest::resource("TRC", 146);
  const uint8_t *U = cctest::resource("UCABG", 115);
  // Both resources hold four planes of 256 bytes in the order C, M, Y, K, so plane 3 is black.
  auto t = [&](int plane, int v) { return static_cast<int>(T[plane * 256 + v]); };
  auto u = [&](int plane, int k) { return static_cast<int>(U[plane * 256 + k]); };
  auto scaled = [&](std::array<int, 4> v) { // after curves: duty by ink count
    // The count is taken on the values after the curves: an ink that a curve takes to 0 no longer
    // counts as used.
    int used = (v[0] != 0) + (v[1] != 0) + (v[2] != 0) + (v[3] != 0);
    int d = used <= 1 ? 165 : 127;
    return std::array<int, 4>{duty(v[0], d), duty(v[1], d), duty(v[2], d), duty(v[3], d)};
  };
  // Chromatic black generation of (100, 150, 200): K 55, C 100, M 50, Y 0;
  // X = 100, L = 100/255, s < 0 so f = 1; U3[55] = 0 here, so q = 0.
  ASSERT_EQ(u(3, 55), 0);
  // The weights are wC = 1, wM = 0.5 and wY = 0. The first step adds trunc(w x 55 x L) to each
  // ink: 21 to C (100 to 121), 10 to M (50 to 60) and nothing to Y. The table value is then scaled
  // by (w - 1) L + 1, which is 1 for C, so C takes it whole.
  double L = 100 / 255.0;
  int c_chrom = std::min(121 + static_cast<int>(u(0, 55) * 1.0), 255);
  int m_chrom = static_cast<int>(std::min(60 + u(1, 55) * ((0.5 - 1) * L + 1), 255.0));
  int y_chrom = static_cast<int>(std::min(0 + u(2, 55) * ((0.0 - 1) * L + 1), 255.0));
  int k_chrom = static_cast<int>(55 * L); // 21
  struct Case {
    const char *name;
    int contrast;
    uint8_t r, g, b;
    std::array<int, 4> want;
  };
  // Red and cyan have K = 0, so their wanted values also hold the add-back tables to 0 at index 0.
  // Contrast +50 takes 10 to 10 - 117.5 / 2 = -48.75, which is clamped to 0, so that pixel must
  // equal black.
  const Case cases[] = {
      {"white", 0, 255, 255, 255, {0, 0, 0, 0}},
      {"red: two inks take the mixed duty", 0, 255, 0, 0, scaled({0, t(1, 255), t(2, 255), 0})},
      {"cyan alone takes the single duty", 0, 0, 255, 255, scaled({t(0, 255), 0, 0, 0})},
      {"grey 128 takes the simple form", 0, 128, 128, 128, scaled({t(0, u(0, 127)), t(1, u(1, 127)), t(2, u(2, 127)), t(3, u(3, 127))})},
      {"black", 0, 0, 0, 0, scaled({0, 0, 0, t(3, 255)})},
      {"contrast +50 keeps black", 50, 0, 0, 0, scaled({0, 0, 0, t(3, 255)})},
      {"contrast +50 takes 10 to 0", 50, 10, 10, 10, scaled({0, 0, 0, t(3, 255)})},
      {"chromatic black generation", 0, 100, 150, 200, scaled({t(0, c_chrom), t(1, m_chrom), t(2, y_chrom), t(3, k_chrom)})},
  };
  for (const Case &c : cases) {
    MCC4_PARAM p = default_param();
    p.color.nContrast = c.contrast;
    auto got = raw_inks(p, c.r, c.g, c.b);
    EXPECT_EQ(got, c.want) << c.name << ": got " << show(got) << " want " << show(c.want);
  }
}

// Calls separate() directly, so the result depends on the settings derived from the record and on
// these tables alone, not on loaded resources.
TEST(Conversion, InkLimitOnlyWhereTheMediaOrModeAsk) {
  // A context of hand-made tables: every nonzero ink reaches 255 after the
  // curves, the add-back is 1, so any colour uses all four inks at 255.
  static uint8_t curve[256], addback[1024];
  for (int v = 0; v < 256; ++v) curve[v] = v ? 255 : 0;
  for (int k = 0; k < 256; ++k) {
    addback[k] = addback[256 + k] = addback[512 + k] = 1;
    addback[768 + k] = static_cast<uint8_t>(k);
  }
  struct Case {
    int32_t media;
    uint32_t mode;
    int want;
  };
  // Media 2 and 4 ask for the limit, mode bit 2 withdraws the media's request, and mode bit 4
  // demands the limit whatever the other two say, hence 127 for mode 6.
  const Case cases[] = {{2, 0, 127}, {4, 0, 127}, {1, 0, 255}, {1, 4, 127}, {2, 2, 255}, {2, 6, 127}};
  for (const Case &c : cases) {
    MCC4_PARAM p = default_param(1);
    p.color.nMedia = c.media;
    p.color.dwColorMode = c.mode;
    // A duty of 255 leaves an ink as it is, so the wanted numbers show the limit alone. Only the
    // mixed duties matter, since all four inks are in use.
    std::memset(p.byDutyMix, 255, 4);
    MCC4_CONTEXT ctx;
    ctx.param = &p;
    for (int i = 0; i < 4; ++i) {
      ctx.trc[i] = curve;
      ctx.ucabg[i] = addback + 256 * i;
    }
    // The settings are taken from the record through ctx.param, so the media and mode have to be
    // in place before this call.
    mcc4::SeparationSettings s = mcc4::separation_settings(ctx);
    s.simple_black = true;
    // (40, 80, 120) gives C 80, M 40, Y 0, K 135. The add-back makes Y 1, so the curves take all
    // four to 255. Their sum is 1020, and the limit gives 255 x 510 / 1020 = 127 each.
    uint32_t inks = mcc4::separate(ctx, s, 40, 80, 120);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(static_cast<int>(inks >> (8 * k) & 255), c.want) << "media " << c.media << " mode " << c.mode << " ink " << k;
  }
}

TEST(Conversion, MonoTestPatternAndReplacementRoutines) {
  const uint8_t *T = cctest::resource("TRC", 146);
  const uint8_t *G = cctest::resource("GAMMA", 134);
  MCC4_PARAM mono = default_param();
  // The luminance weights add up to 4096, so a grey keeps its own value through the shift by 12.
  mono.color.nPlanes = 1;
  // Y = 100 for a grey of 100; k = TRC3[255 - GAMMA[100]]; single duty 165.
  EXPECT_EQ(raw_inks(mono, 100, 100, 100)[0], 165 * T[768 + 255 - G[100]] / 255);
  EXPECT_EQ(raw_inks(mono, 255, 255, 255)[0], 0);
  // Vivid and mono tone do not run on one plane.
  MCC4_PARAM adjusted = mono;
  // The pixel has to be coloured, because vivid leaves greys alone. On (200, 100, 50) it would
  // give (217, 97, 37) and move the luminance from 124 to 126.
  adjusted.color.bVivid = 1;
  adjusted.color.bMonoTone = 1;
  adjusted.color.nTone = 2;
  EXPECT_EQ(raw_inks(adjusted, 200, 100, 50), raw_inks(mono, 200, 100, 50));

  struct Pattern {
    uint8_t r, g, b;
    std::array<int, 4> want;
  };
  // The wanted inks belong to whole colours, not to single channels: (0, 0, 255) prints C and M,
  // while (0, 0, 1) prints nothing.
  const Pattern patterns[] = {{0, 255, 255, {255, 0, 0, 0}}, {0, 0, 255, {255, 255, 0, 0}},
                              {2, 2, 2, {255, 255, 255, 0}}, {1, 1, 1, {255, 255, 255, 255}},
                              {255, 255, 2, {0, 0, 255, 255}}, {3, 3, 3, {0, 0, 0, 0}},
                              {0, 0, 1, {0, 0, 0, 0}}};
  for (const Pattern &c : patterns) {
    MCC4_PARAM p = default_param(1);
    p.dwDevFlag = MCC4_DEV_TEST_PATTERN;
    // At width 1 the ink planes lie one byte apart, so ink[0] to ink[3] are the C, M, Y and K of
    // the one pixel.
    cctest::Context ctx = cctest::make(p);
    ASSERT_NE(ctx, nullptr);
    auto line = cctest::solid_line(1, c.r, c.g, c.b);
    std::vector<uint8_t> out(4);
    ASSERT_EQ(MCC4Execution(ctx.get(), line.data(), out.data()), 1);
    // The ink line as the conversion left it for halftoning.
    std::array<int, 4> got{ctx->ink[0], ctx->ink[1], ctx->ink[2], ctx->ink[3]};
    EXPECT_EQ(got, c.want) << int(c.r) << "," << int(c.g) << "," << int(c.b) << ": " << show(got);
  }

  // The inactive entry stands first and would give cyan, and the last would give black for the
  // same source colour. A result of red therefore shows both that inactive entries are skipped and
  // that the search stops at the first match.
  RECEIPTCOL_ENTRY entries[3] = {{0x01, {10, 20, 30}, {0, 255, 255}, 1}, // not active
                                 {0x11, {10, 20, 30}, {255, 0, 0}, 2},
                                 {0x11, {10, 20, 30}, {0, 0, 0}, 3}};
  MCC4_PARAM p = default_param();
  // Both references are taken before replacement is switched on.
  auto red = raw_inks(p, 255, 0, 0);
  auto plain = raw_inks(p, 10, 20, 30);
  p.color.dwReplace = 1;
  p.nReplace = 3;
  p.pReplace = entries;
  EXPECT_EQ(raw_inks(p, 10, 20, 30), red) << "first active entry replaces";
  // With nMatching 0 only the lookup stage replaces, and it is off here.
  MCC4_PARAM q = p;
  q.color.nMatching = 0;
  q.color.bNoLut = 1;
  // The two records differ only in dwReplace, so equal inks mean that the entries had no effect.
  MCC4_PARAM q_plain = q;
  q_plain.color.dwReplace = 0;
  EXPECT_EQ(raw_inks(q, 10, 20, 30), raw_inks(q_plain, 10, 20, 30));
  EXPECT_NE(raw_inks(q, 10, 20, 30), raw_inks(q_plain, 255, 0, 0));
  p.nReplace = -4; // unusable count: no entries
  EXPECT_EQ(raw_inks(p, 10, 20, 30), plain);
}

TEST(Conversion, LookupStagesAgainstTheTable) {
  MCC4_PARAM p = default_param(3);
  p.color.nMatching = 0;
  p.color.nMatchingSub = 1;
  cctest::Context ctx = cctest::make(p);
  ASSERT_NE(ctx, nullptr);
  const uint8_t *L = cctest::resource("LUT", 101), *G = cctest::resource("GAMMA", 134);
  // R is the fastest index, then G, then B, with 16 nodes on each axis and three bytes in each
  // node. Nodes are 17 apart, since 15 x 17 = 255.
  auto node = [&](int i, int j, int k, int c) { return static_cast<unsigned>(L[3 * (i + 16 * j + 256 * k) + c]); };
  // Writes straight into the planar work line, whose planes are 3 bytes apart at this width.
  auto set = [&](int x, uint8_t r, uint8_t g, uint8_t b) {
    ctx->rgb[x] = r;
    ctx->rgb[3 + x] = g;
    ctx->rgb[6 + x] = b;
  };
  // A grey-axis node, a pixel inside the tetrahedron r <= g < b, and white.
  set(0, 119, 119, 119);
  set(1, 20, 40, 60);
  set(2, 255, 255, 255);
  // 119 is 7 x 17, so the first pixel falls on a node with no remainder. The second splits into 20
  // = 17 + 3, 40 = 2 x 17 + 6 and 60 = 3 x 17 + 9. Its four weights 8, 3, 3 and 3 add up to 17,
  // the divisor. Both results then pass through the GAMMA table.
  mcc4::lookup_interpolated(*ctx, 3);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(ctx->rgb[3 * c], G[node(7, 7, 7, c)]) << "node on the grey axis, plane " << c;
    // i, j, k = 1, 2, 3; r, g, b = 3, 6, 9: second N(0,0,1), third N(0,1,1),
    // weights 17 - 9, 9 - 6, 6 - 3, 3.
    unsigned v = (node(1, 2, 3, c) * 8 + node(1, 2, 4, c) * 3 + node(1, 3, 4, c) * 3 + node(2, 3, 4, c) * 3) / 17;
    EXPECT_EQ(ctx->rgb[3 * c + 1], G[v]) << "interpolated pixel, plane " << c;
    EXPECT_EQ(ctx->rgb[3 * c + 2], 255) << "white bypasses the table";
  }

  // Quantised: the first pixel of a page (line 0 runs right to left, so the
  // last pixel of a one-pixel line): 8 gives 0 and passes its error on, 9 gives 17.
  MCC4_PARAM q = default_param(1);
  q.color.nMatching = 0;
  q.color.nMatchingSub = 1;
  q.color.dwColorMode = 1;
  for (int value : {8, 9}) {
    // The quantiser's error is kept in the context, so each value needs a new one; otherwise the
    // error left by 8 could reach the pixel with 9.
    cctest::Context qc = cctest::make(q);
    ASSERT_NE(qc, nullptr);
    qc->rgb[0] = static_cast<uint8_t>(value);
    qc->rgb[1] = qc->rgb[2] = 0;
    ASSERT_TRUE(mcc4::lookup_quantised(*qc, 1));
    int level = value == 8 ? 0 : 1;
    EXPECT_EQ(qc->rgb[0], G[node(level, 0, 0, 0)]) << "value " << value;
    // Error 8 units, or -8 units, whose index 248 weighs as 1136 * (248 - 255).
    EXPECT_EQ(qc->quantiser_error[2], value == 8 ? 1136 * 8 : 1136 * -7) << "error below, value " << value;
  }
}

TEST(Conversion, VividMonoToneAndSharpenPixels) {
  // Green is the reference for both differences. For (200, 100, 50) the red sum is 80000 + 600 x
  // 100 + 240 x 50 = 152000, and 152000 / 700 = 217. A grey has both differences 0 and t = 700
  // times its value, so 90 comes back exactly.
  struct Vivid {
    uint8_t in[3], want[3];
  };
  // (200, 100, 50): t = 80000, dR = 100, dB = -50, s = 150 so r = 120.
  // (100, 110, 105): t = 74000, s = 15, r = 160.
  const Vivid vivid[] = {{{200, 100, 50}, {217, 97, 37}},
                         {{100, 110, 105}, {(74000 + 800 * -10 - 320 * -5) / 700, (74000 + 320 * 10 - 320 * -5) / 700,
                                            (74000 + 320 * 10 + 800 * -5) / 700}},
                         {{255, 255, 255}, {255, 255, 255}},
                         {{0, 0, 0}, {0, 0, 0}},
                         {{90, 90, 90}, {90, 90, 90}}};
  for (const Vivid &v : vivid) {
    // vivid_pixel changes its arguments in place, so it works on copies and the table's input
    // stays available for the messages.
    uint8_t r = v.in[0], g = v.in[1], b = v.in[2];
    mcc4::vivid_pixel(r, g, b);
    EXPECT_EQ(r, v.want[0]) << int(v.in[0]) << "," << int(v.in[1]) << "," << int(v.in[2]);
    EXPECT_EQ(g, v.want[1]) << int(v.in[0]) << "," << int(v.in[1]) << "," << int(v.in[2]);
    EXPECT_EQ(b, v.want[2]) << int(v.in[0]) << "," << int(v.in[1]) << "," << int(v.in[2]);
  }

  MCC4_PARAM p = default_param(2);
  p.color.bMonoTone = 1;
  p.color.nTone = 2;
  cctest::Context ctx = cctest::make(p);
  // Planar at width 2: each pair is one plane holding a grey pixel and a white one. The last two
  // bytes lie beyond the planes and are not compared. The grey 128 must become (158, 98, 98),
  // while white takes no offset.
  ctx->rgb = {128, 255, 128, 255, 128, 255, 0, 0};
  mcc4::mono_tone_line(*ctx, 2);
  EXPECT_EQ((std::vector<uint8_t>(ctx->rgb.begin(), ctx->rgb.begin() + 6)), (std::vector<uint8_t>{158, 255, 98, 255, 98, 255}));

  // Sharpen 1 (centre 13, divisor 5) over three lines of width 3, one plane shown.
  MCC4_PARAM s = default_param(3);
  s.color.nFilter = 1;
  cctest::Context sc = cctest::make(s);
  ASSERT_NE(sc, nullptr);
  // Refills the whole input line before each call, because sharpen_line overwrites it with its
  // output. Green and blue stay at 200 so that their neighbours are known.
  auto line = [&](std::array<uint8_t, 3> red) {
    for (int x = 0; x < 3; ++x) {
      sc->rgb[x] = red[x];
      sc->rgb[3 + x] = sc->rgb[6 + x] = 200;
    }
  };
  s.nLine = 0;
  line({10, 20, 30});
  ASSERT_TRUE(mcc4::sharpen_line(*sc, 3));
  EXPECT_EQ(sc->rgb[1], 20) << "line 0 passes through";
  s.nLine = 1;
  line({40, 50, 60});
  ASSERT_TRUE(mcc4::sharpen_line(*sc, 3));
  // Line 0 filtered: previous all 255, current 10 20 30, next 40 50 60.
  EXPECT_EQ(sc->rgb[0], 10);
  // 260 - 955 = -695, and -695 / 5 = -139, which is clamped to 0.
  EXPECT_EQ(sc->rgb[1], std::clamp((13 * 20 - (3 * 255 + 10 + 30 + 40 + 50 + 60)) / 5, 0, 255));
  EXPECT_EQ(sc->rgb[2], 30);
  // 2600 - 1765 = 835, and 835 / 5 = 167, which needs no clamp.
  EXPECT_EQ(sc->rgb[4], (13 * 200 - (3 * 255 + 5 * 200)) / 5) << "green under a white line above";
  s.nLine = 2;
  line({0, 0, 0});
  ASSERT_TRUE(mcc4::sharpen_line(*sc, 3));
  EXPECT_EQ(sc->rgb[1], std::clamp((13 * 50 - (10 + 20 + 30 + 40 + 60 + 0 + 0 + 0)) / 5, 0, 255)) << "line 1 filtered";
  // No kernel exists for filter 4, so the call returns before it touches the line or the stored
  // lines.
  s.color.nFilter = 4;
  EXPECT_FALSE(mcc4::sharpen_line(*sc, 3));
}

namespace {

// The plain conversion written out from its rules, pixel by pixel, with the
// context's tables: what the line routine (runs, cache, batches) must equal.
uint32_t plain_rules(const MCC4_CONTEXT &ctx, const MCC4_PARAM &p, int r, int g, int b) {
  const COLOR_BLOCK &cb = p.color;
  // White leaves before any table is read, so it prints nothing whatever the tables hold at 0.
  if (r == 255 && g == 255 && b == 255) return 0;
  // Black is exempt: contrast -60 would lift 0 to 76.5 and turn black into a grey.
  if (cb.nContrast != 0 && !(r == 0 && g == 0 && b == 0)) {
    auto contrast = [&](int v) {
      double d = v + (v - 127.5) * cb.nContrast / 100;
      return d <= 0 ? 0 : d >= 255 ? 255 : static_cast<int>(d);
    };
    r = contrast(r);
    g = contrast(g);
    b = contrast(b);
  }
  // K is the distance of the largest channel from 255, so at least one of C, M and Y is 0 here.
  // (100, 150, 200) gives K 55, C 100, M 50, Y 0.
  int K = std::min({255 - r, 255 - g, 255 - b});
  int C = 255 - r - K, M = 255 - g - K, Y = 255 - b - K;
  // One nonzero density setting sends all four inks through their tables.
  if (cb.nDensityC || cb.nDensityM || cb.nDensityY || cb.nDensityK) {
    C = ctx.density[0][C];
    M = ctx.density[1][M];
    Y = ctx.density[2][Y];
    K = ctx.density[3][K];
  }
  if (cb.nBrightness != 0 && ctx.has_brightness) {
    C = ctx.brightness[C];
    M = ctx.brightness[M];
    Y = ctx.brightness[Y];
    K = ctx.brightness[K];
  }
  if (!(p.dwDevFlag & 0x20)) {
    const uint8_t *U0 = ctx.ucabg[0], *U1 = ctx.ucabg[1], *U2 = ctx.ucabg[2], *U3 = ctx.ucabg[3];
    // The grey test uses the RGB values after contrast, the equal-ink test the inks after density
    // and brightness. The second also protects the other branch: inks that are not all equal have
    // a maximum above 0, so the divisions by X are defined.
    if ((cb.dwColorMode & 2u) || (r == g && g == b) || (C == M && M == Y) || (p.dwDevFlag & 0x2000)) {
      C = std::min(C + U0[K], 255);
      M = std::min(M + U1[K], 255);
      Y = std::min(Y + U2[K], 255);
      K = U3[K];
    } else {
      int X = std::max({C, M, Y});
      double L = X / 255.0, wC = static_cast<double>(C) / X, wM = static_cast<double>(M) / X,
             wY = static_cast<double>(Y) / X;
      // s is above 0 only where 1 + wY exceeds wC + wM, that is towards yellow. Pure yellow gives
      // s = 1 and f = 0, so the lightness and all weights vanish; pure cyan or magenta gives s = 0
      // and changes nothing.
      double s = std::max((1 - wC - wM + wY) / 2, 0.0), f = 1 - s;
      L *= f;
      wC *= f;
      wM *= f;
      wY *= f;
      // K = 0 would make the ratio 0 / 0, so it is set to 0 there.
      double u = U3[K], q = K == 0 ? 0.0 : u / K;
      auto add = [&](int v, double w, const uint8_t *U) {
        // The product is truncated before it is added and the sum truncated again at the end.
        // Regrouping the factors or dropping a truncation can move a result by a whole step, and
        // the comparisons below allow no difference.
        int a = std::min(v + static_cast<int>(w * K * L), 255);
        return static_cast<int>(std::min(a + U[K] * ((w - 1) * L + 1 + q), 255.0));
      };
      // add reads K, so the three colours must be done before K is replaced.
      C = add(C, wC, U0);
      M = add(M, wM, U1);
      Y = add(Y, wY, U2);
      // Blends from the table's black at L = 0 to the full K at L = 1.
      K = static_cast<int>(std::min(K * L + u * (1 - L), 255.0));
    }
  }
  C = ctx.trc[0][C];
  M = ctx.trc[1][M];
  Y = ctx.trc[2][Y];
  K = ctx.trc[3][K];
  if ((cb.dwColorMode & 4u) || (!(cb.dwColorMode & 2u) && (cb.nMedia == 2 || cb.nMedia == 4))) {
    int S = C + M + Y + K;
    // 510 equals two full inks. Each share is truncated, so the new sum cannot exceed it: 200,
    // 200, 200, 0 adds up to 600 and becomes 170, 170, 170, 0.
    if (S >= 511) {
      C = C * 510 / S;
      M = M * 510 / S;
      Y = Y * 510 / S;
      K = K * 510 / S;
    }
  }
  // Counted after the limit, which can truncate a small ink to 0: 1 x 510 / 511 is 0. The duty
  // arrays run K, C, M, Y, hence index 0 for black.
  const uint8_t *duty = (C != 0) + (M != 0) + (Y != 0) + (K != 0) <= 1 ? p.byDuty : p.byDutyMix;
  C = duty[1] * C / 255;
  M = duty[2] * M / 255;
  Y = duty[3] * Y / 255;
  K = duty[0] * K / 255;
  return static_cast<uint32_t>(C | M << 8 | Y << 16 | K << 24);
}

} // namespace

TEST(Conversion, LinesEqualThePlainRulesPixelByPixel) {
  // Lines mixing runs of one colour, repeats of earlier colours (the cache)
  // and colours seen once, under the settings that change the separation.
  struct Setting {
    const char *name;
    void (*apply)(MCC4_PARAM &);
  };
  const Setting settings[] = {
      {"defaults", [](MCC4_PARAM &) {}},
      {"contrast up", [](MCC4_PARAM &p) { p.color.nContrast = 35; }},
      {"contrast down", [](MCC4_PARAM &p) { p.color.nContrast = -60; }},
      {"density and brightness", [](MCC4_PARAM &p) { p.color.nDensityC = 20; p.color.nDensityK = -30; p.color.nBrightness = 15; }},
      {"ink limit (media 2)", [](MCC4_PARAM &p) { p.color.nMedia = 2; }},
      {"simple black (mode bit 1)", [](MCC4_PARAM &p) { p.color.dwColorMode |= 2u; }},
      {"no undercolour removal", [](MCC4_PARAM &p) { p.dwDevFlag = 0x20; }},
      {"simple black (device flag)", [](MCC4_PARAM &p) { p.dwDevFlag = 0x2000; }},
  };
  // The fixed seed gives the same colours on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Both forms of the separation: pixel by pixel, and eight at a time on
  // processors with AVX2.
  struct Form {
    // The switch is global to the process. The destructor turns it back on even when a fatal
    // assertion leaves the test early, so later tests see the default.
    explicit Form(bool wide) { mcc4::set_separation_wide_enabled(wide); }
    ~Form() { mcc4::set_separation_wide_enabled(true); }
  };
  // The wide form takes whole groups of eight only. Widths below 8 leave it nothing, while 9, 333
  // and 5124 leave 1, 5 and 4 pixels over for the other form.
  for (bool wide : {false, true})
  for (const Setting &setting : settings)
    for (uint32_t w : {1u, 3u, 4u, 5u, 9u, 333u, 5124u}) {
      if (wide && !mcc4::avx2_available()) continue;
      Form form(wide);
      MCC4_PARAM p = default_param(w);
      p.color.bNoLut = 1;
      setting.apply(p);
      Context ctx = make(p);
      ASSERT_TRUE(ctx) << setting.name;
      // Kept across the four lines, so a line can repeat colours from earlier ones.
      std::vector<uint32_t> seen;
      for (int line = 0; line < 4; ++line) {
        std::vector<uint8_t> px(3u * w);
        for (uint32_t x = 0; x < w;) {
          // One pick in four starts a run of 1 to 20 pixels. Of ten picks, one is white, one
          // black, one a random grey, two repeat an earlier colour once there is one, and the rest
          // are random.
          uint32_t run = rng() % 4 == 0 ? 1 + rng() % 20 : 1, pick = rng() % 10;
          uint32_t rgb = pick == 0   ? 0xFFFFFFu
                         : pick == 1 ? 0
                         : pick == 2 ? (rng() % 256) * 0x010101u
                         : pick < 5 && !seen.empty() ? seen[rng() % seen.size()]
                                                     : rng() & 0xFFFFFFu;
          seen.push_back(rgb);
          for (uint32_t i = 0; i < run && x < w; ++i, ++x)
            for (int c = 0; c < 3; ++c) px[c * w + x] = static_cast<uint8_t>(rgb >> (8 * c));
        }
        // The checks below read px, not the work line, so they do not depend on what the
        // conversion leaves there.
        std::copy(px.begin(), px.end(), ctx->rgb.begin());
        p.nLine = line;
        // Calls the context's conversion routine directly, so no other stage of the pipeline takes
        // part.
        ASSERT_TRUE(ctx->convert(*ctx)) << setting.name;
        uint8_t mask = 0;
        for (uint32_t x = 0; x < w; ++x) {
          uint32_t want = plain_rules(*ctx, p, px[x], px[w + x], px[2 * w + x]);
          for (int k = 0; k < 4; ++k) {
            uint8_t ink = static_cast<uint8_t>(want >> (8 * k));
            // Bit k stands for ink plane k and is set by the final values, after duty scaling. The
            // comparison below is exact, so a bit set for an empty plane fails as well as a
            // missing one.
            if (ink) mask |= static_cast<uint8_t>(1 << k);
            ASSERT_EQ(ctx->ink[k * w + x], ink) << (wide ? "eight at a time, " : "") << setting.name << " width " << w << " line " << line << " pixel " << x
                                                << " colour " << int(px[x]) << "," << int(px[w + x]) << ","
                                                << int(px[2 * w + x]) << " ink " << k;
          }
        }
        ASSERT_EQ(ctx->ink_mask, mask) << setting.name << " width " << w << " line " << line;
      }
    }
}

TEST(Conversion, EightAtATimeEqualsOnePixelAtATime) {
  if (!mcc4::avx2_available()) GTEST_SKIP() << "no AVX2 here";
  // A stride through the whole colour cube: the floating-point steps differ
  // from the one-pixel form only if an operation or its order does, which
  // shows on few colours.
  struct Setting {
    const char *name;
    void (*apply)(MCC4_PARAM &);
  };
  const Setting settings[] = {
      {"defaults", [](MCC4_PARAM &) {}},
      {"density, brightness, media 2", [](MCC4_PARAM &p) { p.color.nDensityM = 25; p.color.nBrightness = -20; p.color.nMedia = 2; }},
  };
  for (const Setting &setting : settings) {
    MCC4_PARAM p = default_param(8);
    setting.apply(p);
    Context ctx = make(p);
    ASSERT_TRUE(ctx);
    mcc4::SeparationSettings s = mcc4::separation_settings(*ctx);
    // separate_wide uses the context's wide tables without checking for them, so this has to stop
    // the test before the call.
    ASSERT_TRUE(mcc4::separation_wide_usable(*ctx, s));
    std::vector<uint32_t> rgb, inks;
    // 11 is odd, so the low byte runs through all 256 values. The bound leaves out 0xFFFFFF, as
    // both forms expect pixels that are not white.
    for (uint32_t v = 0; v < 0xFFFFFFu; v += 11) rgb.push_back(v);
    inks.resize(rgb.size());
    mcc4::separate_wide(*ctx, s, rgb.data(), inks.data(), static_cast<uint32_t>(rgb.size()));
    // separate_wide leaves the last n % 8 results unwritten, here 2 of 1525202, so they are not
    // compared.
    for (size_t i = 0; i < rgb.size() - rgb.size() % 8; ++i) {
      uint32_t v = rgb[i];
      ASSERT_EQ(inks[i], mcc4::separate(*ctx, s, v & 255, v >> 8 & 255, v >> 16 & 255))
          << setting.name << " colour " << (v & 255) << "," << (v >> 8 & 255) << "," << (v >> 16 & 255);
    }
  }
}
