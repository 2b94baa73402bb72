// qr770 decode and qr770 form info run as a person runs them, on the form
// fuzzer's seeds (a one-page recorded form and damaged copies): the listing,
// the page PNG, and one clear line for a broken file.
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {


const std::string kSeeds = std::string(QR770_SOURCE_DIR) + "/gd/fuzz/corpus/";

TEST(CliDecode, ListingPagesAndBrokenFiles) {
  char tmpl[] = "/tmp/qr770-decode-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string out = tmpl;
  struct Row {
    std::string args;
    int rc;
    std::vector<std::string> present;
  } rows[] = {
      {"decode " + kSeeds + "one_page --out " + out,
       0,
       {"form file \"Seed\"", "0000004C  K  start of job", "u  block size: 16 bytes, K", "f  raster data, 16 bytes",
        "peak dots, 2 blocks", "s  job end: value 0", "form page id           0", "plane K                77 dots",
        "wrote " + out + "/one_page-page-1.png"}},
      {"decode " + kSeeds + "not_esc", 1, {"offset 0x4C: expected ESC, found 0x1C"}},
      {"decode " + kSeeds + "cut_in_record", 1, {"raster command without its dot-count record"}},
      {"decode " + out + "/none", 1, {"cannot read"}},
      {"decode", 1, {"usage: qr770 decode JOB [--out DIR]"}},
      {"form info " + kSeeds + "one_page", 0,
       {"form \"Seed\", 1 page(s)", "Page ID: 0000", "Paper type: Labels with black marks", "Resolution: 600 dpi"}},
      {"form info " + kSeeds + "zero_letter_end", 1, {"the form has no job end"}},
  };
  for (const Row &row : rows) {
    auto [rc, text] = clitest::RunCli(row.args);
    EXPECT_EQ(rc, row.rc) << row.args << "\n" << text;
    for (const std::string &s : row.present) EXPECT_NE(text.find(s), std::string::npos) << row.args << ": no '" << s << "' in\n" << text;
  }
  // The page is 64 x 18 pixels: a PNG signature and an IHDR of that size.
  std::ifstream png(out + "/one_page-page-1.png", std::ios::binary);
  std::vector<unsigned char> head(24);
  ASSERT_TRUE(png.read(reinterpret_cast<char *>(head.data()), 24));
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ((head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]), 64);
  EXPECT_EQ((head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]), 18);
  std::error_code ec;
  std::filesystem::remove_all(out, ec);
}

} // namespace
