// MCC4Execution as the command library calls it: failures on a bad call or a
// record changed beyond what the context was made for, white lines, the raw
// ink output, the input formats, and the exactness of the result caches.
#include "cc_test_support.h"
#include "halftone.h"

#include <functional>
#include <random>

using cctest::default_param;

TEST(Execution, ReturnsZeroForBadCallsAndChangedRecords) {
  MCC4_PARAM p = default_param(8);
  cctest::Context ctx = cctest::make(p);
  ASSERT_NE(ctx, nullptr);
  // Sixteen pixels for a width of 8, so the case that raises the width to 9 still has enough input
  // behind it.
  auto line = cctest::solid_line(16, 10, 20, 30);
  std::vector<uint8_t> out(64);
  EXPECT_EQ(MCC4Execution(nullptr, line.data(), out.data()), 0);
  EXPECT_EQ(MCC4Execution(ctx.get(), nullptr, out.data()), 0);
  EXPECT_EQ(MCC4Execution(ctx.get(), line.data(), nullptr), 0);
  struct Case {
    const char *name;
    std::function<void(MCC4_PARAM &)> set;
    int result;
  };
  // The context is made once for width 8 and each case alters one field of a copy. Shrinking the
  // width or switching to 3-byte pixels needs no more than was set up, so those calls still
  // succeed.
  const Case cases[] = {
      {"unchanged", [](MCC4_PARAM &) {}, 1},
      {"narrower", [](MCC4_PARAM &q) { q.dwWidth = 3; }, 1},
      {"wider than at init", [](MCC4_PARAM &q) { q.dwWidth = 9; }, 0},
      {"format 3", [](MCC4_PARAM &q) { q.dwInFormat = 3; }, 0},
      {"format now 3-byte", [](MCC4_PARAM &q) { q.dwInFormat = 0x80000001u; }, 1},
      {"one plane now", [](MCC4_PARAM &q) { q.color.nPlanes = 1; }, 0},
      {"six planes now", [](MCC4_PARAM &q) { q.color.nPlanes = 6; }, 0},
      {"filter without its lines", [](MCC4_PARAM &q) { q.color.nFilter = 1; }, 0},
  };
  for (const Case &c : cases) {
    MCC4_PARAM q = p;
    c.set(q);
    // Execution reads its settings through this pointer, so aiming it at the altered copy is
    // enough to change them. It goes back to p before q ends with the iteration.
    ctx->param = &q;
    EXPECT_EQ(MCC4Execution(ctx.get(), line.data(), out.data()), c.result) << c.name;
    ctx->param = &p;
  }
  MCC4_PARAM f = default_param(8);
  // Here the filter is set before the context is made, so its lines exist and the first call
  // succeeds. The later failure with 5 therefore comes from the range, not from missing lines as
  // in the table above.
  f.color.nFilter = 2;
  cctest::Context fc = cctest::make(f);
  EXPECT_EQ(MCC4Execution(fc.get(), line.data(), out.data()), 1);
  f.color.nFilter = 5;
  EXPECT_EQ(MCC4Execution(fc.get(), line.data(), out.data()), 0) << "filter outside 1..3";
}

TEST(Execution, WhiteLinesGiveNoInkUnderEveryMethod) {
  for (int method : {1, 2, 3})
    for (int planes : {1, 4}) {
      MCC4_PARAM p = default_param(40);
      p.color.nHalftone = method;
      p.color.nPlanes = planes;
      cctest::Context ctx = cctest::make(p);
      ASSERT_NE(ctx, nullptr);
      // Three lines cover even and odd numbers, which the diffusion methods run in opposite
      // directions.
      for (int y = 0; y < 3; ++y) {
        p.nLine = y;
        auto out = cctest::run(ctx.get(), p, cctest::solid_line(40, 255, 255, 255));
        EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size())) << "method " << method;
        EXPECT_EQ(ctx->ink_mask, 0) << "method " << method;
      }
    }
}

TEST(Execution, RawInkOutputAndInkInput) {
  // 0x4000: nPlanes x dwWidth ink bytes, planes C, M, Y, K back to back.
  MCC4_PARAM p = default_param(2);
  p.dwDevFlag = MCC4_DEV_NO_HALFTONE;
  cctest::Context ctx = cctest::make(p);
  std::vector<uint8_t> line = {255, 255, 255, 0, 0, 255, 255, 0}; // white, cyan
  auto out = cctest::run(ctx.get(), p, line, 8);
  const uint8_t *T = cctest::resource("TRC", 146);
  // Cyan is pixel 1, so its ink lands at index 1 of the C plane; white leaves index 0 at zero. The
  // curve value is read from the resource instead of being written as a constant.
  EXPECT_EQ(out, (std::vector<uint8_t>{0, static_cast<uint8_t>(165 * T[255] / 255), 0, 0, 0, 0, 0, 0}));

  struct Case {
    uint32_t format;
    std::vector<uint8_t> in;
    std::vector<uint8_t> want; // C C M M Y Y K K
  };
  // Full ink gives 165 when it is alone in a pixel and 127 when a second ink is present. In the
  // second case pixel 1 has magenta 10 and black 255, giving 127 x 10 / 255 = 4 and 127. The first
  // format interleaves the four inks by pixel, the second stores them plane by plane.
  const Case cases[] = {
      {0x40000001u, {255, 0, 0, 0, 255, 255, 0, 0}, {165, 127, 0, 127, 0, 0, 0, 0}},
      {0x40000002u, {0, 0, 0, 10, 0, 0, 255, 255}, {0, 0, 0, 127 * 10 / 255, 0, 0, 165, 127}},
  };
  for (const Case &c : cases) {
    MCC4_PARAM q = default_param(2);
    q.dwDevFlag = MCC4_DEV_NO_HALFTONE;
    q.dwInFormat = c.format;
    cctest::Context qc = cctest::make(q);
    EXPECT_EQ(cctest::run(qc.get(), q, c.in, 8), c.want) << std::hex << c.format;
  }
}

namespace {

// The second byte stays within 96 to 159, so no pixel made here is white. The fourth byte is
// random to show that it has no effect on the result.
std::vector<uint8_t> photo_line(uint32_t w, int y, std::mt19937 &rng) {
  std::vector<uint8_t> line(4u * w);
  for (uint32_t x = 0; x < w; ++x) {
    line[4 * x] = static_cast<uint8_t>((x * 7 + y * 3) & 255);
    line[4 * x + 1] = static_cast<uint8_t>(rng() % 64 + 96);
    line[4 * x + 2] = static_cast<uint8_t>((x / 3 + y) & 255);
    line[4 * x + 3] = static_cast<uint8_t>(rng());
  }
  return line;
}

} // namespace

TEST(Execution, InputFormatsAgreeAndShortcutsChangeNothing) {
  const uint32_t w = 300;
  for (int method : {1, 2, 3}) {
    // Every context gets its own record, since it keeps reading settings from the one it was made
    // with. c4 is the reference that the other three are compared with.
    MCC4_PARAM p4 = default_param(w), p3 = default_param(w), pp = default_param(w), nc = default_param(w);
    for (MCC4_PARAM *p : {&p4, &p3, &pp, &nc}) p->color.nHalftone = method;
    p3.dwInFormat = 0x80000001u;
    pp.dwInFormat = 2;
    cctest::Context c4 = cctest::make(p4), c3 = cctest::make(p3), cp = cctest::make(pp), cn = cctest::make(nc);
    cn->cache.reset(); // separations computed afresh for every pixel
    std::mt19937 rng(7);
    for (int y = 0; y < 30; ++y) {
      // Settings change half way through; the cache must notice.
      if (y == 12)
        for (MCC4_PARAM *p : {&p4, &p3, &pp, &nc}) p->color.nContrast = 30;
      // With y % 5 the two ramps return every five lines while the middle channel stays random, so
      // some colours recur and others are new to the cache.
      auto line = photo_line(w, y % 5, rng); // lines repeat colours across lines
      if (y % 6 == 5) line.assign(4u * w, 255); // white lines now and then
      std::vector<uint8_t> three(3u * w), planar(3u * w);
      for (uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          // The same three channels are repacked twice: side by side without the fourth byte, and
          // with channel c of pixel x at c x w + x.
          three[3 * x + c] = line[4 * x + c];
          planar[c * w + x] = line[4 * x + c];
        }
      for (MCC4_PARAM *p : {&p4, &p3, &pp, &nc}) p->nLine = y;
      auto a = cctest::run(c4.get(), p4, line);
      EXPECT_EQ(cctest::run(c3.get(), p3, three), a) << "3-byte pixels, line " << y;
      EXPECT_EQ(cctest::run(cp.get(), pp, planar), a) << "planar, line " << y;
      // Cleared before every line, so that nothing left by the previous run can bring the shortcut
      // back.
      cn->halftone_error_clear = false; // and without the white-line shortcut
      EXPECT_EQ(cctest::run(cn.get(), nc, line), a) << "without the cache, line " << y;
      // Equal output can hide a small difference in carried error that would only show as a dot
      // some lines later, so the stored errors are compared too.
      EXPECT_EQ(cn->halftone_error, c4->halftone_error) << "line " << y;
    }
  }
}

TEST(Execution, OneDarkPixelAnywhereIsSeenOnAWhiteLine) {
  // The positions lie at the edges of 16, 32 and 64 pixel blocks. Width 70 leaves six pixels past
  // the last full block, and 64 and 69 are the ends of that remainder.
  const uint32_t w = 70;
  for (uint32_t format : {1u, 0x80000001u, 2u})
    for (uint32_t at : {0u, 15u, 31u, 32u, 63u, 64u, 69u}) {
      MCC4_PARAM p = default_param(w);
      p.dwDevFlag = MCC4_DEV_NO_HALFTONE; // the inks themselves
      p.dwInFormat = format;
      cctest::Context ctx = cctest::make(p);
      size_t bpp = format == 1 ? 4 : 3;
      std::vector<uint8_t> line(bpp * w, 255);
      if (format == 1)
        for (uint32_t x = 0; x < w; ++x) line[4 * x + 3] = 0; // the unused byte is not looked at
      // A planar pixel is one byte in each plane: for pixel 69 these are 69, 139 and 209.
      if (format == 2) line[at] = line[w + at] = line[2 * w + at] = 0;
      else std::fill_n(line.begin() + bpp * at, 3, 0);
      auto out = cctest::run(ctx.get(), p, line);
      // Planes follow in the order C, M, Y, K, so black starts after three planes of w bytes.
      const uint8_t *k = out.data() + 3 * w;
      for (uint32_t x = 0; x < w; ++x)
        EXPECT_EQ(k[x] != 0, x == at) << "format " << std::hex << format << std::dec << " pixel " << at << " at " << x;
      // Only bit 3 is set: the dark pixel is printed with black alone, and the white ones add no
      // ink.
      EXPECT_EQ(ctx->ink_mask, 8);
    }
}

TEST(Execution, MatchingWithoutATransformOrTableConvertsWithoutMatching) {
  // nMatching 2 with planar 3-byte input makes no transform and loads no
  // table; the lookup stage then has nothing to apply and is left out.
  MCC4_PARAM icm = default_param(4), none = default_param(4);
  icm.color.nMatching = 2;
  icm.dwInFormat = none.dwInFormat = 0x80000002u;
  cctest::Context a = cctest::make(icm), b = cctest::make(none);
  ASSERT_NE(a, nullptr);
  // Three planes of four pixels: pixel 0 is 10, 90, 40 and pixel 3 is white.
  std::vector<uint8_t> planar = {10, 200, 30, 255, 90, 20, 250, 255, 40, 120, 0, 255};
  EXPECT_EQ(cctest::run(a.get(), icm, planar), cctest::run(b.get(), none, planar));
}
