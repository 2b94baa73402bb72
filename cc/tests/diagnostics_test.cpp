// Diagnostic output: the line logs written as bitmaps at close (numbered,
// never overwriting), and the dump of the current RGB line.
#include "cc_test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using cctest::default_param;

namespace {

// A path that cannot be opened gives an empty vector, because the iterator of a failed stream
// equals the end iterator at once. The check for a log that was not requested relies on this.
std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Reads four bytes, lowest first. The top byte is widened to unsigned before its shift, since a
// value of 128 or more moved up 24 bits would not fit an int.
uint32_t u32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class DiagnosticsTest : public ::testing::Test {
protected:
  // Each test starts with its own empty directory, so file numbers begin at 000, and the variable
  // is set before the test body makes a context.
  void SetUp() override {
    char dir[] = "/tmp/qr770cc-diag-XXXXXX";
    // mkdtemp replaces the X characters in place, so the array must be writable and dir_ is copied
    // from it only afterwards.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    setenv("QR770_CC_DIAG_DIR", dir, 1);
  }
  void TearDown() override {
    std::system(("rm -rf " + dir_).c_str());
    unsetenv("QR770_CC_DIAG_DIR");
  }
  std::string dir_;
};

} // namespace

TEST_F(DiagnosticsTest, LogsBecomeTopDownBitmapsAtClose) {
  // Both rounds share one directory, so the second close finds number 000 taken and has to use
  // 001.
  for (int round = 0; round < 2; ++round) {
    MCC4_PARAM p = default_param(3);
    p.dwDevFlag = MCC4_DEV_LOG_INPUT | MCC4_DEV_LOG_INK;
    MCC4_CONTEXT *ctx = MCC4Init(&p);
    ASSERT_NE(ctx, nullptr);
    for (int y = 0; y < 2; ++y) {
      p.nLine = y;
      std::vector<uint8_t> line = {10, 20, 30, 0, 255, 255, 255, 0, 0, 255, 255, 0}, out(12);
      ASSERT_EQ(MCC4Execution(ctx, line.data(), out.data()), 1);
    }
    p.nLine = 2; // as the caller leaves it after the last line
    ASSERT_EQ(MCC4Close(ctx), 1);
  }
  std::string name = dir_ + "/LogBmp/MccIniRGB00";
  auto a = read_file(name + "0.bmp"), b = read_file(name + "1.bmp");
  ASSERT_EQ(a.size(), 62u + 2 * 12) << "two rows of (3 x 3 + 3) & ~3 bytes";
  EXPECT_EQ(a, b) << "the second context numbers its file on";
  EXPECT_EQ(a[0], 'B');
  EXPECT_EQ(a[1], 'M');
  EXPECT_EQ(u32(a, 2), a.size());
  EXPECT_EQ(u32(a, 10), 62u);
  EXPECT_EQ(u32(a, 14), 40u);
  EXPECT_EQ(u32(a, 18), 3u);
  // A negative height means rows are stored top to bottom, which puts row 0 directly at offset 62.
  EXPECT_EQ(static_cast<int32_t>(u32(a, 22)), -2);
  EXPECT_EQ(a[28], 24);
  EXPECT_EQ(u32(a, 38), 2834u);
  EXPECT_EQ((std::vector<uint8_t>(a.begin() + 54, a.begin() + 62)), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 0, 0}));
  // Row 0, pixel 0 as blue, green, red.
  EXPECT_EQ((std::vector<uint8_t>(a.begin() + 62, a.begin() + 65)), (std::vector<uint8_t>{30, 20, 10}));
  // Pixels are three bytes in blue, green, red order: 62 + 3 is the blue of pixel 1, and 62 + 8 (2
  // x 3 + 2) is the red of pixel 2.
  auto ink = read_file(dir_ + "/LogBmp/MccRltCMYK000.bmp");
  ASSERT_GE(ink.size(), 62u + 8);
  EXPECT_EQ(ink[62 + 3], 255) << "white pixel: no ink";
  EXPECT_LT(ink[62 + 8], 255) << "cyan pixel: red channel reduced";
  EXPECT_TRUE(read_file(dir_ + "/LogBmp/MccLutRGB000.bmp").empty()) << "not asked for";
}

TEST_F(DiagnosticsTest, DumpKeepsTheLastLinesPlanes) {
  MCC4_PARAM p = default_param(2);
  p.dwDevFlag = MCC4_DEV_DUMP_RGB;
  cctest::Context ctx = cctest::make(p);
  cctest::run(ctx.get(), p, {1, 2, 3, 0, 4, 5, 6, 0});
  p.nLine = 1;
  cctest::run(ctx.get(), p, {7, 8, 9, 0, 10, 11, 12, 0});
  // 7 and 10 are the first bytes of the second line's two pixels; nothing of the first line
  // remains.
  EXPECT_EQ(read_file(dir_ + "/BMPOUT/RGBData_R.txt"), (std::vector<uint8_t>{7, 10}));
  EXPECT_EQ(read_file(dir_ + "/BMPOUT/RGBData_G.txt"), (std::vector<uint8_t>{8, 11}));
  EXPECT_EQ(read_file(dir_ + "/BMPOUT/RGBData_B.txt"), (std::vector<uint8_t>{9, 12}));
}
