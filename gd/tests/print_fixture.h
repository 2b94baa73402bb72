// Fixture of the print path tests: a PDEV filled as the graphics driver
// fills it, pages drawn band by band into its surface (32-bit or 1-bit,
// portrait or landscape), codes 1..4 run on it, and the job taken from the
// spooler's FILE: port and read back with the command-stream decoder.
#pragma once
#include "decode.h"
#include "gd_fixture.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace gdtest {

// A page as a function of page pixels: 0x00BBGGRR (red in the low byte).
using Draw = std::function<std::uint32_t(int x, int y)>;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;

inline std::uint32_t white(int, int) { return kWhite; }

inline Draw rectangle(int x0, int y0, int x1, int y1, std::uint32_t colour) {
  return [=](int x, int y) { return x >= x0 && x < x1 && y >= y0 && y < y1 ? colour : kWhite; };
}

inline int dots_at(int resolution, DWORD tenths) { return resolution * static_cast<int>(tenths * 1000 / 254) / 1000; }

class PrintPath : public GdTest {
protected:
  void SetUp() override {
    GdTest::SetUp();
    AddPrinter("FILE:");
    SetBinary(u"APGD_MCC4DUTYPARAM", Bytes(4, 0));
    SetBinary(u"APUI_REGPOSITION", Bytes(12, 0));
  }

  // Settings that the colour library takes: no matching, error diffusion.
  static JOB_SETTINGS PrintSettings() {
    JOB_SETTINGS s = MakeSettings();
    s.dm.dmOrientation = 1;
    s.color.nMatching = 6;
    s.color.nGamma = 2;
    s.color.nHalftone = 3;
    s.color.nTone = 255;
    return s;
  }

  // A PDEV for checks of the start of job and page alone: the settings, this
  // printer, a 1000 x 100 pixel band.
  std::unique_ptr<APPDEV> SmallPdev(const JOB_SETTINGS &settings) {
    auto pdev = std::make_unique<APPDEV>();
    std::memcpy(pdev->szTag, APPDEV_TAG, sizeof(APPDEV_TAG));
    pdev->Settings = settings;
    pdev->PaperInfo = settings.PaperInfo;
    pdev->hPrinter = printer;
    pdev->dwOrientation = static_cast<DWORD>(settings.dm.dmOrientation);
    pdev->nBandWidth = 1000, pdev->nBandHeight = 100, pdev->nBandStride = 4000;
    return pdev;
  }

  struct Options {
    int band_height = 114; // 0: one band for the whole page
    // Runs between the start of job and the start of page n (0-based).
    std::function<void(APPDEV &, int)> before_page;
  };

  // Prints `pages` as the graphics driver would and returns the job's bytes
  // (empty when nothing was delivered). `ok` tells whether every code succeeded.
  Bytes Print(const JOB_SETTINGS &settings, const std::vector<Draw> &pages, const Options &o, bool *ok = nullptr) {
    auto pdev = SmallPdev(settings); // its band is set below
    const PAPER_INFO &paper = settings.PaperInfo;
    // Page size in pixels as the graphics driver reports it; landscape
    // swaps the sides and bands become vertical strips.
    const bool landscape = settings.dm.dmOrientation == 2;
    const bool mono = settings.bMonochrome == 1;
    const int across = dots_at(settings.dm.dmPrintQuality, paper.dwPrintableWidth);
    const int along = dots_at(settings.dm.dmYResolution, paper.dwPrintableLength);
    const int width = landscape ? along : across, height = landscape ? across : along;
    const int extent = landscape ? width : height;
    const int band = o.band_height ? std::min(o.band_height, extent) : extent;
    pdev->nBandWidth = landscape ? band : width;
    pdev->nBandHeight = landscape ? height : band;
    const int stride = mono ? ((pdev->nBandWidth + 7) / 8 + 3) / 4 * 4 : pdev->nBandWidth * 4;
    pdev->nBandStride = stride;
    pdev->nPageExtent = extent;
    pdev->dwBandCount = static_cast<DWORD>((extent + band - 1) / band);
    std::vector<std::uint8_t> surface(static_cast<std::size_t>(stride) * pdev->nBandHeight);
    pdev->pvBits = surface.data();
    // Band k's surface pixel (sx, sy) is page pixel (x, y); outside the page white.
    auto fill_band = [&](const Draw &draw, DWORD k) {
      const int origin = !landscape ? static_cast<int>(k - 1) * band
                                    : (k < pdev->dwBandCount ? extent - static_cast<int>(k) * band : 0);
      std::fill(surface.begin(), surface.end(), 0xFF);
      for (int sy = 0; sy < pdev->nBandHeight; ++sy)
        for (int sx = 0; sx < pdev->nBandWidth; ++sx) {
          const int x = landscape ? origin + sx : sx, y = landscape ? sy : origin + sy;
          if (x >= width || y >= height) continue;
          const std::uint32_t v = draw(x, y);
          if (mono) {
            if ((v & 0xFFFFFF) != 0xFFFFFF) surface[sy * stride + sx / 8] &= static_cast<std::uint8_t>(~(0x80 >> (sx % 8)));
          } else {
            std::memcpy(&surface[static_cast<std::size_t>(sy) * stride + 4 * sx], &v, 4);
          }
        }
    };

    DOC_INFO_1W doc{const_cast<LPWSTR>(u"print path test"), nullptr, const_cast<LPWSTR>(u"RAW")};
    const DWORD job = StartDocPrinterW(printer, 1, &doc);
    EXPECT_NE(job, 0u);
    bool all = true;
    COMMAND_CONTEXT *c = OpenCommandTransform(pdev.get(), printer);
    EXPECT_NE(c, nullptr);
    if (!c) return {};
    pdev->pCommandContext = c;
    all = ExecCommandTransform(c, 1, 0) == 1;
    if (all) pdev->dwFlags |= APPDEV_DOC_STARTED;
    for (std::size_t n = 0; all && n < pages.size(); ++n) {
      if (o.before_page) o.before_page(*pdev, static_cast<int>(n));
      if (ExecCommandTransform(c, 2, 0) != 1) {
        // The graphics driver cancels a job whose page could not start.
        SetJobW(printer, job, 0, nullptr, JOB_CONTROL_CANCEL);
        all = false;
        break;
      }
      for (DWORD k = 1; all && k <= pdev->dwBandCount; ++k) {
        pdev->dwBandIndex = k;
        fill_band(pages[n], k);
        all = ExecCommandTransform(c, 3, 0) == 1;
      }
    }
    if (all) all = ExecCommandTransform(c, 4, 0) == 1;
    EXPECT_EQ(CloseCommandTransform(c), 1u);
    EndDocPrinter(printer);
    if (ok) *ok = all;
    std::vector<Job> jobs = Jobs();
    if (jobs.empty() || jobs.back().output.empty()) return {};
    return read_file(jobs.back().output);
  }

  static qr770decode::Job Decode(const Bytes &bytes) {
    std::string error;
    auto job = qr770decode::decode(bytes, &error);
    EXPECT_TRUE(job) << error;
    return job ? *job : qr770decode::Job{};
  }
  static std::string Letters(const qr770decode::Job &job) {
    std::string s;
    for (const auto &c : job.commands) s += c.letter;
    return s;
  }
  static std::vector<unsigned> Counts(const qr770decode::Job &job, char letter) {
    std::vector<unsigned> v;
    for (const auto &c : job.commands)
      if (c.letter == letter) v.push_back(static_cast<unsigned>(std::stoul(c.text.substr(c.text.find(": ") + 2))));
    return v;
  }
};

} // namespace gdtest
