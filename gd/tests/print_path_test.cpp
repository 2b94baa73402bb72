// The print path end to end at the command library's boundary, read back
// through the decoder (print_fixture.h): feeds, dots, planes, peak data,
// raster command lengths, page-end flags and the failure paths.
#include "print_fixture.h"

#include <random>

namespace gdtest {
namespace {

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

// Dots of a decoded plane per head column, from the plane's start column.
std::vector<std::uint32_t> HeadColumns(const qr770decode::Plane &plane, int start) {
  std::vector<std::uint32_t> counts(GD_HEAD_WIDTH_DOTS);
  for (int y = 0; y < plane.height; ++y)
    for (int x = 0; x < plane.line_bytes * 8; ++x)
      if (plane.dot(x, y) && start + x < static_cast<int>(GD_HEAD_WIDTH_DOTS)) ++counts[start + x];
  return counts;
}

// Block of head column h with block width a: the first block has a - 1
// columns, every later one a.
int BlockOf(int h, int a, int blocks) { return std::min((h + 1) / a, blocks - 1); }

// A black rectangle: dots only inside it (raster lines are offset by the top
// feed), black mostly in K, and the peak dot data of the black slot equal to
// the busiest head column of each block seen in the decoded plane.
TEST_F(PrintPath, BlackRectangleLandsWhereDrawn) {
  struct Row {
    const char *name;
    int planes;
    DWORD block_skip;
    bool mono = false;
  } rows[] = {{"four planes", 4, 0}, {"four planes, blank blocks skipped", 4, 1}, {"one plane", 1, 0},
              {"one plane, blank blocks skipped", 1, 1}, {"1-bit surface", 1, 0, true}};
  const int x0 = 200, y0 = 300, x1 = 400, y1 = 500;
  for (const Row &row : rows) {
    SetDword(u"APGD_BBLOCKSKIPFLAG", row.block_skip);
    JOB_SETTINGS s = PrintSettings();
    s.color.nPlanes = row.planes;
    s.bMonochrome = row.mono;
    bool ok = false;
    auto job = Decode(Print(s, {rectangle(x0, y0, x1, y1, 0x000000)}, {}, &ok));
    ASSERT_TRUE(ok) << row.name;
    ASSERT_EQ(job.pages.size(), 1u) << row.name;
    const auto &page = job.pages[0];
    EXPECT_EQ(page.colour_order, row.planes == 1 ? "K" : "CMYK") << row.name;
    const int top = 11; // the top feed of a 2 mm margin at 600 dpi
    for (const auto &plane : page.planes) {
      const std::size_t inside = plane.dots(x0, y0 + top, x1, y1 + top);
      EXPECT_EQ(plane.dots(), inside) << row.name << ": plane " << plane.ink << " has dots outside the rectangle";
    }
    const auto *k = page.plane('K');
    ASSERT_NE(k, nullptr) << row.name;
    const std::size_t area = static_cast<std::size_t>(x1 - x0) * (y1 - y0);
    // The single-ink duty scale (165 of 255) leaves about a third of the
    // positions empty.
    EXPECT_GT(k->dots(x0, y0 + top, x1, y1 + top), area / 2) << row.name << ": black is inked in K";
    if (row.mono) {
      EXPECT_EQ(k->dots(), area) << row.name << ": every black pixel is a dot";
    }
    EXPECT_GT(k->dots(x0, y0 + top, x0 + 1, y1 + top), 0u) << row.name << ": first column";
    EXPECT_GT(k->dots(x1 - 1, y0 + top, x1, y1 + top), 0u) << row.name << ": last column";

    // Peak dots: 40 blocks of 64 head columns at 600 dpi; the planes start at
    // head column 35 (a 2 mm left margin less the head's lead).
    ASSERT_EQ(page.peak_blocks, 40) << row.name;
    for (int slot = 0; slot < 6; ++slot) {
      const char inks[] = "CMYKcm";
      const auto *plane = page.plane(inks[slot]);
      std::vector<std::uint32_t> want(40);
      if (plane) {
        auto columns = HeadColumns(*plane, 35);
        for (int h = 0; h < 2562; ++h) want[BlockOf(h, 64, 40)] = std::max(want[BlockOf(h, 64, 40)], columns[h]);
      }
      std::vector<std::uint32_t> got(page.peak.begin() + slot * 40, page.peak.begin() + (slot + 1) * 40);
      EXPECT_EQ(got, want) << row.name << ": peak dots of slot " << slot;
    }
    EXPECT_GT(page.peak[3 * 40 + BlockOf(35 + 300, 64, 40)], 100u) << row.name << ": black slot";
    // The rectangle covers three bands; only K has ink, so with block skip
    // each band's C, M and Y blocks go out as one skip of 3 before K.
    std::size_t rasters = 0;
    for (const auto &cmd : job.commands) rasters += cmd.letter == 'f';
    EXPECT_EQ(rasters, row.block_skip || row.planes == 1 ? 3u : 12u) << row.name;
    const std::vector<unsigned> skips = row.block_skip && row.planes == 4 ? std::vector<unsigned>{3, 3, 3} : std::vector<unsigned>{};
    EXPECT_EQ(Counts(job, 'E'), skips) << row.name;
  }
}

// Landscape: raster lines are the page's columns from the right edge
// leftwards, each running from the top row down; the last band is the
// leftmost strip, narrower than the others.
TEST_F(PrintPath, LandscapeBandsFromTheRightEdge) {
  struct Row {
    const char *name;
    bool mono;
  } rows[] = {{"colour", false}, {"1-bit surface", true}};
  for (const Row &row : rows) {
    JOB_SETTINGS s = PrintSettings();
    s.dm.dmOrientation = 2;
    s.bMonochrome = row.mono;
    s.color.nPlanes = 1;
    // Page 1322 x 2267 pixels; a rectangle near the left edge lies in the
    // last band (1322 = 11 x 114 + 68).
    const int x0 = 10, x1 = 40, y0 = 500, y1 = 700, extent = 1322, top = 11;
    bool ok = false;
    auto job = Decode(Print(s, {rectangle(x0, y0, x1, y1, 0x000000)}, {}, &ok));
    ASSERT_TRUE(ok) << row.name;
    ASSERT_EQ(job.pages.size(), 1u) << row.name;
    const auto *k = job.pages[0].plane('K');
    ASSERT_NE(k, nullptr) << row.name;
    // Page (x, y) prints at raster position y on line extent - 1 - x.
    const int rx0 = y0, rx1 = y1, ry0 = extent - x1 + top, ry1 = extent - x0 + top;
    EXPECT_GT(k->dots(), 0u) << row.name;
    EXPECT_EQ(k->dots(), k->dots(rx0, ry0, rx1, ry1)) << row.name << ": dots outside the turned rectangle";
    EXPECT_GT(k->dots(rx0, ry0, rx1, ry0 + 1), 0u) << row.name << ": the rectangle's right edge is the first line";
    EXPECT_GT(k->dots(rx0, ry1 - 1, rx1, ry1), 0u) << row.name << ": its left edge the last";
    if (row.mono) {
      EXPECT_EQ(k->dots(), std::size_t(x1 - x0) * (y1 - y0)) << row.name;
    }
  }
}

// With the page turned (bRotate180) the peak blocks under the printable area
// are reported in reverse: at 600 dpi with a 2 mm left margin and 96 mm
// printable, blocks 0..35 (the head under the label); kind 0 counts the
// side offset as well.
TEST_F(PrintPath, RotatedPagesReverseThePeakBlocks) {
  struct Row {
    const char *name;
    DWORD kind, offset;
    int first, last;
  } rows[] = {
      {"kind 1", 1, 50, 0, 35},
      {"kind 0 with a 5 mm offset", 0, 50, 2, 37},
  };
  for (const Row &row : rows) {
    std::vector<std::vector<std::uint32_t>> peaks;
    for (DWORD rotate : {0u, 1u}) {
      JOB_SETTINGS s = PrintSettings();
      s.PaperInfo.dwPaperKind = row.kind;
      s.PaperInfo.dwLeftOffset = row.offset;
      s.bRotate180 = rotate;
      bool ok = false;
      auto job = Decode(Print(s, {rectangle(100, 300, 700, 500, 0x000000)}, {}, &ok));
      ASSERT_TRUE(ok) << row.name;
      ASSERT_EQ(job.pages.size(), 1u) << row.name;
      EXPECT_EQ(job.pages[0].setup.flags & 2, static_cast<int>(2 * rotate)) << row.name << ": the page set-up's rotation flag";
      peaks.push_back(job.pages[0].peak);
    }
    ASSERT_EQ(peaks[0].size(), 240u) << row.name;
    ASSERT_EQ(peaks[1].size(), 240u) << row.name;
    for (int slot = 0; slot < 6; ++slot) {
      std::vector<std::uint32_t> want(peaks[0].begin() + 40 * slot, peaks[0].begin() + 40 * slot + 40);
      std::reverse(want.begin() + row.first, want.begin() + row.last + 1);
      std::vector<std::uint32_t> got(peaks[1].begin() + 40 * slot, peaks[1].begin() + 40 * slot + 40);
      EXPECT_EQ(got, want) << row.name << ": slot " << slot;
    }
    EXPECT_NE(peaks[0], peaks[1]) << row.name << ": the black blocks move";
  }
}

// Noise does not pack: a block of the whole page (about 380 000 bytes per
// plane) goes out as F, the 114-line blocks (32 832 bytes) as f. The dots do
// not depend on the banding.
TEST_F(PrintPath, LongBlocksGoOutAsF) {
  std::mt19937 random(7);
  std::vector<std::uint32_t> noise(2267 * 1322);
  for (auto &v : noise) v = random() & 0xFFFFFF;
  Draw draw = [&](int x, int y) { return noise[static_cast<std::size_t>(y) * 2267 + x]; };
  JOB_SETTINGS s = PrintSettings();
  std::vector<qr770decode::Job> jobs;
  struct Row {
    int band;
    char letter;
  } rows[] = {{114, 'f'}, {0, 'F'}};
  for (const Row &row : rows) {
    bool ok = false;
    Options o;
    o.band_height = row.band;
    jobs.push_back(Decode(Print(s, {draw}, o, &ok)));
    ASSERT_TRUE(ok) << "band " << row.band;
    std::string rasters;
    for (const auto &cmd : jobs.back().commands)
      if (cmd.letter == 'f' || cmd.letter == 'F') rasters += cmd.letter;
    EXPECT_EQ(rasters, std::string(row.band ? 4 * 12 : 4, row.letter)) << "band " << row.band;
  }
  ASSERT_EQ(jobs[0].pages.size(), 1u);
  ASSERT_EQ(jobs[1].pages.size(), 1u);
  for (const char ink : {'C', 'M', 'Y', 'K'}) {
    const auto *a = jobs[0].pages[0].plane(ink), *b = jobs[1].pages[0].plane(ink);
    ASSERT_TRUE(a && b) << ink;
    EXPECT_GT(a->dots(), 0u) << ink;
    EXPECT_TRUE(a->bits == b->bits) << ink << ": banded and whole-page dots differ";
  }
}

// The page end's value and flag bits over four pages, and the job end's.
TEST_F(PrintPath, PageEndFlagsOverPages) {
  struct Row {
    const char *name;
    DWORD action, flags, count_a, count_b;
    std::vector<int> values, bits; // per page
    int job_end_bits;
  } rows[] = {
      {"no page-end action", 0, 0x13, 5, 2, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
      {"0x10 with 0x100: every page", 1, 0x110, 0, 0, {0, 0, 0, 0}, {2, 2, 2, 2}, 0},
      {"0x10 alone, every third page", 1, 0x10, 0, 3, {0, 0, 0, 0}, {0, 0, 2, 0}, 0},
      {"0x10, 0x100 and 0x1000: value A or 1", 1, 0x1110, 0, 0, {1, 1, 1, 1}, {2, 2, 2, 2}, 0},
      {"0x20: value A, every B-th page", 1, 0x20, 5, 2, {5, 5, 5, 5}, {0, 2, 0, 2}, 0},
      {"0x1: the first page only", 1, 0x1, 0, 0, {0, 0, 0, 0}, {1, 0, 0, 0}, 0},
      {"0x2: every page and the job end", 1, 0x2, 0, 0, {0, 0, 0, 0}, {4, 4, 4, 4}, 4},
  };
  for (const Row &row : rows) {
    JOB_SETTINGS s = PrintSettings();
    s.PaperInfo.dwTopMargin = s.PaperInfo.dwBottomMargin = 10;
    s.bPageEndAction = row.action;
    s.dwPageEndFlags = row.flags;
    s.dwPageEndCountA = row.count_a;
    s.dwPageEndCountB = row.count_b;
    bool ok = false;
    auto job = Decode(Print(s, {white, white, white, white}, {}, &ok));
    ASSERT_TRUE(ok) << row.name;
    ASSERT_EQ(job.pages.size(), 4u) << row.name;
    std::vector<int> values, bits;
    for (const auto &page : job.pages) values.push_back(page.end_value), bits.push_back(page.end_flags);
    EXPECT_EQ(values, row.values) << row.name;
    EXPECT_EQ(bits, row.bits) << row.name;
    EXPECT_TRUE(job.job_ended) << row.name;
    EXPECT_EQ(job.job_end_flags, row.job_end_bits) << row.name;
    EXPECT_EQ(job.job_end_value, 0x0102) << row.name << ": low 16 bits of the job end parameter";
  }
}

// A page that cannot start (the colour library refuses the page's settings)
// fails code 2; the graphics driver cancels the job and nothing reaches the
// printer, although the job header was already written.
TEST_F(PrintPath, FailedPageStartCancelsTheJob) {
  JOB_SETTINGS s = PrintSettings();
  bool ok = true;
  Options o;
  o.before_page = [](APPDEV &pdev, int) { pdev.Settings.color.nHalftone = 9; };
  Bytes bytes = Print(s, {white}, o, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(bytes.empty()) << show(Bytes(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 16)));
  std::vector<Job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(jobs[0].status & JOB_STATUS_DELETED) << "status " << jobs[0].status;
}

// Without the duty parameters or the registration the job cannot start, and
// the job header that was written first never reaches the printer.
TEST_F(PrintPath, StartOfJobNeedsItsPrinterData) {
  for (const char16_t *name : {u"APGD_MCC4DUTYPARAM", u"APUI_REGPOSITION"}) {
    SetBinary(u"APGD_MCC4DUTYPARAM", Bytes(4, 0));
    SetBinary(u"APUI_REGPOSITION", Bytes(12, 0));
    ASSERT_EQ(DeletePrinterDataW(printer, name), ERROR_SUCCESS);
    bool ok = true;
    Print(PrintSettings(), {white}, {}, &ok);
    EXPECT_FALSE(ok) << narrow(name);
  }
}

// The head shading positions read at the start of job: each registration
// position plus 30, shifted by the left margin beyond the paper kind's base
// (rounded up to thousandths of an inch, in dots across); without head
// shading data bit 2 of dwReplace is dropped. A duty value longer than 4
// bytes is read whole (the colour library then sets the scales its own way).
TEST_F(PrintPath, StartOfJobAlignsHeadShading) {
  struct Row {
    const char *name;
    DWORD kind, left;
    short xres;
    Bytes positions; // first four bytes of APUI_REGPOSITION
    bool shading;
    std::vector<INT> want;
  } rows[] = {
      {"kind 1 at its base 27: no shift", 1, 27, 600, {10, 20, 30, 40}, true, {40, 50, 60, 70}},
      {"kind 0, 0.5 mm beyond 15 at 1200 dpi: 20 thou rounded up, 24 dots", 0, 20, 1200, {1, 2, 3, 4}, true,
       {55, 56, 57, 58}},
      {"kind 8 has no base: 4 mm is 158 thou, 94 dots at 600 dpi", 8, 40, 600, {0, 0, 0, 0}, true, {124, 124, 124, 124}},
      {"no head shading data", 0, 20, 1200, {1, 2, 3, 4}, false, {0, 0, 0, 0}},
  };
  for (const Row &row : rows) {
    SetBinary(u"APGD_MCC4DUTYPARAM", {1, 2, 3, 4, 5, 6, 7, 8});
    Bytes registration = row.positions;
    registration.resize(12, 0x77);
    SetBinary(u"APUI_REGPOSITION", registration);
    if (row.shading) SetBinary(u"APGD_HSDATA", Bytes(64, 0x11));
    else DeletePrinterDataW(printer, u"APGD_HSDATA");
    JOB_SETTINGS s = PrintSettings();
    s.dm.dmPrintQuality = row.xres;
    s.PaperInfo.dwPaperKind = row.kind;
    s.PaperInfo.dwLeftMargin = row.left;
    s.color.dwReplace = 4;
    auto pdev = SmallPdev(s);
    pdev->dwFlags = APPDEV_DOC_STARTED; // no job header: nothing to write
    COMMAND_CONTEXT *c = OpenCommandTransform(pdev.get(), printer);
    ASSERT_NE(c, nullptr) << row.name;
    ASSERT_EQ(ExecCommandTransform(c, 1, 0), 1u) << row.name;
    const MCC4_PARAM &p = c->Mcc4Param;
    EXPECT_EQ(std::vector<INT>(p.nHeadShadingPos, p.nHeadShadingPos + 4), row.want) << row.name;
    EXPECT_EQ(p.dwHeadShadingSize, row.shading ? 64u : 0u) << row.name;
    EXPECT_EQ(pdev->Settings.color.dwReplace & 4u, row.shading ? 4u : 0u) << row.name;
    EXPECT_EQ(ExecCommandTransform(c, 4, 0), 1u) << row.name;
    EXPECT_EQ(CloseCommandTransform(c), 1u) << row.name;
  }
}

// The first counted head column of the planes at the start of page: the left
// position in thousandths of an inch (offset and margin rounded up for kinds
// 0 and 16, offset and margin less 7747/254 for kind 8, the margin rounded up
// otherwise) in dots at the vertical resolution, less 20 thousandths, not
// below 0.
TEST_F(PrintPath, StartColumnsByPaperKind) {
  struct Row {
    const char *name;
    DWORD kind, offset, left;
    short yres;
    DWORD want;
  } rows[] = {
      {"kind 1: the margin alone", 1, 50, 20, 600, 35},
      {"kind 0: offset and margin", 0, 5, 20, 1200, 94},
      {"kind 16: offset and margin", 16, 10, 10, 600, 35},
      {"kind 8: offset and margin less 7747/254", 8, 40, 20, 600, 111},
      {"no margin: not below column 0", 1, 0, 0, 600, 0},
  };
  for (const Row &row : rows) {
    JOB_SETTINGS s = PrintSettings();
    s.dm.dmYResolution = row.yres;
    s.PaperInfo.dwPaperKind = row.kind;
    s.PaperInfo.dwLeftOffset = row.offset;
    s.PaperInfo.dwLeftMargin = row.left;
    auto pdev = SmallPdev(s);
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"start columns"), nullptr, const_cast<LPWSTR>(u"RAW")};
    ASSERT_NE(StartDocPrinterW(printer, 1, &doc), 0u);
    COMMAND_CONTEXT *c = OpenCommandTransform(pdev.get(), printer);
    ASSERT_NE(c, nullptr) << row.name;
    ASSERT_EQ(ExecCommandTransform(c, 1, 0), 1u) << row.name;
    pdev->dwFlags |= APPDEV_DOC_STARTED;
    ASSERT_EQ(ExecCommandTransform(c, 2, 0), 1u) << row.name;
    // The first words of RasterGeometry are the start columns of the six plane slots.
    for (DWORD slot = 0; slot < GD_PLANE_SLOTS; ++slot) EXPECT_EQ(c->RasterGeometry[slot], row.want) << row.name;
    EXPECT_EQ(ExecCommandTransform(c, 4, 0), 1u) << row.name;
    EXPECT_EQ(CloseCommandTransform(c), 1u) << row.name;
    EndDocPrinter(printer);
  }
}

// The fill step of the colour library's record at the start of job: media
// 1001 and 5 go as 1, a matching request leaves a matching choice alone, the
// replacement flag is dropped for settings that bypass the tables, the line
// width is the band's width across the page; the settings keep their own
// values. (A request that picks a matching is refused by the colour library's
// init under these settings, so it is not seen here.)
TEST_F(PrintPath, ColourRecordFill) {
  struct Row {
    const char *name;
    INT media, matching;
    DWORD request, replace;
    INT no_lut, filter;
    short orientation;
    INT want_media, want_matching;
    DWORD want_replace, want_width;
  } rows[] = {
      {"media 1001 as 1", 1001, 6, 0, 1, 0, 0, 1, 1, 6, 1, 1000},
      {"media 5 as 1", 5, 6, 0, 0, 0, 0, 1, 1, 6, 0, 1000},
      {"media 2 as it is", 2, 6, 0, 0, 0, 0, 1, 2, 6, 0, 1000},
      {"request 8 with matching 6 kept", 1, 6, 9, 0, 0, 0, 1, 1, 6, 0, 1000},
      {"no LUT drops replacement bit 0", 1, 6, 0, 3, 1, 0, 1, 1, 6, 2, 1000},
      {"a filter drops replacement bit 0", 1, 6, 0, 1, 0, 2, 1, 1, 6, 0, 1000},
      {"landscape: the band's height across", 1, 6, 0, 0, 0, 0, 2, 1, 6, 0, 100},
  };
  for (const Row &row : rows) {
    JOB_SETTINGS s = PrintSettings();
    s.dm.dmOrientation = row.orientation;
    s.color.nMedia = row.media;
    s.color.nMatching = row.matching;
    s.color.dwMatchingRequest = row.request;
    s.color.dwReplace = row.replace;
    s.color.bNoLut = row.no_lut;
    s.color.nFilter = row.filter;
    auto pdev = SmallPdev(s);
    pdev->dwFlags = APPDEV_DOC_STARTED; // no job header: nothing to write
    COMMAND_CONTEXT *c = OpenCommandTransform(pdev.get(), printer);
    ASSERT_NE(c, nullptr) << row.name;
    ASSERT_EQ(ExecCommandTransform(c, 1, 0), 1u) << row.name;
    const MCC4_PARAM &p = c->Mcc4Param;
    EXPECT_EQ(p.color.nMedia, row.want_media) << row.name;
    EXPECT_EQ(p.color.nMatching, row.want_matching) << row.name;
    EXPECT_EQ(p.color.dwReplace, row.want_replace) << row.name;
    EXPECT_EQ(p.dwWidth, row.want_width) << row.name;
    EXPECT_EQ(p.dwInFormat, 1u) << row.name;
    EXPECT_EQ(p.nLine, 0) << row.name;
    EXPECT_EQ(pdev->Settings.color.nMedia, row.media) << row.name << ": the settings keep their media";
    EXPECT_EQ(pdev->Settings.color.nMatching, row.matching) << row.name << ": the settings keep their matching";
    EXPECT_EQ(pdev->Settings.color.dwReplace, row.replace) << row.name << ": the settings keep their flags";
    EXPECT_EQ(ExecCommandTransform(c, 4, 0), 1u) << row.name;
    EXPECT_EQ(CloseCommandTransform(c), 1u) << row.name;
  }
}

} // namespace
} // namespace gdtest
