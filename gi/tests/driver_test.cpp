// The graphics driver through the drawing engine: its exports and function
// table, the choice of job settings, the device description, banding, the
// pass-through escape, a reset in the middle of a document, and the band
// brush origin rule.
#include "gi_fixture.h"

#include "gi_device.h"

#include <cstring>
#include <map>
#include <vector>

using gitest::GiTest;

namespace {

// Goes through the built DLL's export table instead of linked code. A library that does not load
// and a name that is not exported both give null, which the callers assert against.
template <class F>
F Export(const char *name) {
  HMODULE gi = LoadLibraryW(u"QR770GI.dll");
  return gi ? reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(gi, name))) : nullptr;
}

TEST(DriverExports, QueryDriverInfo) {
  auto query = Export<PFN_DrvQueryDriverInfo>("DrvQueryDriverInfo");
  ASSERT_NE(query, nullptr);
  // The value 0xAAAAAAAA marks a word the driver must leave untouched. With 3 bytes the needed
  // size is still reported although the call fails; an unknown mode is refused before anything is
  // written.
  struct Row {
    DWORD mode, size;
    BOOL result;
    DWORD needed, error, value;
  } rows[] = {
      {DRVQUERY_USERMODE, 4, TRUE, 4, 0, 1},
      {DRVQUERY_USERMODE, 8, TRUE, 4, 0, 1},
      {DRVQUERY_USERMODE, 3, FALSE, 4, ERROR_INSUFFICIENT_BUFFER, 0xAAAAAAAA},
      {2, 4, FALSE, 0xAAAAAAAA, ERROR_INVALID_PARAMETER, 0xAAAAAAAA},
  };
  for (const Row &r : rows) {
    DWORD buffer[2] = {0xAAAAAAAA, 0xAAAAAAAA}, needed = 0xAAAAAAAA;
    // Clears the error left by the previous row, so that it cannot satisfy the check below.
    SetLastError(0);
    BOOL result = query(r.mode, buffer, r.size, &needed);
    EXPECT_EQ(result, r.result) << "mode " << r.mode << " size " << r.size;
    EXPECT_EQ(needed, r.needed) << "mode " << r.mode << " size " << r.size;
    EXPECT_EQ(buffer[0], r.value) << "mode " << r.mode << " size " << r.size;
    if (!r.result) {
      EXPECT_EQ(GetLastError(), r.error) << "mode " << r.mode << " size " << r.size;
    }
  }
}

TEST(DriverExports, EnableDriverAndTheTableOrder) {
  auto enable = Export<PFN_DrvEnableDriver>("DrvEnableDriver");
  ASSERT_NE(enable, nullptr);
  // The first two rows fall just short of a limit: an engine version below the NT4 one, and 11
  // bytes where 12 are the minimum. 16 bytes hold the whole 64-bit record, including the table
  // pointer that the loop below reads.
  struct Row {
    ULONG version, size;
    BOOL result;
  } rows[] = {{0x1FFFF, 16, FALSE}, {DDI_DRIVER_VERSION_NT4, 11, FALSE}, {DDI_DRIVER_VERSION_NT4, 16, TRUE},
              {ENGINE_VERSION, 16, TRUE}};
  for (const Row &r : rows) {
    DRVENABLEDATA ded{};
    EXPECT_EQ(enable(r.version, r.size, &ded), r.result) << "engine " << std::hex << r.version << " size " << r.size;
    if (!r.result) continue;
    EXPECT_EQ(ded.iDriverVersion, DDI_DRIVER_VERSION_NT4);
    // The order is written out again here instead of being taken from the driver, so moving a
    // table entry fails the test.
    const ULONG order[] = {INDEX_DrvEnablePDEV,      INDEX_DrvCompletePDEV,   INDEX_DrvDisablePDEV,
                           INDEX_DrvEnableSurface,   INDEX_DrvDisableSurface, INDEX_DrvStartDoc,
                           INDEX_DrvEndDoc,          INDEX_DrvStartPage,      INDEX_DrvSendPage,
                           INDEX_DrvCopyBits,        INDEX_DrvLineTo,         INDEX_DrvStrokePath,
                           INDEX_DrvTextOut,         INDEX_DrvResetPDEV,      INDEX_DrvBitBlt,
                           INDEX_DrvStretchBlt,      INDEX_DrvStretchBltROP,  INDEX_DrvDitherColor,
                           INDEX_DrvRealizeBrush,    INDEX_DrvFillPath,       INDEX_DrvStrokeAndFillPath,
                           INDEX_DrvEscape,          INDEX_DrvDrawEscape,     INDEX_DrvDisableDriver,
                           INDEX_DrvStartBanding,    INDEX_DrvNextBand};
    // This has to stop the test on a mismatch, because the loop uses the driver's count to index
    // the local array.
    ASSERT_EQ(ded.c, sizeof order / sizeof order[0]);
    for (ULONG i = 0; i < ded.c; ++i) {
      EXPECT_EQ(ded.pdrvfn[i].iFunc, order[i]) << "entry " << i;
      EXPECT_NE(ded.pdrvfn[i].pfn, nullptr) << "entry " << i;
    }
    // Entries 17 and 22, counted from 0, are the colour dither and the draw escape. Both ignore
    // their arguments, so they can be called with nulls and no PDEV.
    auto dither = reinterpret_cast<PFN_DrvDitherColor>(ded.pdrvfn[17].pfn);
    EXPECT_EQ(dither(nullptr, 0, 0x123456, nullptr), DCR_HALFTONE);
    auto draw_escape = reinterpret_cast<PFN_DrvDrawEscape>(ded.pdrvfn[22].pfn);
    EXPECT_EQ(draw_escape(nullptr, 0, nullptr, nullptr, 0, nullptr), ULONG(-1));
  }
}

// Which record the PDEV renders with: the application's, else the user's,
// else the printer's, each only when it validates, else the defaults. The
// records differ in dmCopies.
enum class Record { None, Valid, Foreign, NoPaperSize, UnknownPaper };
// The application's record carries 2 copies, the user's 3 and the printer's 4, so the number of
// copies found in the PDEV tells which record was chosen.
struct ChoiceRow {
  const char *name;
  Record application, user, printer;
  SHORT copies; // 0: the defaults' value
};

class SettingsChoice : public GiTest, public ::testing::WithParamInterface<ChoiceRow> {};

TEST_P(SettingsChoice, PicksTheFirstRecordThatValidates) {
  const ChoiceRow &row = GetParam();
  // Builds a record from the defaults and spoils one field at most, so that a rejected record has
  // a single reason: no driver data, no paper size flag, or a paper number that is not known.
  auto make = [&](Record kind, SHORT copies) {
    JOB_SETTINGS s = Defaults();
    s.dm.dmCopies = copies;
    if (kind == Record::Foreign) s.dm.dmDriverExtra = 0;
    if (kind == Record::NoPaperSize) s.dm.dmFields &= ~DM_PAPERSIZE;
    if (kind == Record::UnknownPaper) s.dm.dmPaperSize = 999;
    return s;
  };
  if (row.user != Record::None) StoreUserRecord(make(row.user, 3));
  if (row.printer != Record::None) StorePrinterRecord(make(row.printer, 4));
  // Built for each row, but a row without an application record passes null to Open instead.
  JOB_SETTINGS app = make(row.application, 2);
  HDC dc = Open(row.application == Record::None ? nullptr : &app);
  ASSERT_NE(dc, nullptr) << row.name;
  ASSERT_NE(LastPdev(), nullptr);
  const APPDEV &p = *LastPdev();
  EXPECT_EQ(p.Settings.dm.dmCopies, row.copies ? row.copies : Defaults().dm.dmCopies) << row.name;
  // Whichever source was chosen, the PDEV must end up with a record that the driver recognises as
  // its own.
  EXPECT_TRUE(jobsettings::IsDriverRecord(&p.Settings.dm)) << row.name;
  EXPECT_EQ(0, std::memcmp(&p.PaperInfo, &p.Settings.PaperInfo, sizeof p.PaperInfo)) << row.name;
  // 14 bytes are the six UTF-16 characters of the tag and its terminating null.
  EXPECT_EQ(0, std::memcmp(p.szTag, u"APPDEV", 14)) << row.name;
  DeleteDC(dc);
}

// The rows go down the chain of sources, spoiling or leaving out the earlier ones. Tests are named
// by row number because the descriptions contain spaces and punctuation, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsChoice,
    ::testing::Values(ChoiceRow{"application", Record::Valid, Record::Valid, Record::Valid, 2},
                      ChoiceRow{"foreign application record: per user", Record::Foreign, Record::Valid, Record::Valid, 3},
                      ChoiceRow{"no application record: per user", Record::None, Record::Valid, Record::None, 3},
                      ChoiceRow{"no paper size, bad per-user record: printer", Record::NoPaperSize,
                                Record::UnknownPaper, Record::Valid, 4},
                      ChoiceRow{"nothing usable: defaults", Record::Foreign, Record::UnknownPaper, Record::None, 0}),
    [](const auto &info) { return "row" + std::to_string(info.index); });

// The application's record goes in with a symbolic quality and an unused scale, and must come out
// with real numbers that the device description then agrees with.
TEST_F(GiTest, TheRenderingCopyIsNormalised) {
  JOB_SETTINGS s = Defaults();
  s.dm.dmPrintQuality = DMRES_MEDIUM; // the second resolution of the list
  s.dm.dmScale = 50;                  // ignored without bScaling
  s.bScaling = 0;
  HDC dc = Open(&s);
  ASSERT_NE(dc, nullptr);
  const APPDEV &p = *LastPdev();
  EXPECT_EQ(p.Settings.dm.dmScale, 100);
  // The symbolic quality is replaced by dots per inch, the same in both directions.
  EXPECT_EQ(p.Settings.dm.dmPrintQuality, 1200);
  EXPECT_EQ(p.Settings.dm.dmYResolution, 1200);
  // The device description is computed from the normalised copy, so GDI sees the resolved 1200 and
  // not the symbolic value.
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 1200);
  DeleteDC(dc);
}

// The device description against the portrait one of the same paper.
TEST_F(GiTest, DeviceDescription) {
  JOB_SETTINGS base = Defaults();
  // A fixed resolution lets the rows below name exact figures, such as 300 for half scale.
  base.dm.dmPrintQuality = base.dm.dmYResolution = 600;
  HDC dc = Open(&base);
  ASSERT_NE(dc, nullptr);
  const int indices[] = {HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY, PHYSICALWIDTH, PHYSICALHEIGHT, HORZSIZE, VERTSIZE,
                         BITSPIXEL, NUMCOLORS, PHYSICALOFFSETX, PHYSICALOFFSETY};
  std::map<int, int> portrait;
  for (int i : indices) portrait[i] = GetDeviceCaps(dc, i);
  DeleteDC(dc);
  EXPECT_EQ(portrait[BITSPIXEL], 24);
  EXPECT_EQ(portrait[NUMCOLORS], 8);
  EXPECT_EQ(portrait[LOGPIXELSX], 600);
  EXPECT_GT(portrait[HORZRES], 0);
  // The printable area and its offset must fit on the sheet; the comparison allows for a margin on
  // the far side.
  EXPECT_LE(portrait[HORZRES] + portrait[PHYSICALOFFSETX], portrait[PHYSICALWIDTH]);
  EXPECT_LE(portrait[VERTRES] + portrait[PHYSICALOFFSETY], portrait[PHYSICALHEIGHT]);

  // Each row changes a copy of the portrait settings and lists only the figures that matter for
  // that change.
  struct Row {
    const char *name;
    void (*change)(JOB_SETTINGS &);
    std::map<int, int> expected; // index -> value, in terms of the portrait figures below
  };
  auto P = [&](int i) { return portrait[i]; };
  // Turning the page swaps widths and heights, and the portrait bottom margin becomes the left
  // offset: a sheet 7000 high with offset 100 and 6750 printable lines gives 150. Half scale
  // halves the pixels and the logical resolution, but the sheet keeps its physical width.
  const Row rows[] = {
      {"landscape", [](JOB_SETTINGS &s) { s.dm.dmOrientation = DMORIENT_LANDSCAPE; },
       {{HORZRES, P(VERTRES)}, {VERTRES, P(HORZRES)}, {PHYSICALWIDTH, P(PHYSICALHEIGHT)},
        {PHYSICALHEIGHT, P(PHYSICALWIDTH)}, {HORZSIZE, P(VERTSIZE)}, {VERTSIZE, P(HORZSIZE)},
        {PHYSICALOFFSETY, P(PHYSICALOFFSETX)},
        {PHYSICALOFFSETX, P(PHYSICALHEIGHT) - P(PHYSICALOFFSETY) - P(VERTRES)}}},
      {"scale 50", [](JOB_SETTINGS &s) { s.bScaling = 1, s.dm.dmScale = 50; },
       {{HORZRES, P(HORZRES) / 2}, {VERTRES, P(VERTRES) / 2}, {LOGPIXELSX, 300}, {LOGPIXELSY, 300},
        {PHYSICALWIDTH, P(PHYSICALWIDTH)}}},
      {"monochrome", [](JOB_SETTINGS &s) { s.bMonochrome = 1; },
       {{BITSPIXEL, 1}, {NUMCOLORS, 2}, {HORZRES, P(HORZRES)}}},
  };
  for (const Row &r : rows) {
    // Starts again from the portrait settings, so the changes of one row do not reach the next.
    JOB_SETTINGS s = base;
    r.change(s);
    HDC rdc = Open(&s);
    ASSERT_NE(rdc, nullptr) << r.name;
    for (auto [index, value] : r.expected)
      EXPECT_EQ(GetDeviceCaps(rdc, index), value) << r.name << ": GetDeviceCaps(" << index << ")";
    DeleteDC(rdc);
  }
}

// Banding: the band origins the driver answers while a page is printed,
// and the page the bands cover together.
struct BandRow {
  const char *name;
  bool landscape;
  // A flag of 1 turns banding off, and the height is then ignored; any other value uses the
  // height, or 114 lines when the data is missing.
  DWORD bandingFlag, bandHeight; // bandHeight 0: printer data missing
  DWORD lines;                   // band lines expected (0: the whole page)
};

class Banding : public GiTest, public ::testing::WithParamInterface<BandRow> {};

// Prints one page and checks the band origins the driver answered: the right number, in the right
// order, and with every page line in exactly one band.
TEST_P(Banding, BandsCoverThePageOnce) {
  const BandRow &row = GetParam();
  // Removes a height that may still be stored, so that a row without one really tests the default.
  DeletePrinterDataW(printer, u"APGD_DWBANDHEIGHT");
  if (row.bandHeight) SetDword(u"APGD_DWBANDHEIGHT", row.bandHeight);
  SetDword(u"APGI_DWBANDINGFLAG", row.bandingFlag);
  JOB_SETTINGS s = Defaults();
  s.dm.dmPrintQuality = s.dm.dmYResolution = 600;
  if (row.landscape) s.dm.dmOrientation = DMORIENT_LANDSCAPE;
  // The printer data must be stored by now, because the driver reads it when it creates the
  // surface and not again for each page.
  HDC dc = Open(&s);
  ASSERT_NE(dc, nullptr) << row.name;
  const APPDEV &p = *LastPdev();
  const LONG extent = row.landscape ? GetDeviceCaps(dc, HORZRES) : GetDeviceCaps(dc, VERTRES);
  const LONG lines = row.lines ? LONG(row.lines) : extent;
  // Rounds up, so a partly filled band counts: 1000 lines in bands of 114 give 1113 / 114 = 9
  // bands, the last with 88 lines of its own.
  const DWORD count = DWORD((extent + lines - 1) / lines);
  EXPECT_EQ(p.nPageExtent, extent) << row.name;
  EXPECT_EQ(p.dwBandCount, count) << row.name;
  EXPECT_EQ(row.landscape ? p.nBandWidth : p.nBandHeight, lines) << row.name;
  // Colour bands have 32 bits per pixel, so a row is four bytes per pixel and needs no padding.
  EXPECT_EQ(p.nBandStride, p.nBandWidth * 4) << row.name;

  ASSERT_TRUE(PrintPage(dc, RECT{10, 10, 60, 60})) << row.name;
  DeleteDC(dc);
  EXPECT_GT(PortBytes(), 0u) << row.name;

  // StartBanding, a NextBand per band, and the end (-1, -1).
  const auto &origins = RecordingDriverLog()->origins;
  // The start of banding answers one origin, each of the count calls that send a band answers
  // another, and the final call answers the end mark. The loop below reads the first count
  // origins, which are the ones the bands were drawn at.
  ASSERT_EQ(origins.size(), size_t(count) + 2) << row.name;
  EXPECT_EQ(origins.back().x, -1) << row.name;
  EXPECT_EQ(origins.back().y, -1) << row.name;
  // Bands 0..count-1 cover [0, extent) once, in order from the top (portrait)
  // or from the right edge (landscape). Each band's new lines are its first
  // ones: all of it, and for the last band what the others left.
  std::vector<int> covered(size_t(extent), 0);
  for (DWORD k = 0; k < count; ++k) {
    LONG start = row.landscape ? origins[k].x : origins[k].y;
    EXPECT_EQ(row.landscape ? origins[k].y : origins[k].x, 0) << row.name << " band " << k;
    // In landscape the start is held at 0 for the last band. An extent of 1000 with 300 lines
    // gives starts of 700, 400, 100 and 0.
    LONG expected = row.landscape ? std::max<LONG>(0, extent - LONG(k + 1) * lines) : LONG(k) * lines;
    EXPECT_EQ(start, expected) << row.name << " band " << k;
    // The last band adds only what is left: in the same example 1000 - 900 = 100 lines, columns 0
    // to 99, though the surface is still 300 wide and overlaps the band before it.
    LONG valid = k + 1 == count ? extent - LONG(count - 1) * lines : lines;
    for (LONG i = start; i < start + valid; ++i) ++covered[size_t(i)];
  }
  // A count of 0 is a gap and 2 or more an overlap. The loop stops at the first bad line, so a
  // wrong layout gives one message instead of thousands.
  for (LONG i = 0; i < extent; ++i)
    if (covered[size_t(i)] != 1) {
      ADD_FAILURE() << row.name << ": page line " << i << " is in " << covered[size_t(i)] << " bands";
      break;
    }
}

// The fifth row stores a height of 300 with banding off, to show that the flag wins over the
// height.
INSTANTIATE_TEST_SUITE_P(Rows, Banding,
                         ::testing::Values(BandRow{"portrait, default height", false, 0, 0, 114},
                                           BandRow{"portrait, 500 lines", false, 0, 500, 500},
                                           BandRow{"landscape, default height", true, 0, 0, 114},
                                           BandRow{"landscape, 700 lines", true, 0, 700, 700},
                                           BandRow{"portrait, banding off", false, 1, 300, 0},
                                           BandRow{"landscape, banding off", true, 1, 0, 0}),
                         [](const auto &info) { return "row" + std::to_string(info.index); });

// The pass-through escape keeps the last good one; QUERYESCSUPPORT admits 1, 8 and 17.
TEST_F(GiTest, Escapes) {
  HDC dc = Open(nullptr);
  ASSERT_NE(dc, nullptr);
  // Refers to the live PDEV, so the kept bytes can be looked at after each escape until the DC is
  // deleted.
  const APPDEV &p = *LastPdev();
  // Lays out the input as the driver reads it: 32-bit words in memory order, then the raw bytes. A
  // pass-through has three words, of which the second is the kind and the third the length.
  auto words = [](std::vector<ULONG> w, const std::string &bytes = "") {
    std::string s(reinterpret_cast<const char *>(w.data()), w.size() * 4);
    return s + bytes;
  };
  // The rows depend on their order, since the kept bytes carry over: each refused pass-through
  // must leave the last good one in place. The input of 1029 bytes is complete, so only the
  // maximum refuses it, while the one that claims 10 bytes and brings 2 fails on the input size.
  struct Row {
    const char *name;
    int escape;
    std::string input;
    int result;
    std::string kept; // the PDEV's pass-through bytes afterwards
  } rows[] = {
      {"query 1", QUERYESCSUPPORT, words({1}), 1, ""},
      {"query 8", QUERYESCSUPPORT, words({8}), 1, ""},
      {"query 17", QUERYESCSUPPORT, words({17}), 1, ""},
      {"query 19", QUERYESCSUPPORT, words({19}), 0, ""},
      {"query, short input", QUERYESCSUPPORT, std::string("\x01\x00", 2), 0, ""},
      {"pass-through", PASSTHROUGH, words({0, 1, 3}, "abc"), 1, "abc"},
      {"pass-through of kind 2", PASSTHROUGH, words({0, 2, 2}, "xy"), 0, "abc"},
      {"pass-through of no bytes", PASSTHROUGH, words({0, 1, 0}), 0, "abc"},
      {"pass-through over 1028 bytes", PASSTHROUGH, words({0, 1, 1029}, std::string(1029, 'z')), 0, "abc"},
      {"pass-through longer than its input", PASSTHROUGH, words({0, 1, 10}, "xy"), 0, "abc"},
      {"pass-through replaced", PASSTHROUGH, words({0, 1, 1028}, std::string(1028, 'q')), 1, std::string(1028, 'q')},
      {"other escape", 7, words({0}), 0, std::string(1028, 'q')},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(ExtEscape(dc, r.escape, int(r.input.size()), r.input.data(), 0, nullptr), r.result) << r.name;
    // Compares what the PDEV holds and not just the result, so an escape that fails but still
    // replaces the bytes is caught.
    std::string kept(reinterpret_cast<const char *>(p.pPassThrough), p.pPassThrough ? p.dwPassThroughLength : 0);
    EXPECT_EQ(kept, r.kept) << r.name;
  }
  DeleteDC(dc);
}

// New settings between two pages: the new PDEV takes over the open document
// (its context, flags and job) and the document finishes on it.
TEST_F(GiTest, ResetMovesTheOpenDocument) {
  JOB_SETTINGS s = Defaults();
  HDC dc = Open(&s);
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"reset", nullptr, nullptr, 0};
  int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  const APPDEV &before = *LastPdev();
  // The context and the flags are copied out now, because the reset clears the context in the old
  // PDEV and then releases that PDEV; the reference must not be used afterwards.
  void *context = before.pCommandContext;
  DWORD flags = before.dwFlags;
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(flags & (APPDEV_DOC_STARTED | APPDEV_PAGE_STARTED), APPDEV_DOC_STARTED | APPDEV_PAGE_STARTED);

  s.dm.dmCopies = 3;
  ASSERT_EQ(ResetDCW(dc, &s.dm), dc);
  // Two recorded PDEVs show that the reset made a new one, so the checks below do not look at the
  // old one again.
  ASSERT_EQ(RecordingDriverLog()->pdevs.size(), 2u);
  const APPDEV &after = *LastPdev();
  // The same pointer means that the context was moved and not closed and opened again, which would
  // have started a second job.
  EXPECT_EQ(after.pCommandContext, context);
  EXPECT_EQ(after.dwFlags, flags);
  EXPECT_EQ(after.dwJobId, DWORD(job));
  // The settings are the one thing here that must come from the new record and not from the old
  // PDEV.
  EXPECT_EQ(after.Settings.dm.dmCopies, 3);

  // The second page is drawn, sent and ended through the new PDEV, which works only if the context
  // was pointed at it and at its settings.
  ASSERT_GT(StartPage(dc), 0);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  RECT r{0, 0, 40, 40};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  // Read before the DC is deleted, while the PDEV still exists. The driver clears the context and
  // sets the end flag only after the context has closed.
  EXPECT_EQ(after.pCommandContext, nullptr);
  EXPECT_TRUE(after.dwFlags & APPDEV_DOC_ENDED);
  DeleteDC(dc);
  EXPECT_GT(PortBytes(), 0u);
}

// A page whose start fails (here: the job was cancelled, so the page set-up
// cannot be written) closes the document's context; the end of the document
// then fails at once and nothing reaches the port.
TEST_F(GiTest, AFailedStartOfPageEndsTheDocument) {
  HDC dc = Open(nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"cancelled", nullptr, nullptr, 0};
  int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  const APPDEV &p = *LastPdev();
  ASSERT_NE(p.pCommandContext, nullptr);
  // The job is cancelled after the document has started, so the context is already open and the
  // next thing to fail is the start of the page.
  ASSERT_TRUE(SetJobW(printer, DWORD(job), 0, nullptr, JOB_CONTROL_CANCEL));
  ASSERT_GT(StartPage(dc), 0); // recorded; the driver sees the page at its end
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  // The driver closes the context on this failure and returns before it sets the page flag.
  EXPECT_EQ(p.pCommandContext, nullptr);
  EXPECT_FALSE(p.dwFlags & APPDEV_PAGE_STARTED);
  // With no context left, the driver's end of document returns FALSE without trying to write the
  // end of the job.
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  DeleteDC(dc);
  EXPECT_EQ(PortBytes(), 0u);
}

// The brush origin of a hooked blit in band k: patterns re-aligned per band.
TEST(BrushOrigin, PerBand) {
  // The expected values are written as formulas from the row's own numbers. They come to 0, -2,
  // -6, -2, -2, 0 and -10; for the last, 840 % 16 is 8, and (8 - 16 + 1000 - 1050) % 16 is -10.
  struct Row {
    const char *name;
    bool landscape, flip;
    DWORD index, count;
    LONG band, extent, pattern; // band lines, page extent, pattern period
    LONG expected;
  } rows[] = {
      {"first band", false, false, 0, 9, 114, 1000, 8, 0},
      {"portrait band 1", false, false, 1, 9, 114, 1000, 8, -(114 % 8)},
      {"portrait band 3", false, false, 3, 9, 114, 1000, 8, -(342 % 8)},
      {"portrait flipped", false, true, 3, 9, 114, 1000, 8, (342 % 8) - 8},
      {"portrait flipped, last band", false, true, 8, 9, 114, 1000, 8, ((912 % 8) - 8 + 1000 - 9 * 114) % 8},
      {"landscape band 2", true, false, 2, 5, 200, 1000, 16, -(400 % 16)},
      {"landscape flipped, last band", true, true, 4, 5, 210, 1000, 16, ((840 % 16) - 16 + 1000 - 5 * 210) % 16},
  };
  for (const Row &r : rows) {
    // The function reads only these few fields, so a zeroed record is enough and no printer or DC
    // is needed.
    APPDEV p{};
    p.dwOrientation = r.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    p.bFlipBrush = r.flip;
    p.dwBandIndex = r.index;
    p.dwBandCount = r.count;
    (r.landscape ? p.nBandWidth : p.nBandHeight) = r.band;
    p.nPageExtent = r.extent;
    POINTL o = gi::band_brush_origin(p, r.pattern, r.pattern);
    EXPECT_EQ(r.landscape ? o.x : o.y, r.expected) << r.name;
    // The shift runs along the band direction only; the other coordinate must stay 0.
    EXPECT_EQ(r.landscape ? o.y : o.x, 0) << r.name;
  }
}

} // namespace

#if __has_include("decode.h")
#include "decode.h"

#include <fstream>
#include <iterator>

namespace {

// Through the command library and back through the decoder: two black bars
// at the two ends of the page's band direction come out as two runs of
// raster lines, each as long as its bar, the page's length apart. In
// landscape the first lines printed are the page's right edge.
struct EndToEndRow {
  const char *name;
  bool landscape;
  DWORD bandingFlag;
};

class EndToEnd : public GiTest, public ::testing::WithParamInterface<EndToEndRow> {};

TEST_P(EndToEnd, BarsAtBothEndsOfThePage) {
  const EndToEndRow &row = GetParam();
  // Stored before the DC is opened, since the surface is laid out at that time.
  SetDword(u"APGI_DWBANDINGFLAG", row.bandingFlag);
  JOB_SETTINGS s = Defaults();
  s.dm.dmPrintQuality = s.dm.dmYResolution = 600;
  if (row.landscape) s.dm.dmOrientation = DMORIENT_LANDSCAPE;
  HDC dc = Open(&s);
  ASSERT_NE(dc, nullptr);
  const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
  const LONG extent = row.landscape ? w : h;
  // The bar at the start of the page's lines (top, or right edge in
  // landscape) is 40 lines, the one at the end 25 lines.
  const LONG first = 40, last = 25;
  DOCINFOW doc{sizeof(DOCINFOW), u"ends", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  // The start bar is at the right edge in landscape and at the top in portrait. The bars differ in
  // length, 40 and 25 lines, so a page printed in the wrong direction shows up as 25 before 40.
  RECT a = row.landscape ? RECT{w - first, 100, w, 300} : RECT{100, 0, 300, first};
  RECT b = row.landscape ? RECT{0, 100, last, 300} : RECT{100, h - last, 300, h};
  FillRect(dc, &a, black);
  FillRect(dc, &b, black);
  DeleteObject(black);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  std::ifstream in(port_file, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::string error;
  auto job = qr770decode::decode(bytes, &error);
  ASSERT_TRUE(job) << row.name << ": " << error;
  ASSERT_EQ(job->pages.size(), 1u) << row.name;
  const qr770decode::Page &page = job->pages[0];
  // Runs of raster lines holding ink, over every plane.
  int height = 0;
  // The planes may differ in height, so the scan goes to the tallest and the loop below skips a
  // plane once y is past its end.
  for (const auto &p : page.planes) height = std::max(height, p.height);
  std::vector<std::pair<int, int>> runs; // first line, length
  for (int y = 0; y < height; ++y) {
    bool ink = false;
    // A line counts as inked when any plane has a dot in it; the large right bound takes in the
    // whole width of the line.
    for (const auto &p : page.planes) ink = ink || (y < p.height && p.dots(0, y, 1 << 30, y + 1) > 0);
    if (!ink) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == y)
      ++runs.back().second;
    else
      runs.push_back({y, 1});
  }
  // Stops the test here if the count is wrong, because the checks below index both runs. A seam or
  // a gap between bands inside a bar would give more than two.
  ASSERT_EQ(runs.size(), 2u) << row.name;
  EXPECT_EQ(runs[0].second, first) << row.name;
  EXPECT_EQ(runs[1].second, last) << row.name;
  // Measures from bar to bar, so blank lines ahead of the first one do not matter. With an extent
  // of 1000 the second bar starts at 975, which is 975 lines after the first.
  EXPECT_EQ(runs[1].first - runs[0].first, extent - last) << row.name;
}

// Each orientation runs both banded and as a single band, and the expected runs are the same, so
// the way the page is cut must not show in the output.
INSTANTIATE_TEST_SUITE_P(Rows, EndToEnd,
                         ::testing::Values(EndToEndRow{"portrait", false, 0}, EndToEndRow{"landscape", true, 0},
                                           EndToEndRow{"portrait, one band", false, 1},
                                           EndToEndRow{"landscape, one band", true, 1}),
                         [](const auto &info) { return "row" + std::to_string(info.index); });

} // namespace
#endif
