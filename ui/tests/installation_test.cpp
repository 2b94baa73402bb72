// Printer installation: the 36 printer data values in their order, the
// results when a write fails, the stored job settings reset to the defaults,
// and the add-connection event once per process.
#include "printer_data_recorder.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

// Fires printer events at the driver and checks what they leave in printer data and in the stored
// job settings. The recorder captures the names of the values written between Start and Stop, and
// can be given one name whose write is to fail. This list is the shared expectation: it gives the
// order of the writes, the place where a failed write must stop them, and the order of
// enumeration. It mirrors the write order in the installation code, so a row added or moved there
// must change here too.
const char16_t *const kOrder[] = {
    u"APUI_PAPERINFO", u"APUI_MEDIADATA", u"APUI_MEDIADATACOUNT", u"APGD_BRASTERSKIPFLAG",
    u"APGI_BDRIVERCMDFLAG", u"APGD_BBLOCKSKIPFLAG", u"APGD_DWBANDHEIGHT", u"APGD_DWMASSDOTCNTBLOCKNUM",
    u"APGD_DWMASSDOTCNTBLOCKUNIT", u"APGD_DWPEAKDOTCNTBLOCKNUM", u"APGD_DWPEAKDOTCNTBLOCKUNIT",
    u"APUI_DWCUTSTOPPOS", u"APUI_DWCUTPOS", u"APGI_BSTRETCHMODEIGNOREFLAG", u"APUI_DWSLEEPTIMER",
    u"APUI_BSCALING", u"APUI_DWPRINTLAYOUT", u"APUI_BUTILITY", u"APUI_BREGPOSITION_BK", u"APUI_AUTOCUTTER",
    u"APUI_DWBUTTONFLG", u"APUI_REGPOSITION", u"APGD_DWMCC4DEVFLAG", u"APGD_MCC4DUTYPARAM",
    u"APGD_RECEIPTCOLMSG", u"APGD_HSDATA", u"APUI_BYINKWSRESETFLAG", u"APUI_PAPERSUPCOUNT",
    u"APUI_PAPERUSERMAX", u"APUI_PAPERNUM", u"APUI_DWSTMONSTARTFLAG", u"APUI_ENTRYSET",
    u"APUI_ENTRYSETDEFNUM", u"APUI_ENTRYSETNUM", u"APUI_ENTRYSETMAXNUM", u"APUI_DRVHELPNAME"};
constexpr size_t kRows = std::size(kOrder);

std::string Narrow(const std::u16string &s) { return win::narrow(s); }

TEST_F(InstalledTest, WritesTheValuesInOrder) {
  recorder::Start();
  ASSERT_EQ(DrvPrinterEvent(u"Test", PRINTER_EVENT_INITIALIZE, 0, 0), TRUE);
  std::vector<std::u16string> written = recorder::Stop();
  // Must stop the test on a mismatch, since the loop below indexes both lists up to kRows.
  ASSERT_EQ(written.size(), kRows);
  for (size_t i = 0; i < kRows; ++i) EXPECT_EQ(Narrow(written[i]), Narrow(kOrder[i])) << "row " << i + 1;

  // The device file is opened directly, so the stored counts are compared with their source and
  // not with fixed numbers.
  DIFM_HANDLE device = DifmMapper(DIFM_ALL_SECTIONS, u"Korvo QM-R7700");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(InstalledPapers().size(), DifmGetPaperCnt(device)) << "all papers of the file";
  EXPECT_EQ(Dword(u"APUI_MEDIADATACOUNT"), DifmGetMediaDataCnt(device));
  DifmUnMapper(DIFM_ALL_SECTIONS, device);
  EXPECT_EQ(Data(u"APUI_MEDIADATA").size(), Dword(u"APUI_MEDIADATACOUNT") * MEDIA_DATA_SIZE);
  EXPECT_TRUE(Dword(u"APUI_DWBUTTONFLG") & 0x100);
  EXPECT_EQ(Dword(u"APGD_BBLOCKSKIPFLAG"), 1u);
  std::vector<BYTE> entries = Data(u"APUI_ENTRYSET");
  EXPECT_EQ(entries.size(), 13880u);
  // Together with the size check this proves that every byte is zero.
  EXPECT_EQ(std::count(entries.begin(), entries.end(), 0), 13880);
  EXPECT_EQ(Data(u"APUI_REGPOSITION"), std::vector<BYTE>(12, 0));
  std::vector<BYTE> help = Data(u"APUI_DRVHELPNAME");
  EXPECT_EQ(Narrow(std::u16string(reinterpret_cast<const WCHAR *>(help.data()))), "QR770.chm");
}

// Pairs a write that is made to fail with the event's expected result. The expected number of
// writes is worked out from these two, so it is not kept here.
struct FailureCase {
  const char16_t *failing;
  BOOL result;
};

// Rows 1-3 and 28-30 are not checked; every other failed write ends the
// installation at that row.
const FailureCase kFailures[] = {
    {u"APUI_PAPERINFO", TRUE},         {u"APUI_MEDIADATA", TRUE},        {u"APUI_MEDIADATACOUNT", TRUE},
    {u"APGD_BRASTERSKIPFLAG", FALSE},  {u"APUI_DWBUTTONFLG", FALSE},     {u"APGD_HSDATA", FALSE},
    {u"APUI_BYINKWSRESETFLAG", FALSE}, {u"APUI_PAPERSUPCOUNT", TRUE},    {u"APUI_PAPERNUM", TRUE},
    {u"APUI_DWSTMONSTARTFLAG", FALSE}, {u"APUI_ENTRYSET", FALSE},        {u"APUI_ENTRYSETMAXNUM", FALSE},
    {u"APUI_DRVHELPNAME", FALSE},
};

TEST_F(InstalledTest, FailedWritesEndAsTheyShould) {
  for (const FailureCase &c : kFailures) {
    recorder::Start(c.failing);
    BOOL result = DrvPrinterEvent(u"Test", PRINTER_EVENT_INITIALIZE, 0, 0);
    std::vector<std::u16string> written = recorder::Stop();
    EXPECT_EQ(result, c.result) << "failing " << Narrow(c.failing);
    size_t row = std::find(std::begin(kOrder), std::end(kOrder), std::u16string(c.failing)) - std::begin(kOrder);
    // The failing write is itself recorded, hence the + 1: APGD_BRASTERSKIPFLAG is at index 3, so
    // 4 names are expected. An unchecked failure lets all 36 go through.
    size_t expected = c.result ? kRows : row + 1;
    EXPECT_EQ(written.size(), expected) << "failing " << Narrow(c.failing) << ": last written "
                                        << (written.empty() ? "nothing" : Narrow(written.back()));
  }
}

TEST_F(InstalledTest, StoredJobSettingsBecomeTheDefaults) {
  JOB_SETTINGS r = Defaults();
  // Both values differ from the defaults checked below (5 against 1, 7 against 1), so the test
  // fails if the reset does not happen.
  r.dm.dmCopies = 5;
  r.dwPresetIndex = 7;
  StoreRecord(2, &r);
  ASSERT_EQ(DrvPrinterEvent(u"Test", PRINTER_EVENT_INITIALIZE, 0, 0), TRUE);
  JOB_SETTINGS stored{};
  ASSERT_EQ(jobsettings::GetPrinterJobSettings(printer, 2, &stored), 1);
  EXPECT_EQ(stored.dm.dmCopies, 1);
  EXPECT_EQ(stored.dwPresetIndex, 1u);
}

TEST_F(InstalledTest, UnknownPrinterFailsAndOtherEventsSucceed) {
  // Initialization has to open the printer, so an unknown name fails. The delete and cache refresh
  // events return TRUE without using the name.
  EXPECT_EQ(DrvPrinterEvent(u"Nobody", PRINTER_EVENT_INITIALIZE, 0, 0), FALSE);
  EXPECT_EQ(DrvPrinterEvent(u"Test", PRINTER_EVENT_DELETE, 0, 0), TRUE);
  EXPECT_EQ(DrvPrinterEvent(u"Test", PRINTER_EVENT_CACHE_REFRESH, 0, 0), TRUE);
  EXPECT_EQ(DrvUpgradePrinter(1, nullptr), TRUE);
  EXPECT_EQ(DrvDriverEvent(DRIVER_EVENT_INITIALIZE, 1, nullptr, 0), TRUE);
}

// The order of the three calls matters. The failed open comes first, to show that it does not use
// up the one success, and the last call meets the flag set by the second. The flag lasts for the
// process, so an earlier successful add-connection in the same run would break this test.
TEST_F(InstalledTest, AddConnectionOncePerProcess) {
  EXPECT_EQ(DrvPrinterEvent(u"Nobody", PRINTER_EVENT_ADD_CONNECTION, 0, 0), FALSE) << "a failed open";
  EXPECT_EQ(DrvPrinterEvent(u"Test", PRINTER_EVENT_ADD_CONNECTION, 0, 0), TRUE);
  EXPECT_EQ(DrvPrinterEvent(u"Test", PRINTER_EVENT_ADD_CONNECTION, 0, 0), FALSE) << "the second in this process";
}

// No event is fired here, so the values must already be in place when the test body starts.
TEST_F(InstalledTest, EnumerationListsTheValuesInWriteOrder) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[64];
    // Small enough that both paths below run: the 12 bytes of APUI_REGPOSITION fit, the 13880 of
    // APUI_ENTRYSET do not.
    BYTE data[16];
    DWORD nameBytes = 0, type = 0, dataBytes = 0;
    DWORD rc = EnumPrinterDataW(printer, i, name, sizeof name, &nameBytes, &type, data, sizeof data, &dataBytes);
    // The normal way out of a loop that has no upper bound of its own.
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) << "index " << i << ": " << rc;
    if (rc == ERROR_MORE_DATA) {
      EXPECT_TRUE(dataBytes > sizeof data || nameBytes > sizeof name) << "index " << i;
      // The size is in bytes and a character takes two, so 28 bytes need 14 elements. The second
      // call passes the byte size again.
      std::vector<WCHAR> big(nameBytes / 2);
      std::vector<BYTE> bigData(dataBytes);
      ASSERT_EQ(EnumPrinterDataW(printer, i, big.data(), nameBytes, &nameBytes, &type, bigData.data(), dataBytes,
                                 &dataBytes),
                ERROR_SUCCESS);
      names.push_back(win::narrow(big.data()));
    } else {
      names.push_back(win::narrow(name));
    }
  }
  ASSERT_EQ(names.size(), kRows);
  for (size_t i = 0; i < kRows; ++i) EXPECT_EQ(names[i], Narrow(kOrder[i])) << "index " << i;
}

} // namespace
} // namespace uitest
