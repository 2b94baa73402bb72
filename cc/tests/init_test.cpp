// Context creation: every failing step of MCC4Init, the tables it chooses,
// the duty rules, the adjustment tables, and the lifetime calls.
#include "cc_test_support.h"
#include "halftone.h"
#include "stages.h"

#include <functional>

using cctest::default_param;

namespace {

// One row of the creation test: set changes a default record, and succeeds tells whether a context
// must come out of it.
struct InitCase {
  const char *name;
  std::function<void(MCC4_PARAM &)> set;
  bool succeeds;
};

} // namespace

TEST(Init, FailsAtEveryStepThatCannotBeMet) {
  // Both blocks are static so that the lambdas below can take their addresses without a capture.
  // This one is a single byte short of the 536 that is accepted.
  static MCC4_PROFILE_INFO bad_size{535, 600, {u'/', u'x'}};
  // The size is right here, so only the resolution of 300 can cause the refusal. The ICM cases
  // that succeed use 600 or 1200.
  static MCC4_PROFILE_INFO bad_res{536, 300, {u'/', u'x'}};
  const InitCase cases[] = {
      {"defaults", [](MCC4_PARAM &) {}, true},
      {"nPlanes 6", [](MCC4_PARAM &p) { p.color.nPlanes = 6; }, false},
      {"nPlanes 0", [](MCC4_PARAM &p) { p.color.nPlanes = 0; }, false},
      {"nPlanes 3", [](MCC4_PARAM &p) { p.color.nPlanes = 3; }, false},
      {"nPlanes 1", [](MCC4_PARAM &p) { p.color.nPlanes = 1; }, true},
      {"nHalftone 0", [](MCC4_PARAM &p) { p.color.nHalftone = 0; }, false},
      {"nHalftone 4", [](MCC4_PARAM &p) { p.color.nHalftone = 4; }, false},
      {"nHalftone 1", [](MCC4_PARAM &p) { p.color.nHalftone = 1; }, true},
      {"nHalftone 2", [](MCC4_PARAM &p) { p.color.nHalftone = 2; }, true},
      {"format 0", [](MCC4_PARAM &p) { p.dwInFormat = 0; }, false},
      {"format 3", [](MCC4_PARAM &p) { p.dwInFormat = 3; }, false},
      {"format 0xC0000001", [](MCC4_PARAM &p) { p.dwInFormat = 0xC0000001u; }, false},
      {"format planar 3-byte", [](MCC4_PARAM &p) { p.dwInFormat = 0x80000002u; }, true},
      {"format ink planar", [](MCC4_PARAM &p) { p.dwInFormat = 0x40000002u; }, true},
      {"nGamma 0", [](MCC4_PARAM &p) { p.color.nGamma = 0; }, false},
      {"nGamma 4", [](MCC4_PARAM &p) { p.color.nGamma = 4; }, false},
      {"nMatching 1 (no such table set)", [](MCC4_PARAM &p) { p.color.nMatching = 1; }, false},
      {"LUT sub 0", [](MCC4_PARAM &p) { p.color.nMatching = 0; p.color.nMatchingSub = 0; }, false},
      {"LUT sub 3", [](MCC4_PARAM &p) { p.color.nMatching = 0; p.color.nMatchingSub = 3; }, false},
      {"LUT 1 media 1", [](MCC4_PARAM &p) { p.color.nMatching = 0; p.color.nMatchingSub = 1; }, true},
      {"LUT 1 media 5", [](MCC4_PARAM &p) { p.color.nMatching = 0; p.color.nMatchingSub = 1; p.color.nMedia = 5; }, false},
      {"LUT 2 media 5 (108 absent)", [](MCC4_PARAM &p) { p.color.nMatching = 0; p.color.nMatchingSub = 2; p.color.nMedia = 5; }, false},
      {"LUT 2 media 7 (110 absent)", [](MCC4_PARAM &p) { p.color.nMatching = 0; p.color.nMatchingSub = 2; p.color.nMedia = 7; }, false},
      {"LUT 2 media 8 (112 absent)", [](MCC4_PARAM &p) { p.color.nMatching = 0; p.color.nMatchingSub = 2; p.color.nMedia = 8; }, false},
      {"LUT 2 media 4", [](MCC4_PARAM &p) { p.color.nMatching = 0; p.color.nMatchingSub = 2; p.color.nMedia = 4; }, true},
      {"LUT media low byte 0x102", [](MCC4_PARAM &p) { p.color.nMatching = 0; p.color.nMatchingSub = 1; p.color.nMedia = 0x102; }, true},
      {"bNoLut skips the table", [](MCC4_PARAM &p) { p.color.nMatching = 0; p.color.nMatchingSub = 9; p.color.bNoLut = 1; }, true},
      {"media 3 (no curves)", [](MCC4_PARAM &p) { p.color.nMedia = 3; }, false},
      {"media 3 with UCABG 123 and TRC 132", [](MCC4_PARAM &p) { p.color.nMedia = 3; p.dwDevFlag = 0x11; }, true},
      {"media 3 with UCABG 123 only", [](MCC4_PARAM &p) { p.color.nMedia = 3; p.dwDevFlag = 0x10; }, false},
      {"ICM without profile block", [](MCC4_PARAM &p) { p.color.nMatching = 2; }, false},
      {"ICM profile block size 535", [](MCC4_PARAM &p) { p.color.nMatching = 2; p.pProfile = &bad_size; }, false},
      {"ICM resolution 300", [](MCC4_PARAM &p) { p.color.nMatching = 2; p.pProfile = &bad_res; }, false},
      {"ICM requested, planar 3-byte: no transform, no table",
       [](MCC4_PARAM &p) { p.color.nMatching = 2; p.dwInFormat = 0x80000002u; }, true},
      {"no matching, user profile, no block", [](MCC4_PARAM &p) { p.color.nMatchingSub = 3; }, false},
      {"width beyond the limit", [](MCC4_PARAM &p) { p.dwWidth = mcc4::kMaxWidth + 1; }, false},
      {"width 0 uses the default buffers", [](MCC4_PARAM &p) { p.dwWidth = 0; }, true},
  };
  for (const InitCase &c : cases) {
    // Each row starts from fresh defaults, so its result depends on its own change alone and the
    // order of the rows does not matter.
    MCC4_PARAM p = default_param();
    c.set(p);
    cctest::Context ctx = cctest::make(p);
    EXPECT_EQ(ctx != nullptr, c.succeeds) << c.name;
  }
  EXPECT_EQ(MCC4Init(nullptr), nullptr);
}

TEST(Init, ChoosesRoutinesAndTablesFromTheSettings) {
  struct Case {
    const char *name;
    std::function<void(MCC4_PARAM &)> set;
    mcc4::ConvertRoutine convert;
    mcc4::HalftoneRoutine halftone;
    int ucabg, trc; // resource ids
    int lut;        // 0: none
  };
  // The two flag rows show that bits and the whole word are read differently. 0x101 is not equal
  // to 0x100, so the plain conversion stays, yet its lowest bit still forces TRC 132 while UCABG
  // remains 115. With 0x11 both are forced, giving 123 and 132 although media 2 has curves of its
  // own. The test pattern row also sets dwReplace, which shows that the pattern wins over
  // replacement.
  const Case cases[] = {
      {"defaults", [](MCC4_PARAM &) {}, mcc4::convert_plain, mcc4::halftone_paired, 115, 146, 0},
      {"mono, method 3", [](MCC4_PARAM &p) { p.color.nPlanes = 1; }, mcc4::convert_mono, mcc4::halftone_error_diffusion, 115, 146, 0},
      {"dither media 2", [](MCC4_PARAM &p) { p.color.nHalftone = 1; p.color.nMedia = 2; }, mcc4::convert_plain, mcc4::halftone_dither, 150, 156, 0},
      {"LUT dither media 4", [](MCC4_PARAM &p) { p.color.nHalftone = 1; p.color.nMedia = 4; p.color.nMatching = 0; p.color.nMatchingSub = 1; },
       mcc4::convert_plain, mcc4::halftone_dither, 151, 154, 105},
      {"LUT diffusion media 2 set 2", [](MCC4_PARAM &p) { p.color.nHalftone = 2; p.color.nMedia = 2; p.color.nMatching = 0; p.color.nMatchingSub = 2; },
       mcc4::convert_plain, mcc4::halftone_error_diffusion, 116, 125, 104},
      {"replacement", [](MCC4_PARAM &p) { p.color.dwReplace = 4; }, mcc4::convert_replacing, mcc4::halftone_paired, 115, 146, 0},
      {"test pattern", [](MCC4_PARAM &p) { p.dwDevFlag = 0x100; p.color.dwReplace = 1; }, mcc4::convert_test_pattern, mcc4::halftone_paired, 115, 146, 0},
      {"test pattern only when the word is 0x100", [](MCC4_PARAM &p) { p.dwDevFlag = 0x101; }, mcc4::convert_plain, mcc4::halftone_paired, 115, 132, 0},
      {"forced tables", [](MCC4_PARAM &p) { p.dwDevFlag = 0x11; p.color.nMedia = 2; }, mcc4::convert_plain, mcc4::halftone_paired, 123, 132, 0},
  };
  for (const Case &c : cases) {
    MCC4_PARAM p = default_param();
    c.set(p);
    cctest::Context ctx = cctest::make(p);
    // The checks below read through ctx, so a null context has to end the test here.
    ASSERT_NE(ctx, nullptr) << c.name;
    EXPECT_EQ(ctx->convert, c.convert) << c.name;
    EXPECT_EQ(ctx->halftone, c.halftone) << c.name;
    EXPECT_EQ(ctx->ucabg[0], cctest::resource("UCABG", c.ucabg)) << c.name;
    // Comparing addresses shows that the context points into the embedded resource and holds no
    // copy. A UCABG table is four curves of 256 bytes, so curve 3 starts at 768. In the same way
    // TRC curve 2 starts at 512.
    EXPECT_EQ(ctx->ucabg[3], cctest::resource("UCABG", c.ucabg) + 768) << c.name;
    EXPECT_EQ(ctx->trc[2], cctest::resource("TRC", c.trc) + 512) << c.name;
    // A row with lut 0 expects a null pointer, which is how a context without a lookup table is
    // recognised.
    EXPECT_EQ(ctx->lut, c.lut ? cctest::resource("LUT", c.lut) : nullptr) << c.name;
    EXPECT_EQ(ctx->gamma, cctest::resource("GAMMA", 134)) << c.name;
  }
}

// The results are read back from p, because creating a context writes the chosen duty bytes into
// the caller's own record.
TEST(Init, DutyBytesFollowMediaColourModeAndDeviceFlags) {
  struct Case {
    const char *name;
    uint32_t flags, mode;
    int32_t media;
    uint8_t duty[4], mix[4];           // given
    uint8_t want_duty[4], want_mix[4]; // after init
  };
  // Mode 4 selects the second list and mode 2 lowers the last three mix bytes to 63. Mode 6 does
  // both: media 2 gets duty 89, 102, 102, 76 and mix 89, 63, 63, 63. Flag 0x400 keeps the caller's
  // duty and copies it over the mix, so 5, 6, 7, 8 becomes 10, 20, 30, 40. Adding 0x800 keeps the
  // mix too. Rows with an unlisted media carry 0x11, since creation would otherwise fail for want
  // of curves.
  const Case cases[] = {
      {"list A media 1", 0, 0, 1, {}, {}, {165, 165, 165, 165}, {127, 127, 127, 127}},
      {"list A media 2", 0, 0, 2, {}, {}, {114, 114, 114, 114}, {89, 89, 89, 89}},
      {"list A media 2, reduced mix", 0, 2, 2, {}, {}, {114, 114, 114, 114}, {89, 63, 63, 63}},
      {"list A media 4, reduced mix", 0, 2, 4, {}, {}, {165, 165, 165, 165}, {127, 63, 63, 63}},
      {"list B media 2", 0, 4, 2, {}, {}, {89, 102, 102, 76}, {89, 89, 89, 76}},
      {"list C media 2", 0, 6, 2, {}, {}, {89, 102, 102, 76}, {89, 63, 63, 63}},
      {"list B unknown media keeps the caller's", 0x11, 4, 3, {1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {5, 6, 7, 8}},
      {"list A unknown media gives zero", 0x11, 0, 3, {1, 2, 3, 4}, {5, 6, 7, 8}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"media 1001 is not media 1 here", 0x11, 0, 1001, {1, 2, 3, 4}, {5, 6, 7, 8}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"keep duty, mix copied", 0x400, 6, 2, {10, 20, 30, 40}, {5, 6, 7, 8}, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {"keep duty and mix", 0xC00, 6, 2, {10, 20, 30, 40}, {5, 6, 7, 8}, {10, 20, 30, 40}, {5, 6, 7, 8}},
      {"0x800 alone does nothing", 0x800, 0, 1, {10, 20, 30, 40}, {5, 6, 7, 8}, {165, 165, 165, 165}, {127, 127, 127, 127}},
  };
  for (const Case &c : cases) {
    MCC4_PARAM p = default_param();
    p.dwDevFlag = c.flags;
    p.color.dwColorMode = c.mode;
    p.color.nMedia = c.media;
    // The given bytes have to be in place before the context is made, as the keep rows expect to
    // find them again afterwards.
    std::memcpy(p.byDuty, c.duty, 4);
    std::memcpy(p.byDutyMix, c.mix, 4);
    cctest::Context ctx = cctest::make(p);
    ASSERT_NE(ctx, nullptr) << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p.byDuty[i], c.want_duty[i]) << c.name << " byDuty[" << i << "]";
      EXPECT_EQ(p.byDutyMix[i], c.want_mix[i]) << c.name << " byDutyMix[" << i << "]";
    }
  }
}

TEST(Init, AdjustmentTablesAndToneOffsets) {
  struct Case {
    int density, index, want;
  };
  // The wanted values follow index * (100 + density) / 100, clamped to 0..255. Density -50 turns
  // 200 into 100, and 50 would give 300 and stops at 255. Below -100 the factor is negative, so
  // -300 gives 0. The huge density checks that index 1, scaled to about 20 million, still ends at
  // 255.
  const Case density[] = {{-50, 200, 100}, {50, 200, 255}, {0, 77, 77}, {10, 100, 110}, {-100, 255, 0},
                          {-300, 200, 0}, {2000000000, 1, 255}};
  for (const Case &c : density) {
    MCC4_PARAM p = default_param();
    p.color.nDensityC = c.density;
    cctest::Context ctx = cctest::make(p);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->density[0][c.index], c.want) << "density " << c.density << " at " << c.index;
    // Only nDensityC was changed, so the second ink's table must still map each value to itself.
    EXPECT_EQ(ctx->density[1][c.index], c.index) << "magenta untouched";
  }
  // The exponent is 1 - brightness / 100 and the result is cut to an integer, so 50 takes 64 to
  // 127 and -50 takes 200 to 177. At 100 the exponent is 0 and even index 0 becomes 255. At 150 it
  // is -0.5, where pow(0, -0.5) is infinite, so the table has to limit the value before it becomes
  // a byte.
  const Case brightness[] = {{50, 64, static_cast<int>(std::pow(64 / 255.0, 0.5) * 255)}, {-50, 200, static_cast<int>(std::pow(200 / 255.0, 1.5) * 255)},
                             {100, 0, 255}, {150, 0, 255}, {150, 10, 255}};
  for (const Case &c : brightness) {
    MCC4_PARAM p = default_param();
    // The rows reuse Case, so the field called density carries the brightness here.
    p.color.nBrightness = c.density;
    cctest::Context ctx = cctest::make(p);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->brightness[c.index], c.want) << "brightness " << c.density << " at " << c.index;
  }
  // Row n holds the three offsets expected for nTone n. Rows 0 and 1 are both neutral.
  const int8_t tones[8][3] = {{0, 0, 0},    {0, 0, 0},     {30, -30, -30}, {10, -20, 30},
                              {-20, 0, 0}, {-20, 30, 0}, {20, 20, -30},  {30, 0, -20}};
  // The ninth round stands for nTone 255, a value outside the table. It expects zero offsets and
  // never reads a row 8.
  for (int tone = 0; tone <= 8; ++tone) {
    MCC4_PARAM p = default_param();
    p.color.nTone = tone == 8 ? 255 : tone;
    cctest::Context ctx = cctest::make(p);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ctx->tone[i], tone == 8 ? 0 : tones[tone][i]) << "nTone " << tone;
  }
}

// Raw pointers are used because MCC4Reset takes over the context it is given. An owning wrapper
// would close the same context a second time.
TEST(Lifetime, CloseResetAndTheirFailures) {
  EXPECT_EQ(MCC4Close(nullptr), 0);
  MCC4_PARAM p = default_param();
  MCC4_CONTEXT *a = MCC4Reset(nullptr, &p); // as MCC4Init
  ASSERT_NE(a, nullptr);
  // From here on a must not be used or closed, and only b is live.
  MCC4_CONTEXT *b = MCC4Reset(a, &p);
  ASSERT_NE(b, nullptr);
  p.color.nPlanes = 6;
  // Six planes are refused at creation. The old context is gone even though the reset failed, so
  // nothing is left to close at the end.
  EXPECT_EQ(MCC4Reset(b, &p), nullptr); // b closed, no new context
  EXPECT_EQ(MCC4Reset(nullptr, nullptr), nullptr);
}
