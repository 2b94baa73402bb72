// The ICM path: system source profiles from the colour folder, the user's
// profile and its path rules, the transform applied to interleaved lines,
// and the gamut check of the printer profiles.
#include "cc_test_support.h"
#include "icm.h"

#include "win/color.h"
#include "win/text.h"

#include <cstdlib>
#include <string>

using cctest::default_param;

namespace {

// A store whose colour folder holds the generated source profiles.
class IcmTest : public ::testing::Test {
protected:
  // A failed ASSERT here keeps the test body from running, so no test works on a half-built
  // folder. TearDown still runs and deletes whatever root_ names.
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the template has to be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/qr770cc-icm-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    // The colour folder is resolved from this variable, so it has to be set before a test asks for
    // the folder or creates a context.
    setenv("QR770_ROOT", root_.c_str(), 1);
    std::string cmd = std::string("mkdir -p ") + root_ + "/color && cp " + QR770CC_SOURCE_PROFILES + "/vt305*.icm " + root_ + "/color/";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void TearDown() override {
    std::system(("rm -rf " + root_).c_str());
    unsetenv("QR770_ROOT");
  }
  // The zeroed record keeps the path terminated, because at most 263 units are copied and the rest
  // stay 0. An empty path leaves szPath all zero, which is what the system-profile cases pass.
  MCC4_PROFILE_INFO info(int resolution, const std::u16string &path) {
    MCC4_PROFILE_INFO i{};
    i.nSize = 536;
    i.nResolution = resolution;
    for (size_t k = 0; k < path.size() && k < 263; ++k) i.szPath[k] = path[k];
    return i;
  }
  std::string root_;
};

} // namespace

TEST_F(IcmTest, ColourFolderIsUnderTheStoreRoot) {
  // Starting with size 0 makes the first call fail and report the room needed. The count is in
  // bytes, so the buffer takes size / 2 UTF-16 units.
  DWORD size = 0;
  EXPECT_FALSE(GetColorDirectoryW(nullptr, nullptr, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::u16string buf(size / 2, u'\0');
  ASSERT_TRUE(GetColorDirectoryW(nullptr, buf.data(), &size));
  EXPECT_EQ(win::narrow(buf.c_str()), root_ + "/color");
  EXPECT_FALSE(GetColorDirectoryW(u"server", buf.data(), &size));
}

TEST_F(IcmTest, ProfileChoicesAndPathRules) {
  std::u16string user = win::widen(root_ + "/color/vt305gv.icm");
  struct Case {
    const char *name;
    int matching, sub, media, resolution;
    std::u16string path;
    uint32_t format;
    bool succeeds;
  };
  const Case cases[] = {
      {"system sRGB, paper, 1200", 2, 0, 1, 1200, u"", 1, true},
      {"system vivid, gloss, 600", 2, 2, 2, 600, u"", 1, true},
      {"system, matte, 3-byte", 2, 1, 4, 1200, u"", 0x80000001u, true},
      {"system, media 5 has no printer profile", 2, 0, 5, 1200, u"", 1, false},
      {"sub-choice 4 names no source", 2, 4, 1, 1200, u"", 1, false},
      {"user profile with ICM", 2, 3, 1, 1200, user, 1, true},
      {"user profile without matching", 6, 3, 1, 600, user, 1, true},
      {"relative user path", 2, 3, 1, 1200, u"profiles/mine.icm", 1, false},
      {"drive path (no drives here)", 2, 3, 1, 1200, u"C:\\color\\mine.icm", 1, false},
      {"missing user file", 2, 3, 1, 1200, win::widen(root_ + "/nothing.icm"), 1, false},
      {"empty user path", 2, 3, 1, 1200, u"", 1, false},
      {"ink input is not translated", 2, 0, 1, 1200, u"", 0x40000001u, true},
  };
  for (const Case &c : cases) {
    MCC4_PARAM p = default_param(4);
    p.color.nMatching = c.matching;
    p.color.nMatchingSub = c.sub;
    p.color.nMedia = c.media;
    p.dwInFormat = c.format;
    // These flags force UCABG 123 and TRC 132. Media 5 then has curves, and the refusal can only
    // come from its missing printer profile.
    if (c.media == 5) p.dwDevFlag = 0x11; // get past the curve choices
    MCC4_PROFILE_INFO i = info(c.resolution, c.path);
    // The record holds only a pointer to i, so i has to live at least as long as the call that
    // creates the context.
    p.pProfile = &i;
    cctest::Context ctx = cctest::make(p);
    EXPECT_EQ(ctx != nullptr, c.succeeds) << c.name;
    if (ctx) {
      EXPECT_NE(ctx->icm, nullptr) << c.name;
      EXPECT_EQ(ctx->lut, nullptr) << c.name;
    }
  }
  // The system profiles come from the colour folder: without them, no ICM.
  std::system(("rm -f " + root_ + "/color/vt305cx.icm").c_str());
  MCC4_PARAM p = default_param(4);
  p.color.nMatching = 2;
  MCC4_PROFILE_INFO i = info(1200, u"");
  p.pProfile = &i;
  EXPECT_EQ(MCC4Init(&p), nullptr);
}

TEST_F(IcmTest, TranslationRewritesTheInputAndFeedsTheSeparation) {
  MCC4_PARAM p = default_param(3);
  p.color.nMatching = 2;
  p.dwDevFlag = MCC4_DEV_NO_HALFTONE;
  MCC4_PROFILE_INFO i = info(1200, u"");
  p.pProfile = &i;
  cctest::Context ctx = cctest::make(p);
  ASSERT_NE(ctx, nullptr);
  // Each pixel takes four bytes, red, green, blue and a filler 9. The pixels are white, blue and
  // grey, so line[4] is the red of the second pixel and line[6] its blue.
  std::vector<uint8_t> line = {255, 255, 255, 9, 0, 0, 255, 9, 128, 128, 128, 9};
  std::vector<uint8_t> before = line, out(12);
  ASSERT_EQ(MCC4Execution(ctx.get(), line.data(), out.data()), 1);
  EXPECT_NE(line, before) << "the input line is translated in place";
  EXPECT_GE(std::min({line[0], line[1], line[2]}), 250) << "white maps to paper white";
  EXPECT_GT(line[6], line[4]) << "blue stays blue";
  // An sRGB blue is far outside what the inks reach; grey is inside.
  uint8_t colours[6] = {0, 0, 255, 128, 128, 128}, result[2] = {9, 9};
  // check_colors reads three bytes for each colour and writes one result byte. Both results start
  // at 9, so the 0 expected for grey shows that its byte was really written.
  ASSERT_TRUE(ctx->icm->check_colors(colours, result));
  EXPECT_GT(result[0], 0);
  EXPECT_EQ(result[1], 0);
}
