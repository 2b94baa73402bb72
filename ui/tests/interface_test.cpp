// The interface driver's queries: capabilities, job settings conversion,
// the print query, job attributes and the string loader.
#include "ui_fixture.h"

namespace uitest {
namespace {

// Calls the interface driver's entry points on an installed printer and checks the return value,
// the bytes written and, for some failures, the last error. Tests that depend on stored state
// change the printer data or the stored job settings first and then ask again, because the
// driver's answers follow the store. Buffers are pre-filled with a marker or zeros so that a
// missing write or one past the end shows up. Only the string loader test works without the
// fixture. The constant is -1 as a DWORD, matching the unsigned return type of the capability
// query.
constexpr DWORD kNotAnswered = static_cast<DWORD>(-1);

// A null out asks for the value or count alone. The last argument is null in each query, so no
// caller-supplied job settings can influence the answer.
DWORD Caps(HANDLE printer, WORD capability, void *out = nullptr) {
  WCHAR name[] = u"Test";
  return DrvDeviceCapabilities(printer, name, capability, out, nullptr);
}

TEST_F(InstalledTest, FixedAndDeviceFileCapabilities) {
  // DC_SIZE and DC_EXTRA add up to the full job record: 220 + 1164 = 1384 bytes, the size
  // ConvertDevMode expects. DC_MEDIAREADY gives 1 here although nothing is stored, since no buffer
  // is passed; with a buffer it needs a stored record.
  struct {
    WORD capability;
    DWORD expected;
  } cases[] = {{DC_SIZE, 220},       {DC_EXTRA, 1164},     {DC_VERSION, 0x401},     {DC_DRIVER, 0x500},
               {DC_BINS, 1},         {DC_COPIES, 999},     {DC_FILEDEPENDENCIES, 0}, {DC_PERSONALITY, 0},
               {DC_ENUMRESOLUTIONS, 2}, {DC_MEDIAREADY, 1}, {DC_BINADJUST, kNotAnswered},
               {DC_MEDIATYPES, kNotAnswered}, {DC_MANUFACTURER, kNotAnswered}, {999, kNotAnswered}};
  for (auto c : cases) EXPECT_EQ(Caps(printer, c.capability), c.expected) << "capability " << c.capability;

  WORD bin = 0;
  EXPECT_EQ(Caps(printer, DC_BINS, &bin), 1u);
  EXPECT_EQ(bin, DMBIN_AUTO);
  LONG resolutions[4] = {};
  EXPECT_EQ(Caps(printer, DC_ENUMRESOLUTIONS, resolutions), 2u);
  // Resolutions come as x, y pairs of LONG, so index 2 is the x value of the second pair.
  EXPECT_EQ(resolutions[2], 1200);
}

TEST_F(InstalledTest, FieldsFollowScaling) {
  // The two masks differ only in bit 0x10, DM_SCALE. Both 1 and 7 set it, while 0 and a deleted
  // value leave it out.
  struct {
    DWORD scaling, expected;
  } cases[] = {{0, 0x800D0F}, {1, 0x800D1F}, {7, 0x800D1F}};
  for (auto c : cases) {
    SetDword(u"APUI_BSCALING", c.scaling);
    EXPECT_EQ(Caps(printer, DC_FIELDS), c.expected) << "APUI_BSCALING " << c.scaling;
  }
  ASSERT_EQ(DeletePrinterDataW(printer, u"APUI_BSCALING"), 0u);
  EXPECT_EQ(Caps(printer, DC_FIELDS), 0x800D0Fu) << "missing value";
}

TEST_F(InstalledTest, PaperListFollowsPaperNum) {
  std::vector<PAPER_INFO> installed = InstalledPapers();
  // The loop below reads entries 0 to 2, so fewer than three installed papers would index past the
  // vector.
  ASSERT_GE(installed.size(), 3u);
  ASSERT_EQ(DeletePrinterDataW(printer, u"APUI_PAPERNUM"), 0u);
  EXPECT_EQ(Caps(printer, DC_PAPERS), 0u) << "no APUI_PAPERNUM";
  EXPECT_EQ(Caps(printer, DC_PAPERNAMES), 0u);

  // The count is set apart from the paper records, which stay as installed; the driver must list
  // exactly this many.
  SetDword(u"APUI_PAPERNUM", 3);
  WORD ids[8] = {};
  EXPECT_EQ(Caps(printer, DC_PAPERS, ids), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ids[i], installed[i].dwPaperId) << "paper " << i;
  EXPECT_EQ(ids[3], 0) << "a fourth id was written";
  WCHAR names[4][64] = {};
  EXPECT_EQ(Caps(printer, DC_PAPERNAMES, names), 3u);
  EXPECT_EQ(std::memcmp(names[1], installed[1].szPaperName, sizeof names[1]), 0);
}

TEST_F(InstalledTest, PaperSizeOfGappedLabelsIncludesOffsetsAndGap) {
  // Kind 8 adds both offsets to the width and the gap to the height: 500 + 20 + 30 = 550 and 300 +
  // 25 = 325. The kind 1 paper also has an offset and a gap, yet must stay 500 by 300.
  PAPER_INFO gapped = settingstest::Paper(40, 8, 500, 300, "Gapped");
  gapped.dwLeftOffset = 20;
  gapped.dwRightOffset = 30;
  gapped.dwGap = 25;
  PAPER_INFO plain = settingstest::Paper(41, 1, 500, 300, "Plain");
  plain.dwLeftOffset = 20;
  plain.dwGap = 25;
  StorePapers({gapped, plain});
  LONG sizes[2][2] = {};
  ASSERT_EQ(Caps(printer, DC_PAPERSIZE, sizes), 2u);
  EXPECT_EQ(sizes[0][0], 550);
  EXPECT_EQ(sizes[0][1], 325);
  EXPECT_EQ(sizes[1][0], 500) << "offsets count for kind 8 only";
  EXPECT_EQ(sizes[1][1], 300);
}

TEST_F(InstalledTest, PagesPerSheetFollowPrintLayout) {
  SetDword(u"APUI_DWPRINTLAYOUT", 0);
  EXPECT_EQ(Caps(printer, DC_NUP), 0u);
  SetDword(u"APUI_DWPRINTLAYOUT", 1);
  DWORD nup[16] = {};
  DWORD n = Caps(printer, DC_NUP, nup);
  EXPECT_GT(n, 0u);
  EXPECT_EQ(nup[0], 1u);
}

TEST_F(InstalledTest, MediaReadyNamesTheStoredForm) {
  WCHAR form[64] = {};
  EXPECT_EQ(Caps(printer, DC_MEDIAREADY, form), kNotAnswered) << "no stored job settings";
  JOB_SETTINGS r = Defaults();
  StoreRecord(2, &r);
  // With 0xFF in the buffer, the comparison passes only if the driver writes the terminator too,
  // hence the length + 1.
  std::memset(form, 0xFF, sizeof form);
  EXPECT_EQ(Caps(printer, DC_MEDIAREADY, form), 1u);
  EXPECT_EQ(std::memcmp(form, r.dm.dmFormName, (std::char_traits<char16_t>::length(r.dm.dmFormName) + 1) * 2), 0);
}

TEST_F(InstalledTest, ConvertDevMode) {
  LONG needed = 0;
  SetLastError(0);
  EXPECT_EQ(DrvConvertDevMode(nullptr, nullptr, nullptr, &needed, CDM_DRIVER_DEFAULT), FALSE);
  EXPECT_EQ(needed, 1384);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // The canary directly follows the record, so a write beyond its 1384 bytes changes it.
  struct {
    JOB_SETTINGS record;
    BYTE canary[16];
  } out;
  std::memset(&out, 0x5A, sizeof out);
  needed = 100;
  EXPECT_EQ(DrvConvertDevMode(nullptr, nullptr, &out.record.dm, &needed, CDM_DRIVER_DEFAULT), FALSE)
      << "an output smaller than the record";
  EXPECT_EQ(needed, 1384);
  EXPECT_EQ(reinterpret_cast<BYTE *>(&out)[0], 0x5A) << "written into a small output";
  needed = sizeof out.record;
  EXPECT_EQ(DrvConvertDevMode(nullptr, nullptr, &out.record.dm, &needed, CDM_DRIVER_DEFAULT), TRUE);
  EXPECT_TRUE(jobsettings::IsDriverRecord(&out.record.dm));
  for (BYTE b : out.canary) ASSERT_EQ(b, 0x5A);

  WCHAR name[] = u"Test", nobody[] = u"Nobody";
  SetLastError(0);
  EXPECT_EQ(DrvConvertDevMode(name, nullptr, &out.record.dm, &needed, CDM_CONVERT), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  JOB_SETTINGS in = Defaults();
  in.dm.dmCopies = 17;
  // CDM_CONVERT on a printer that opens needs a stored record, and fails without one. If the
  // printer cannot be opened, or the mode is another, the conversion succeeds regardless.
  EXPECT_EQ(DrvConvertDevMode(nobody, &in.dm, &out.record.dm, &needed, CDM_CONVERT), TRUE) << "unopenable printer";
  EXPECT_EQ(DrvConvertDevMode(name, &in.dm, &out.record.dm, &needed, CDM_CONVERT), FALSE) << "nothing stored";
  EXPECT_EQ(DrvConvertDevMode(name, &in.dm, &out.record.dm, &needed, CDM_CONVERT351), TRUE) << "other modes";

  // A record claiming more than 1384 bytes is copied and stored cut.
  JOB_SETTINGS stored = Defaults();
  // Without this record the next CDM_CONVERT would fail as above. Its copy count comes from the
  // defaults, so reading back 17 at the end proves that the conversion also updated the store.
  StoreRecord(2, &stored);
  struct {
    JOB_SETTINGS record;
    BYTE beyond[400];
  } big{};
  big.record = in;
  // The claimed size is 220 + 1564 = 1784 bytes, which is the record plus the 400 bytes beyond it,
  // so a driver that believes the claim still reads inside big. The output must match the first
  // 1384 bytes, including the unchanged dmDriverExtra of 1564.
  big.record.dm.dmDriverExtra = 1164 + 400;
  std::memset(&out, 0x5A, sizeof out);
  needed = sizeof out.record;
  EXPECT_EQ(DrvConvertDevMode(name, &big.record.dm, &out.record.dm, &needed, CDM_CONVERT), TRUE);
  EXPECT_EQ(needed, 1384);
  EXPECT_EQ(std::memcmp(&out.record, &big.record, sizeof out.record), 0);
  for (BYTE b : out.canary) ASSERT_EQ(b, 0x5A);
  JOB_SETTINGS now{};
  ASSERT_EQ(jobsettings::GetPrinterJobSettings(printer, 2, &now), 1);
  EXPECT_EQ(now.dm.dmCopies, 17);
}

TEST_F(InstalledTest, QueryJobAttributesChecksTheSignature) {
  JOB_SETTINGS r = Defaults();
  ATTRIBUTE_INFO_3 info{};
  // Changing one WCHAR at a time shows that all six positions are compared, not just a prefix.
  for (int i = 0; i < 6; ++i) {
    JOB_SETTINGS changed = r;
    changed.szSignature[i] = u'x';
    EXPECT_EQ(DrvQueryJobAttributes(printer, &changed.dm, 3, reinterpret_cast<BYTE *>(&info)), FALSE)
        << "signature differing in WCHAR " << i;
  }
  JOB_SETTINGS foreign = r;
  // One byte less than the expected 1164 is enough for the record to be refused.
  foreign.dm.dmDriverExtra = 1163;
  EXPECT_EQ(DrvQueryJobAttributes(printer, &foreign.dm, 1, reinterpret_cast<BYTE *>(&info)), FALSE);
  EXPECT_EQ(DrvQueryJobAttributes(printer, &r.dm, 4, reinterpret_cast<BYTE *>(&info)), FALSE) << "level 4";
  EXPECT_EQ(DrvQueryJobAttributes(printer, &r.dm, 1, nullptr), FALSE);
  EXPECT_EQ(DrvQueryJobAttributes(nullptr, &r.dm, 1, reinterpret_cast<BYTE *>(&info)), FALSE);
}

TEST_F(InstalledTest, QueryJobAttributesByLevel) {
  JOB_SETTINGS r = Defaults();
  r.dwPagesPerSheet = 4;
  r.dwLayoutMode = 2;
  r.dm.dmCopies = 3;
  r.dm.dmPrintQuality = r.dm.dmYResolution = 1200;
  struct {
    DWORD level, layoutOption, border;
    size_t size;
  } cases[] = {{1, 0, BORDER_NOPRINT, sizeof(ATTRIBUTE_INFO_1)},
               {2, 1, BORDER_PRINT, sizeof(ATTRIBUTE_INFO_2)},
               {3, 0, BORDER_NOPRINT, sizeof(ATTRIBUTE_INFO_3)}};
  for (auto c : cases) {
    // The layout option alone decides the border flag: 1 gives BORDER_PRINT, 0 gives
    // BORDER_NOPRINT.
    r.bLayoutOption = c.layoutOption;
    BYTE buffer[64];
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(DrvQueryJobAttributes(printer, &r.dm, c.level, buffer), TRUE) << "level " << c.level;
    ATTRIBUTE_INFO_3 info{};
    // The smaller records share the leading layout of ATTRIBUTE_INFO_3, so one type reads all
    // levels. Fields a level does not fill still hold 0xEE, which is why the later ones are
    // checked by level.
    std::memcpy(&info, buffer, sizeof info);
    EXPECT_EQ(info.dwJobNumberOfPagesPerSide, 4u);
    EXPECT_EQ(info.dwDrvNumberOfPagesPerSide, 1u);
    EXPECT_EQ(info.dwNupBorderFlags, c.border) << "level " << c.level;
    EXPECT_EQ(info.dwJobPageOrderFlags, 2u);
    EXPECT_EQ(info.dwDrvPageOrderFlags, 0u);
    EXPECT_EQ(info.dwJobNumberOfCopies, 3u);
    EXPECT_EQ(info.dwDrvNumberOfCopies, 999u);
    if (c.level >= 2) {
      EXPECT_EQ(info.dwColorOptimization, 0u);
    }
    if (c.level == 3) {
      EXPECT_EQ(info.dmPrintQuality, 1200);
    }
    EXPECT_EQ(buffer[c.size], 0xEE) << "level " << c.level << " wrote past its record";
  }
}

TEST_F(InstalledTest, DevQueryPrintValidatesACopy) {
  JOB_SETTINGS r = Defaults();
  r.dm.dmCopies = 0; // repaired on the copy only
  // The structure points at r, so later changes to r reach the next call without rebuilding it.
  DEVQUERYPRINT_INFO info{sizeof info, 1, printer, &r.dm, nullptr, 0, 0};
  EXPECT_EQ(DevQueryPrintEx(&info), TRUE);
  EXPECT_EQ(r.dm.dmCopies, 0);
  r.szSignature[0] = u'x';
  EXPECT_EQ(DevQueryPrintEx(&info), FALSE);
  info.pDevMode = nullptr;
  EXPECT_EQ(DevQueryPrintEx(&info), FALSE);
}

TEST(LoadOneString2, FillsAndCuts) {
  DIFM_HANDLE device = DifmMapper(DIFM_ALL_SECTIONS, u"Korvo QM-R7700");
  ASSERT_NE(device, nullptr);
  DWORD length = 0;
  ASSERT_EQ(DifmGetRealDataStr(device, 4725, nullptr, &length), 1u);
  // Lengths are in bytes. More than 6 makes the first case below a real cut, after three WCHARs
  // and with no terminator; the 512 case relies on the text fitting in 512 bytes.
  ASSERT_GT(length, 6u);
  std::vector<BYTE> text(length + 2);
  DifmGetRealDataStr(device, 4725, reinterpret_cast<LPWSTR>(text.data()), &length);

  BYTE buffer[600];
  struct {
    DWORD size;
    size_t copied;
  } cases[] = {{6, 6}, {static_cast<DWORD>(length), length}, {512, length}};
  for (auto c : cases) {
    std::memset(buffer, 0xFF, sizeof buffer);
    EXPECT_EQ(LoadOneString2(device, 4725, reinterpret_cast<LPWSTR>(buffer), c.size), 1u);
    EXPECT_EQ(std::memcmp(buffer, text.data(), c.copied), 0) << "size " << c.size;
    // Whatever the text leaves free must be zeroed up to the given size, not just terminated.
    for (size_t i = c.copied; i < c.size; ++i) ASSERT_EQ(buffer[i], 0) << "size " << c.size << " byte " << i;
    EXPECT_EQ(buffer[c.size], 0xFF) << "written past " << c.size;
  }
  EXPECT_EQ(LoadOneString2(nullptr, 4725, reinterpret_cast<LPWSTR>(buffer), 64), 0u);
  DifmUnMapper(DIFM_ALL_SECTIONS, device);
}

} // namespace
} // namespace uitest
