// The print path end to end at the command library's boundary: a PDEV filled
// as the graphics driver fills it, pages drawn band by band into its surface,
// codes 1..4 run on it, the job taken from the spooler's FILE: port and read
// back with the command-stream decoder.
#include "decode.h"
#include "gd_fixture.h"

#include <functional>
#include <memory>
#include <random>

namespace gdtest {
namespace {

// A page as a function of page pixels: 0x00BBGGRR (red in the low byte).
using Draw = std::function<std::uint32_t(int x, int y)>;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

std::uint32_t white(int, int) { return kWhite; }

Draw rectangle(int x0, int y0, int x1, int y1, std::uint32_t colour) {
  return [=](int x, int y) { return x >= x0 && x < x1 && y >= y0 && y < y1 ? colour : kWhite; };
}

int dots_at(int resolution, DWORD tenths) { return resolution * static_cast<int>(tenths * 1000 / 254) / 1000; }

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

  struct Options {
    int band_height = 114; // 0: one band for the whole page
    // Runs between the start of job and the start of page n (0-based).
    std::function<void(APPDEV &, int)> before_page;
  };

  // Prints `pages` as the graphics driver would and returns the job's bytes
  // (empty when nothing was delivered). `ok` tells whether every code succeeded.
  Bytes Print(const JOB_SETTINGS &settings, const std::vector<Draw> &pages, const Options &o, bool *ok = nullptr) {
    auto pdev = std::make_unique<APPDEV>();
    std::memcpy(pdev->szTag, APPDEV_TAG, sizeof(APPDEV_TAG));
    pdev->Settings = settings;
    pdev->PaperInfo = settings.PaperInfo;
    pdev->hPrinter = printer;
    pdev->dwOrientation = static_cast<DWORD>(settings.dm.dmOrientation);
    const PAPER_INFO &paper = settings.PaperInfo;
    const int width = dots_at(settings.dm.dmPrintQuality, paper.dwPrintableWidth);
    const int height = dots_at(settings.dm.dmYResolution, paper.dwPrintableLength);
    const int band = o.band_height ? std::min(o.band_height, height) : height;
    pdev->nBandWidth = width;
    pdev->nBandHeight = band;
    pdev->nBandStride = width * 4;
    pdev->nPageExtent = height;
    pdev->dwBandCount = static_cast<DWORD>((height + band - 1) / band);
    std::vector<std::uint32_t> surface(static_cast<std::size_t>(width) * band);
    pdev->pvBits = surface.data();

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
        const int y0 = static_cast<int>(k - 1) * band;
        for (int y = 0; y < band; ++y)
          for (int x = 0; x < width; ++x)
            surface[static_cast<std::size_t>(y) * width + x] = y0 + y < height ? pages[n](x, y0 + y) : kWhite;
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

// A white page: after the page set-up only the first band's announcement, the
// top feed, the last band's announcement with the whole page as one feed, the
// bottom feed and the page end; the margin thresholds of 1.5 mm.
TEST_F(PrintPath, WhitePageSendsOnlyFeeds) {
  struct Row {
    DWORD top, bottom;
    std::string letters;
    std::vector<unsigned> feeds; // the e counts
  } rows[] = {
      // K b, p n, top feed (u e), first band's u, last band's u and the
      // page's feed, bottom feed (u e), m s, job end s.
      {20, 20, "Kbpnueuueuemss", {11, 1322, 11}},
      {15, 15, "Kbpnuuemss", {1322}},
      {16, 16, "Kbpnueuueuemss", {1, 1322, 2}},
      {16, 15, "Kbpnueuuemss", {1, 1322}},
      {15, 16, "Kbpnuueuemss", {1322, 2}},
  };
  for (const Row &row : rows) {
    JOB_SETTINGS s = PrintSettings();
    s.PaperInfo.dwTopMargin = row.top;
    s.PaperInfo.dwBottomMargin = row.bottom;
    bool ok = false;
    auto job = Decode(Print(s, {white}, {}, &ok));
    ASSERT_TRUE(ok) << "top " << row.top;
    EXPECT_EQ(Letters(job), row.letters) << "top " << row.top << " bottom " << row.bottom;
    EXPECT_EQ(Counts(job, 'e'), row.feeds) << "top " << row.top << " bottom " << row.bottom;
    ASSERT_EQ(job.pages.size(), 1u);
    for (const auto &plane : job.pages[0].planes) EXPECT_EQ(plane.dots(), 0u) << plane.ink;
  }
}

} // namespace
} // namespace gdtest
