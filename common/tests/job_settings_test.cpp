// Defaults, validation (repairs and refusals), the user-defined size check
// and the stored record helpers, against the generated device file and a
// temporary printer store.
#include "settings_fixture.h"

namespace settingstest {
namespace {

using namespace jobsettings;

// The stored papers of every validation case. Paper 256 (user-defined)
// takes the kind and flags of the case.
std::vector<PAPER_INFO> StoredPapers(DWORD userKind, DWORD userFlags) {
  // Validation takes a non-user paper as stored, so 1016 by 1524 and the name "Standard" are what
  // the cases on paper 1 expect back.
  PAPER_INFO standard = Paper(1, 0, 1016, 1524, "Standard");
  // On kind 8 the page also holds the offsets and the gap, so selecting this paper must give a
  // width of 500 + 20 + 30 = 550 and a length of 300 + 25 = 325.
  PAPER_INFO gapped = Paper(2, 8, 500, 300, "Gapped");
  gapped.dwLeftOffset = 20;
  gapped.dwRightOffset = 30;
  gapped.dwGap = 25;
  PAPER_INFO user = Paper(256, userKind, 1000, 600, "User");
  user.dwPaperFlags = userFlags;
  // A kind 8 user paper gets non-zero offsets and a gap of its own, so a fall back to the stored
  // values can be told from a reset to zero.
  if (userKind == 8) {
    user.dwPaperWidth = 500;
    user.dwPaperLength = 300;
    user.dwLeftOffset = 20;
    user.dwRightOffset = 30;
    user.dwGap = 25;
  } else {
    // 40 lies within the 30 to 100 allowed on kind 1, which makes it the value expected back when
    // a case sets a gap of 120.
    user.dwGap = 40;
  }
  // The order matters: the Repairs test takes the user-defined paper from index 2. The number of
  // papers matters too, since a case expects dwUserPaperCount to become 3.
  return {standard, gapped, user};
}

// A case is a change to a valid starting record and the fields to look at afterwards. Fields not
// named in expect are not compared, so a case says nothing about other repairs made on the way.
struct RepairCase {
  const char *name;
  DWORD userKind;    // kind of the stored user-defined paper
  bool userPaper;    // the record starts on the stored user-defined paper
  FieldValues set;
  FieldValues expect;
  // False where the first pass rewrites dmFields so that the second takes another path. With only
  // the length field set, the width of 1 is left alone; afterwards both fields are advertised, and
  // the second pass checks the size and replaces the 1.
  bool stable = true; // validating the result again changes nothing
};

constexpr DWORD kOffsetsAndGap = PAPER_FLAG_GAP_CHANGEABLE | PAPER_FLAG_OFFSET_A | PAPER_FLAG_OFFSET_B;

// The expected values follow from the stored papers and the device file, whose copies maximum is
// 999 and whose resolutions are 600 and 1200. The user paper's side margins are 30: with width 300
// the left margin may reach 300 - 30 - 30 = 240, so 250 falls back to 30 and the printable width
// is 300 - 60 = 240. On kind 0, width 1150 with offsets of 30 and 30 makes 1210, past 1200, so
// both offsets fall back. The turned size 601 by 999 is within one unit of 600 by 1000, so it is
// swapped and keeps its own numbers.
const RepairCase kRepairs[] = {
    {"copies 0 becomes 1", 0, false, {{"dmCopies", "0"}}, {{"dmCopies", "1"}}},
    {"copies above the maximum become the maximum", 0, false, {{"dmCopies", "1000"}}, {{"dmCopies", "999"}}},
    {"copies at the maximum are kept", 0, false, {{"dmCopies", "999"}}, {{"dmCopies", "999"}}},
    {"page-end counts: 0 becomes 1, above the maximum the maximum", 0, false,
     {{"dwPageEndCountA", "0"}, {"dwPageEndCountB", "5000"}}, {{"dwPageEndCountA", "1"}, {"dwPageEndCountB", "999"}}},
    {"preset 12 becomes 1", 0, false, {{"dwPresetIndex", "12"}}, {{"dwPresetIndex", "1"}}},
    {"preset 11 is kept", 0, false, {{"dwPresetIndex", "11"}}, {{"dwPresetIndex", "11"}}},
    {"quality -3 takes the second resolution", 0, false, {{"dmPrintQuality", "-3"}},
     {{"dmPrintQuality", "1200"}, {"dmYResolution", "1200"}}},
    {"quality -4 takes the second resolution", 0, false, {{"dmPrintQuality", "-4"}}, {{"dmPrintQuality", "1200"}}},
    {"quality -2 takes the first resolution", 0, false, {{"dmPrintQuality", "-2"}, {"dmYResolution", "1200"}},
     {{"dmPrintQuality", "600"}, {"dmYResolution", "600"}}},
    {"quality -1 takes the first resolution", 0, false, {{"dmPrintQuality", "-1"}}, {{"dmPrintQuality", "600"}}},
    {"a listed x is kept and sets y", 0, false, {{"dmPrintQuality", "1200"}, {"dmYResolution", "600"}},
     {{"dmPrintQuality", "1200"}, {"dmYResolution", "1200"}}},
    {"an unlisted x becomes the default", 0, false, {{"dmPrintQuality", "700"}},
     {{"dmPrintQuality", "600"}, {"dmYResolution", "600"}}},
    {"quality -5 becomes the default", 0, false, {{"dmPrintQuality", "-5"}}, {{"dmPrintQuality", "600"}}},
    {"bNoLut selects ICM method 2, colour is forced", 0, false, {{"color.bNoLut", "1"}, {"dmColor", "1"}},
     {{"dmICMMethod", "2"}, {"dmColor", "2"}}},
    {"dmFields is rewritten", 0, false, {{"dmFields", "0x2"}}, {{"dmFields", "8391951"}}},
    {"lock bit 1 forces portrait", 0, false, {{"dmOrientation", "2"}, {"dwOrientationLock", "2"}},
     {{"dmOrientation", "1"}}},
    {"lock bit 2 forces landscape", 0, false, {{"dwOrientationLock", "4"}}, {{"dmOrientation", "2"}}},
    {"both lock bits: portrait wins", 0, false, {{"dmOrientation", "2"}, {"dwOrientationLock", "6"}},
     {{"dmOrientation", "1"}}},
    {"the stored paper count is refreshed", 0, false, {{"dwUserPaperCount", "77"}}, {{"dwUserPaperCount", "3"}}},
    {"a standard paper takes its stored size and name", 0, false, {{"dmPaperWidth", "5"}, {"dmFormName", "x"}},
     {{"dmPaperWidth", "1016"}, {"dmPaperLength", "1524"}, {"dmFormName", "Standard"}}},
    {"a gapped standard paper adds offsets and gap", 0, false, {{"dmPaperSize", "2"}},
     {{"dmPaperWidth", "550"}, {"dmPaperLength", "325"}, {"PaperInfo.dwPaperId", "2"}, {"dmFormName", "Gapped"}}},
    {"user size: width 1195 on kind 0 falls back", 0, true, {{"dmPaperWidth", "1195"}},
     {{"dmPaperWidth", "1000"}, {"PaperInfo.dwPaperWidth", "1000"}}},
    {"user size: width 1195 on kind 1 is kept", 1, true, {{"dmPaperWidth", "1195"}},
     {{"dmPaperWidth", "1195"}, {"PaperInfo.dwPaperWidth", "1195"}, {"PaperInfo.dwPrintableWidth", "1135"}}},
    {"user size: width 1190 on kind 0 is kept", 0, true, {{"dmPaperWidth", "1190"}}, {{"dmPaperWidth", "1190"}}},
    {"user size: length 5001 falls back", 1, true, {{"dmPaperLength", "5001"}}, {{"dmPaperLength", "600"}}},
    {"user size: a left margin past the width falls back", 1, true,
     {{"dmPaperWidth", "300"}, {"PaperInfo.dwLeftMargin", "250"}},
     {{"PaperInfo.dwLeftMargin", "30"}, {"PaperInfo.dwPrintableWidth", "240"}}},
    {"user size: a left margin below 27 on kind 1 falls back", 1, true, {{"PaperInfo.dwLeftMargin", "20"}},
     {{"PaperInfo.dwLeftMargin", "30"}}},
    {"user size: a top margin within the length is kept", 1, true, {{"PaperInfo.dwTopMargin", "100"}},
     {{"PaperInfo.dwTopMargin", "100"}, {"PaperInfo.dwPrintableLength", "485"}}},
    {"user size: the name and identity come from the stored paper", 1, true,
     {{"PaperInfo.szPaperName", "Mine"}, {"PaperInfo.dwReserved0", "9"}},
     {{"PaperInfo.szPaperName", "User"}, {"dmFormName", "User"}, {"PaperInfo.dwReserved0", "0"}}},
    {"user size: gap out of range falls back when changeable", 1, true,
     {{"PaperInfo.dwPaperFlags", "0x800"}, {"PaperInfo.dwGap", "120"}}, {{"PaperInfo.dwGap", "40"}}},
    {"user size: gap in range is kept", 1, true, {{"PaperInfo.dwPaperFlags", "0x800"}, {"PaperInfo.dwGap", "100"}},
     {{"PaperInfo.dwGap", "100"}}},
    {"user size kind 8: offsets and gap return to the stored values", 8, true,
     {{"PaperInfo.dwPaperFlags", "0x3800"}, {"PaperInfo.dwLeftOffset", "40"}, {"PaperInfo.dwRightOffset", "45"},
      {"PaperInfo.dwGap", "50"}, {"dmPaperWidth", "700"}, {"dmPaperLength", "400"}},
     {{"PaperInfo.dwLeftOffset", "20"}, {"PaperInfo.dwRightOffset", "30"}, {"PaperInfo.dwGap", "25"},
      {"PaperInfo.dwPaperWidth", "500"}, {"PaperInfo.dwPaperLength", "300"}, {"dmPaperWidth", "550"},
      {"dmPaperLength", "325"}}},
    {"user size kind 0: offsets within limits are kept", 0, true,
     {{"PaperInfo.dwPaperFlags", "0x3000"}, {"PaperInfo.dwLeftOffset", "40"}, {"PaperInfo.dwRightOffset", "45"}},
     {{"PaperInfo.dwLeftOffset", "40"}, {"PaperInfo.dwRightOffset", "45"}}},
    {"user size kind 0: a left offset above 50 falls back", 0, true,
     {{"PaperInfo.dwPaperFlags", "0x3000"}, {"PaperInfo.dwLeftOffset", "51"}}, {{"PaperInfo.dwLeftOffset", "0"}}},
    {"user size kind 0: offsets past 1200 in all fall back", 0, true,
     {{"PaperInfo.dwPaperFlags", "0x3000"}, {"dmPaperWidth", "1150"}, {"PaperInfo.dwLeftOffset", "30"},
      {"PaperInfo.dwRightOffset", "30"}},
     {{"PaperInfo.dwLeftOffset", "0"}, {"PaperInfo.dwRightOffset", "0"}, {"dmPaperWidth", "1150"}}},
    {"user size without length and width fields takes the paper's", 1, true,
     {{"dmFields", "0x00800D03"}, {"dmPaperWidth", "1"}, {"dmPaperLength", "2"}},
     {{"dmPaperWidth", "1000"}, {"dmPaperLength", "600"}}, false},
    {"user size with only one of the fields is not changed", 1, true,
     {{"dmFields", "0x00800D07"}, {"dmPaperWidth", "1"}}, {{"dmPaperWidth", "1"}}, false},
    {"locked portrait: a turned user size is swapped back", 1, true,
     {{"dwOrientationLock", "2"}, {"dmPaperWidth", "600"}, {"dmPaperLength", "1000"}},
     {{"dmPaperWidth", "1000"}, {"dmPaperLength", "600"}, {"dmOrientation", "1"}}},
    {"locked landscape: a turned user size is swapped back, landscape", 1, true,
     {{"dwOrientationLock", "4"}, {"dmPaperWidth", "601"}, {"dmPaperLength", "999"}},
     {{"dmPaperWidth", "999"}, {"dmPaperLength", "601"}, {"dmOrientation", "2"}}},
    {"unlocked: a turned user size is kept", 1, true, {{"dmPaperWidth", "600"}, {"dmPaperLength", "1000"}},
     {{"dmPaperWidth", "600"}, {"dmPaperLength", "1000"}}},
};

// GoogleTest finds this overload through the namespace of RepairCase and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const RepairCase &c, std::ostream *os) { *os << c.name; }

class ValidationTest : public StoreTest, public ::testing::WithParamInterface<RepairCase> {};

// Builds a record that needs no paper repair of its own, so that what a case expects comes from
// the values it sets.
JOB_SETTINGS StartRecord(const RepairCase &c, const PAPER_INFO &user) {
  JOB_SETTINGS r = StoreTest::Defaults();
  if (c.userPaper) {
    // The id, the private PaperInfo and the public size must agree. If the id differed from
    // PaperInfo's, validation would replace PaperInfo with the stored record and wipe out the
    // margins, offsets or gap that a case has set.
    r.dm.dmPaperSize = DMPAPER_USER;
    r.PaperInfo = user;
    r.dm.dmPaperWidth = static_cast<SHORT>(user.dwPaperWidth);
    r.dm.dmPaperLength = static_cast<SHORT>(user.dwPaperLength);
  } else {
    // PaperInfo can stay as the defaults have it, because validation overwrites it with the stored
    // record for any paper that is not user-defined.
    r.dm.dmPaperSize = 1;
  }
  return r;
}

TEST_P(ValidationTest, Repairs) {
  const RepairCase &c = GetParam();
  // The stored user paper carries the changeable flags only on kind 8. The other cases set
  // dwPaperFlags in the record itself, which is where CheckUserPaperSize reads them.
  std::vector<PAPER_INFO> papers = StoredPapers(c.userKind, c.userKind == 8 ? kOffsetsAndGap : 0);
  // Validation reads the papers through the printer handle, so they must be stored before it runs.
  StorePapers(papers);
  JOB_SETTINGS r = StartRecord(c, papers[2]);
  // Without this driver's signature each case would end as a foreign record, so the test stops
  // here with the likelier cause.
  ASSERT_TRUE(IsDriverRecord(&r.dm)) << "the defaults did not load: no device file?";
  // Applied last, so the values of the case override the starting record.
  Set(&r, c.set);
  ValidationReport report;
  ASSERT_EQ(ValidateJobSettings(&r, printer, &report), 1) << RefusalText(report.refusal);
  // An empty text means that each field named in expect has the expected value.
  EXPECT_EQ(Differences(r, c.expect), "");

  // A repaired record is stable: validating it again changes nothing.
  if (!c.stable) return;
  // The second pass works on a copy and must report no repair at all, which covers the whole field
  // table and not just the fields in expect.
  JOB_SETTINGS again = r;
  ASSERT_EQ(ValidateJobSettings(&again, printer, &report), 1);
  // front() on an empty list would be undefined, but GoogleTest evaluates the streamed message
  // only when the expectation fails, and then there is at least one repair.
  EXPECT_TRUE(report.repaired.empty()) << report.repaired.front().field << ": " << report.repaired.front().before
                                       << " -> " << report.repaired.front().after;
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidationTest, ::testing::ValuesIn(kRepairs),
                         [](const auto &info) {
                           // Test names may hold only letters, digits and underscores, so "copies
                           // 0 becomes 1" turns into "copies_0_becomes_1". The names must still
                           // differ after the replacement, or GoogleTest rejects the suite; keep
                           // this in mind when adding a case.
                           std::string n = info.param.name;
                           for (char &ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// set is applied to the defaults, which are otherwise acceptable with these papers stored, so the
// one changed field decides the refusal.
struct RefusalCase {
  const char *name;
  FieldValues set;
  Refusal refusal;
};

// 0x00800D0D is the full field set 0x00800D0F without bit 2, DM_PAPERSIZE. Size 0 is refused as no
// paper before the stored papers are searched, while 77 gets as far as the search and matches none
// of 1, 2 and 256. The last signature begins with the right text but goes on, so a comparison of
// the beginning alone would let it through.
const RefusalCase kRefusals[] = {
    {"dmFields without DM_PAPERSIZE", {{"dmFields", "0x00800D0D"}}, Refusal::NoPaperSize},
    {"paper size 0", {{"dmPaperSize", "0"}}, Refusal::NoPaperSize},
    {"paper not stored", {{"dmPaperSize", "77"}}, Refusal::UnknownPaper},
    {"another driver's extra size", {{"dmDriverExtra", "1000"}}, Refusal::ForeignRecord},
    {"another driver's signature", {{"szSignature", "QR771"}}, Refusal::ForeignRecord},
    {"a longer signature", {{"szSignature", "QR7700"}}, Refusal::ForeignRecord},
};

TEST_F(StoreTest, ValidationRefusesAndReportsWhy) {
  StorePapers(StoredPapers(0, 0));
  for (const RefusalCase &c : kRefusals) {
    // A fresh record for each case, since a refused validation may already have changed some
    // fields.
    JOB_SETTINGS r = Defaults();
    Set(&r, c.set);
    JOB_SETTINGS before = r;
    ValidationReport report;
    EXPECT_EQ(ValidateJobSettings(&r, printer, &report), 0) << c.name;
    EXPECT_EQ(report.refusal, c.refusal) << c.name << ": " << RefusalText(report.refusal);
    // Only the foreign record is promised back unchanged: it is refused in the first step, before
    // any write. The other refusals come after the copies and the colour method may have been
    // repaired.
    if (c.refusal == Refusal::ForeignRecord) {
      EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.name << ": a foreign record was changed";
    }
  }
}

// No papers are stored here on purpose. The record passes the copies, paper field and resolution
// steps and is stopped only where the papers themselves are needed.
TEST_F(StoreTest, ValidationWithoutStoredPapersRefuses) {
  JOB_SETTINGS r = Defaults();
  ValidationReport report;
  EXPECT_EQ(ValidateJobSettings(&r, printer, &report), 0);
  EXPECT_EQ(report.refusal, Refusal::NoStoredPapers);
}

TEST_F(StoreTest, AStoredRecordWithIdZeroIsNeverChosen) {
  // A locked orientation looks for the unrotated paper by PaperInfo's id; a
  // stored record with id 0 must not be taken for it.
  PAPER_INFO user = Paper(256, 1, 1000, 600, "User");
  // The sizes are chosen to meet the condition of the unrotated search: the user paper is 1000 by
  // 600 and this one 600 by 1000, so with the orientation locked the two look like one paper
  // turned.
  PAPER_INFO zero = Paper(0, 1, 600, 1000, "Zero");
  StorePapers({user, zero});
  JOB_SETTINGS r = Defaults();
  r.dm.dmPaperSize = DMPAPER_USER;
  // PaperInfo's id is now 0, the id that validation looks up when it searches for the unrotated
  // paper.
  r.PaperInfo = zero;
  r.dwOrientationLock = 2;
  // The public size already matches the user paper, so the later swap of width and length stays
  // out of this test.
  r.dm.dmPaperWidth = 1000;
  r.dm.dmPaperLength = 600;
  ASSERT_EQ(ValidateJobSettings(&r, printer), 1);
  // The search must find nothing, so the selected paper stays 256, and its stored record then
  // replaces PaperInfo because the ids differ.
  EXPECT_EQ(r.dm.dmPaperSize, DMPAPER_USER);
  EXPECT_EQ(r.PaperInfo.dwPaperId, 256u);
  // Had the record with id 0 been taken, dmPaperSize would now be 0 and this call would refuse the
  // record for having no paper.
  EXPECT_EQ(ValidateJobSettings(&r, printer), 1) << "refused on its second validation";
}

TEST_F(StoreTest, StoredPapersFollowTheCount) {
  std::vector<PAPER_INFO> papers = StoredPapers(0, 0);
  // The result is the smaller of the stored count and the records present: a count of 2 hides the
  // third record, and a count of 5 cannot conjure up more than three.
  struct {
    DWORD count;
    DWORD expected; // the binary holds three records
  } cases[] = {{3, 3}, {2, 2}, {5, 3}, {0, 0}};
  for (auto c : cases) {
    StorePapers(printer, papers, c.count);
    EXPECT_EQ(CountStoredPapers(printer), c.expected) << "APUI_PAPERNUM " << c.count;
  }
  // The loop ended with a count of 0, so the papers are stored again before the lookups.
  StorePapers(papers);
  PAPER_INFO found{};
  EXPECT_EQ(FindStoredPaper(printer, 2, &found), 1);
  EXPECT_EQ(found.dwPaperKind, 8u);
  // Id 0 is refused before any paper is read, while 3 is looked up and not found among 1, 2 and
  // 256.
  EXPECT_EQ(FindStoredPaper(printer, 0, &found), 0);
  EXPECT_EQ(FindStoredPaper(printer, 3, &found), 0);
  // The count stays behind and still promises papers. With the binary gone the read fails, and the
  // result must be 0 and not the promised count.
  ASSERT_EQ(DeletePrinterDataW(printer, u"APUI_PAPERINFO"), 0u);
  EXPECT_EQ(CountStoredPapers(printer), 0u);
}

// Pins the values the other tests start from; a change in the defaults shows up here first. The
// dmFields value 8391951 is 0x00800D0F, the same set that validation advertises when scaling is
// off.
TEST_F(StoreTest, DefaultsFromTheDeviceFile) {
  JOB_SETTINGS r = Defaults();
  ASSERT_TRUE(IsDriverRecord(&r.dm));
  EXPECT_EQ(Differences(r, {{"dmDeviceName", "Korvo QM-R7700"}, {"dmSize", "220"}, {"dmDriverExtra", "1164"},
                             {"dmFields", "8391951"}, {"dmScale", "100"}, {"dmCopies", "1"},
                             {"dmDefaultSource", "7"}, {"dmPrintQuality", "600"}, {"dmYResolution", "600"},
                             {"dmPelsWidth", "649"}, {"dmPelsHeight", "1074"}, {"nPageParam", "15"},
                             {"dwReserved484", "1"}, {"color.nTone", "255"}, {"color.byColorSelection", "4,1,1,0"},
                             {"dwPageEndFlags", "3"}, {"nFormMode", "2"}, {"dwUserPaperCount", "0"}}),
            "");
  // The public paper id and PaperInfo must name the same paper from the start.
  EXPECT_EQ(r.PaperInfo.dwPaperId, static_cast<DWORD>(r.dm.dmPaperSize));
  EXPECT_NE(r.szPresetName[0], 0) << "no preset name from string 4725";

  // The stored paper count is the one of the printer named after the model.
  HANDLE model = AddPrinter("Korvo QM-R7700");
  ASSERT_NE(model, nullptr);
  // Three records are stored with a count of 2, so the 2 expected from the next Defaults() shows
  // that the count is respected.
  StorePapers(model, StoredPapers(0, 0), 2);
  EXPECT_EQ(Defaults().dwUserPaperCount, 2u);
  ClosePrinter(model);
}

TEST_F(StoreTest, StoredRecordIsCutTo1384Bytes) {
  // The 600 bytes directly behind the record stand for the tail of a larger record, so the size
  // claimed below is really there to be read.
  struct {
    JOB_SETTINGS record;
    BYTE beyond[600];
  } big{};
  big.record = Defaults();
  // 220 + 1764 claims 1984 bytes, which is 600 more than JOB_SETTINGS holds.
  big.record.dm.dmDriverExtra = 1164 + 600;
  std::memset(big.beyond, 0xAB, sizeof big.beyond);
  StoreRecord(2, &big.record);

  // The marked bytes directly behind the target reveal a copy that runs too far: the surplus is
  // 0xAB, the marker 0x5A.
  struct {
    JOB_SETTINGS record;
    BYTE canary[64];
  } out;
  std::memset(&out, 0x5A, sizeof out);
  DWORD size = 0;
  ASSERT_EQ(GetPrinterJobSettings(printer, 2, &out.record, &size), 1);
  EXPECT_EQ(size, JOB_SETTINGS_SIZE);
  for (BYTE b : out.canary) ASSERT_EQ(b, 0x5A) << "written past 1384 bytes";
  // The cut limits the bytes copied and corrects nothing inside them, so even the enlarged
  // dmDriverExtra must come back as stored.
  EXPECT_EQ(std::memcmp(&out.record, &big.record, sizeof out.record), 0);

  // Nothing stored per user yet.
  EXPECT_EQ(GetPrinterJobSettings(printer, 9, &out.record), 0);
  JOB_SETTINGS copied{};
  // The return value is the number of bytes copied, 1384, and not the 1984 claimed.
  EXPECT_EQ(CopyJobSettings(&big.record.dm, &copied), JOB_SETTINGS_SIZE);
}

// -4 and -3 ask for the second entry and settle for the only one when the list has just one; -2
// and -1 take the first. 1200 is kept only where it is listed, and with one entry it becomes the
// default 600. 0 and -5 are neither handled codes nor listed values, so they take the default as
// well.
TEST(Resolution, QualityCodesAgainstOneAndTwoEntries) {
  const Resolution two[] = {{600, 600}, {1200, 1200}}, one[] = {{600, 600}};
  const Resolution def{600, 600};
  struct {
    SHORT quality;
    SHORT withTwo, withOne;
  } cases[] = {{-4, 1200, 600}, {-3, 1200, 600}, {-2, 600, 600}, {-1, 600, 600},
               {1200, 1200, 600}, {600, 600, 600}, {0, 600, 600}, {-5, 600, 600}};
  for (auto c : cases) {
    EXPECT_EQ(ChooseResolution(c.quality, two, def), c.withTwo) << "quality " << c.quality << ", two entries";
    EXPECT_EQ(ChooseResolution(c.quality, one, def), c.withOne) << "quality " << c.quality << ", one entry";
  }
}

TEST(Fields, ParseRefusesBadValues) {
  JOB_SETTINGS r{};
  // Each value breaks one rule: above 32767, no digits, empty, below zero for an unsigned field,
  // longer than 31 characters, three values instead of four, 256 in a byte, and three hex bytes
  // for a field of two.
  struct {
    const char *field, *value;
  } bad[] = {{"dmCopies", "40000"}, {"dmCopies", "x"}, {"dmPaperSize", ""}, {"dwPresetIndex", "-1"},
             {"dmFormName", "a name that is much longer than thirty-one characters"},
             {"color.byColorSelection", "1,2,3"}, {"color.byColorSelection", "1,2,3,256"},
             {"reserved1342", "abcdef"}};
  for (auto b : bad) {
    const Field *f = FindField(b.field);
    ASSERT_NE(f, nullptr) << b.field;
    // ParseField returns a reason when it refuses, so a true result here means that the value was
    // turned down.
    EXPECT_TRUE(ParseField(&r, *f, b.value)) << b.field << "=" << b.value << " was accepted";
  }
  JOB_SETTINGS zero{};
  // One record serves all the values, so a partial write by any of them, such as the first three
  // bytes of the colour selection, would show here.
  EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0) << "a refused value changed the record";
  EXPECT_EQ(FindField("nope"), nullptr);
}

} // namespace
} // namespace settingstest
