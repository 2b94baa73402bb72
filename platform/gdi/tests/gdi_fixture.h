// Test fixture of the drawing engine: a fresh spooler store with one printer
// whose port is a file, a device context on the fake graphics driver, and
// the page put back together from the bands the driver was sent.
#pragma once
#include "fake_driver.h"

#include "win/gdi.h"
#include "win/spool.h"
#include "win/text.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace gditest {

// A page as the printer would receive it: 0x00BBGGRR per pixel.
struct Page {
  LONG width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(LONG x, LONG y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

inline std::string hex(uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

inline unsigned luminance(uint32_t p) { return ((p & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + ((p >> 16) & 0xFF) * 114) / 1000; }

class GdiTest : public ::testing::Test {
protected:
  std::string root, port_file;
  const std::u16string queue = u"GdiTest";

  void SetUp() override {
    char tmpl[] = "/tmp/qr770-gdi-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    port_file = root + "/job.prn";
    setenv("QR770_ROOT", root.c_str(), 1);
    std::u16string port = win::widen(port_file), driver = u"QR770", dir = win::widen(root);
    QR770_PRINTER_SETUP setup{queue.c_str(), port.c_str(), driver.c_str(), dir.c_str(), nullptr, nullptr};
    ASSERT_TRUE(QrAddPrinter(&setup));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  HDC Open(const FakeConfig &config) {
    FakeDriverConfigure(&config);
    std::u16string driver = win::widen(FAKE_DRIVER_PATH);
    return CreateDCW(driver.c_str(), queue.c_str(), nullptr, nullptr);
  }

  // Prints one page drawn by draw(); fails the test on any error.
  Page PrintPage(const FakeConfig &config, const std::function<void(HDC)> &draw) {
    HDC dc = Open(config);
    EXPECT_NE(dc, nullptr);
    if (!dc) return {};
    DOCINFOW doc{sizeof(DOCINFOW), u"test page", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_GT(StartPage(dc), 0);
    draw(dc);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
    return config.keep_bands ? Compose(config) : Page{};
  }

  // The page from the sent bands (later bands overwrite earlier overlaps).
  static Page Compose(const FakeConfig &config) {
    Page page;
    page.width = config.page_width;
    page.height = config.page_height;
    page.px.assign(size_t(page.width) * size_t(page.height), 0xDEADBEEF);
    for (const FakeBand &b : FakeDriverLog()->bands)
      for (LONG y = 0; y < b.height; ++y)
        for (LONG x = 0; x < b.width; ++x) {
          LONG px = b.origin.x + x, py = b.origin.y + y;
          if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
          const uint8_t *row = b.bits.data() + size_t(y) * size_t(b.stride);
          uint32_t v;
          if (b.format == BMF_1BPP) {
            v = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFFFFFFu : 0;
          } else {
            v = uint32_t(row[x * 4]) | (uint32_t(row[x * 4 + 1]) << 8) | (uint32_t(row[x * 4 + 2]) << 16);
          }
          page.px[size_t(py) * size_t(page.width) + size_t(px)] = v;
        }
    return page;
  }

  std::string PortText() const {
    std::ifstream in(port_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

} // namespace gditest
