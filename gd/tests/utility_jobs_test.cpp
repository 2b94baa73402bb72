// Every code of the dispatch's utility and setting range, byte for byte, as
// the printer receives it on a FILE: queue and on a socket port; the printer
// data each job reads with its missing-value rules; the stored test label of
// code 48; and the paths that must deliver nothing.
#include "gd_fixture.h"

#include <map>
#include <optional>

namespace gdtest {
namespace {

// The prefix that op, m and utility put before their commands; code 60 expects it with nothing
// after it.
const Bytes K = hex("1B 4B 04 00 00 00 00 00");
const char *kSetting = "// *** Setting Command *** //";
const char *kUtility = "// *** Utility Command *** //";

// The 04 00 counts the four bytes after it: 01, the selector and two zeros. The selector fills one
// byte, so op(10) ends in 01 0A 00 00.
Bytes op(int selector) { return cat({K, hex("1B 63 04 00 01"), Bytes{std::uint8_t(selector)}, hex("00 00")}); }
// Nothing is counted or measured here: the text must already hold every byte that follows 1B 6D.
Bytes m(const std::string &items) { return cat({K, hex("1B 6D " + items)}); }

// The page set-up of GdTest::Settings() with the margins kept (mode 2);
// `length` replaces the paper length word (bytes 2..3).
Bytes page_setup(const char *length = "05 89") {
  // The 28 00 announces 40 bytes, and `length` supplies two of them, so a replacement must also be
  // exactly two hex bytes.
  return hex(std::string("1B 70 28 00 01 03 ") + length +
             " 09 3A 00 2F 05 2A 00 2F 08 DB 00 00 00 3A 01 20 04 00 00 02 00 00 00 00 00 00 02 58 02 58 04 B0 04 B0 00 00");
}
Bytes utility(int v, const char *length = "05 89") {
  // Twelve ASCII digits, compared literally, so the expected bytes match only while the jobs run
  // under this same clock.
  const std::string clock = "202612181105";
  Bytes stamp(clock.begin(), clock.end());
  // The 18 00 announces 24 bytes: a zero, `v`, the 12 clock digits and 10 zeros. A clock text of
  // another length would need different padding.
  return cat({K, hex("1B 7A 18 00 00"), Bytes{std::uint8_t(v)}, stamp, Bytes(10, 0), page_setup(length),
              hex("1B 6E 04 00 00 01 00 00 1B 73 04 00 01 02 01 00 1B 73 04 00 01 02 02 00")});
}

// One expectation, shared by the file, socket and missing-value tests. `bytes` is compared only
// when `document` is set, so rows without a job leave it empty.
struct Row {
  DWORD code;
  DWORD result;
  const char *document; // null: no job at all
  Bytes bytes;
};

// With every printer data value the jobs read present.
std::vector<Row> full_data_rows() {
  // The 20 bytes (0x14) code 19 sends: the paper type 02, then bytes 3, 0, 1, 2 of the stored
  // positions, four zeros, bytes 9, 6, 7, 8 and seven zeros. Stored bytes 4, 5, 10 and 11 do not
  // appear.
  const char *reg_raw = "02 43 40 41 42 00 00 00 00 49 46 47 48 00 00 00 00 00 00 00";
  // Values here mirror StoreEverything, so the two must change together. Code 21 is spelled with
  // hex instead of m because its job is expected without the K prefix.
  return {
      {10, 1, kSetting, op(2)},
      {11, 1, kSetting, op(1)},
      {12, 1, kUtility, utility(1)},
      {13, 1, kUtility, utility(3)},
      {14, 1, kUtility, utility(0)},
      {15, 1, kSetting, m("01 00 49 01 00 00")},
      {16, 1, kSetting, m("02 00 54 01 00 04 1E 00 00 00 57 01 00 00")},
      {17, 1, kSetting, m("02 00 58 01 00 04 11 22 33 00 57 01 00 00")},
      {18, 0, nullptr, {}},
      {19, 1, kSetting, m(std::string("02 00 52 01 00 14 ") + reg_raw + " 57 01 00 00")},
      {20, 1, kSetting, m("03 00 57 01 00 00")},
      {21, 1, kSetting, hex("1B 6D 01 00 52 02 00 04 02 00 00 00")},
      {22, 1, kSetting, m("01 00 72 01 00 00")},
      {23, 1, kSetting, m("01 00 72 1B 00 00")},
      {24, 1, kSetting, m("02 00 51 01 00 04 05 0A 00 00 57 01 00 00")},
      {25, 0, nullptr, {}},
      {26, 0, nullptr, {}},
      {27, 0, nullptr, {}},
      {28, 1, kSetting, op(0)},
      {29, 1, kUtility, utility(4)},
      {30, 0, nullptr, {}},
      {31, 1, kSetting, m("01 00 74 01 00 04 07 00 00 00")},
      {32, 1, kSetting, op(5)},
      {33, 1, kSetting, op(4)},
      {34, 1, kSetting, m("01 00 5A 01 00 08 00 00 00 00 00 00 00 00")},
      {35, 1, kSetting, m("01 00 50 03 00 00")},
      {36, 1, kSetting, m("01 00 50 02 00 04 01 01 00 00")},
      {37, 1, kSetting, m("01 00 50 02 00 04 02 01 00 00")},
      {38, 1, kSetting, m("01 00 50 02 00 04 00 01 00 00")},
      {39, 1, kSetting, m("01 00 50 01 00 04 01 00 00 00")},
      {40, 1, kSetting, m("01 00 50 01 00 04 02 00 00 00")},
      {41, 1, kSetting, m("01 00 50 01 00 04 00 00 00 00")},
      {42, 1, kSetting, m("01 00 74 02 00 00")},
      {43, 0, nullptr, {}},
      {44, 0, nullptr, {}},
      {45, 1, kSetting, op(7)},
      {46, 1, kSetting, op(8)},
      {47, 1, kUtility, utility(5)},
      {48, 1, kUtility, utility(10, "06 75")},
      {49, 1, kSetting, op(9)},
      {50, 1, kSetting, m("01 00 4D 01 00 04 01 00 00 00")},
      {51, 1, kSetting, m("01 00 4D 01 00 04 00 00 00 00")},
      {52, 1, kSetting, op(10)},
      {53, 1, kSetting, m("01 00 4D 02 00 02 00 00")},
      {54, 1, kSetting, m("01 00 4D 03 00 04 01 03 00 00")},
      {55, 1, kSetting, m("01 00 4D 04 00 04 02 01 00 00")},
      {56, 1, kSetting, m("01 00 4D 04 00 04 02 00 00 00")},
      {57, 1, kSetting, op(11)},
      {58, 1, kSetting, op(12)},
      {59, 1, kSetting, m("01 00 4D 05 00 04 03 00 00 00")},
      {60, 1, kSetting, K}, // selector 13 adds nothing
      {61, 0, nullptr, {}},
      {0, 0, nullptr, {}},
      {5, 0, nullptr, {}},
      {9, 0, nullptr, {}},
      {1000, 0, nullptr, {}},
  };
}

// Differs from the caller's paper only in id and length, so the page set-up of code 48 differs
// from the others only in its length word.
PAPER_INFO test_label() {
  PAPER_INFO p = GdTest::Settings().PaperInfo;
  p.dwPaperId = 307;
  // 700 tenths of a millimetre at 600 dpi make 1653 dots, 0x0675, which is the "06 75" expected
  // for code 48.
  p.dwPaperLength = 700;
  return p;
}

class UtilityJobs : public GdTest {
protected:
  // Needs the queue from AddPrinter first. The values are mostly distinct, so a job that read the
  // wrong one would show it in its bytes: 30 appears as 1E in code 16, and 7 as 07 in code 31.
  void StoreEverything() {
    SetDword(u"APUI_DWSLEEPTIMER", 30);
    SetBinary(u"APUI_SPECIALSET", {0x11});
    SetBinary(u"APUI_SPECIALSET_02", {0x22});
    SetBinary(u"APUI_SPECIALSET_03", {0x33});
    Bytes positions;
    // Each byte carries its own index, 0x40 for the first to 0x4B for the twelfth, which makes the
    // reordering in code 19 visible.
    for (int i = 0; i < 12; ++i) positions.push_back(std::uint8_t(0x40 + i));
    SetBinary(u"APUI_REGPOSITION", positions);
    SetBinary(u"APUI_REGPAPERTYPE", {2});
    // Wider than a byte on purpose of the check: code 24 expects 05 0A, so just the low byte of
    // 0x105 may go out.
    SetDword(u"APUI_DWCUTSTOPPOS", 0x105);
    SetDword(u"APUI_DWCUTPOS", 0x0A);
    SetDword(u"APUI_SPECIALTEAROFF", 7);
    // The test label is stored second, so code 48 has to look past the first entry to find it.
    StorePapers({Settings().PaperInfo, test_label()});
  }
  // The count and the records are two separate values; the records are stored back to back as raw
  // memory, so both must be written together.
  void StorePapers(const std::vector<PAPER_INFO> &papers) {
    SetDword(u"APUI_PAPERNUM", static_cast<DWORD>(papers.size()));
    Bytes all(papers.size() * sizeof(PAPER_INFO));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!papers.empty()) std::memcpy(all.data(), papers.data(), all.size());
    SetBinary(u"APUI_PAPERINFO", all);
  }

  // Runs `row` and checks its result, the job it made and the bytes `sent`
  // (which reads them from wherever the port put them).
  void Check(const Row &row, const std::function<Bytes(const Job &)> &sent) {
    // Earlier jobs stay listed on the queue, so a new one is recognised by the count growing by
    // one and read from the back.
    std::size_t before = Jobs().size();
    // A fresh record for every row, because code 48 writes its label into the one it is given.
    JOB_SETTINGS s = Settings();
    // No expected row contains 0x1234, so a job that let this argument into its output would fail
    // the byte comparison.
    DWORD result = Run(row.code, s, 0x1234);
    EXPECT_EQ(result, row.result) << "code " << row.code;
    std::vector<Job> jobs = Jobs();
    if (!row.document) {
      EXPECT_EQ(jobs.size(), before) << "code " << row.code << " made a job";
      // Leaves before `sent` is called, as there is no output to read; the socket test checks for
      // silence itself.
      return;
    }
    ASSERT_EQ(jobs.size(), before + 1) << "code " << row.code;
    const Job &job = jobs.back();
    EXPECT_EQ(job.document, row.document) << "code " << row.code;
    EXPECT_EQ(job.datatype, "RAW") << "code " << row.code;
    EXPECT_EQ(show(sent(job)), show(row.bytes)) << "code " << row.code;
  }
};

TEST_F(UtilityJobs, EveryCodeOnFileQueue) {
  AddPrinter("FILE:");
  StoreEverything();
  for (const Row &row : full_data_rows()) Check(row, [](const Job &job) { return read_file(job.output); });
}

TEST_F(UtilityJobs, EveryCodeOnSocketPort) {
  Listener listener;
  // The listener has to exist first, since its port number becomes part of the queue's port name.
  AddPrinter("socket://127.0.0.1:" + std::to_string(listener.port()));
  StoreEverything();
  for (const Row &row : full_data_rows()) {
    Check(row, [&](const Job &) { return listener.receive(); });
    if (!row.document) {
      // Stray bytes are caught here, at the code that sent them, and not in the next row's
      // comparison. The short wait keeps the silent rows quick.
      EXPECT_TRUE(listener.receive(std::chrono::milliseconds(100)).empty()) << "code " << row.code;
    }
  }
}

// Missing values: some jobs send 0, others send nothing; a value of the wrong
// size counts as missing.
TEST_F(UtilityJobs, MissingPrinterData) {
  AddPrinter("FILE:");
  // `store` runs on a queue whose values have just been wiped, so it sets up everything its row
  // depends on.
  struct Case {
    const char *name;
    std::function<void()> store;
    Row row;
  };
  std::vector<Case> cases = {
      {"16 without a timer", [] {}, {16, 1, kSetting, m("02 00 54 01 00 04 00 00 00 00 57 01 00 00")}},
      {"16 with a 2-byte timer", [this] { SetBinary(u"APUI_DWSLEEPTIMER", {30, 0}); },
       {16, 1, kSetting, m("02 00 54 01 00 04 00 00 00 00 57 01 00 00")}},
      {"17 without the third byte", [this] { SetBinary(u"APUI_SPECIALSET", {1}), SetBinary(u"APUI_SPECIALSET_02", {2}); },
       {17, 0, nullptr, {}}},
      {"19 without the paper type", [this] { SetBinary(u"APUI_REGPOSITION", Bytes(12, 1)); }, {19, 0, nullptr, {}}},
      {"19 with 11 position bytes",
       [this] { SetBinary(u"APUI_REGPOSITION", Bytes(11, 1)), SetBinary(u"APUI_REGPAPERTYPE", {1}); },
       {19, 0, nullptr, {}}},
      {"21 with a 4-byte paper type", [this] { SetDword(u"APUI_REGPAPERTYPE", 1); }, {21, 0, nullptr, {}}},
      {"24 without the cut position", [this] { SetDword(u"APUI_DWCUTSTOPPOS", 1); }, {24, 0, nullptr, {}}},
      {"31 without a value", [] {}, {31, 1, kSetting, m("01 00 74 01 00 04 00 00 00 00")}},
      {"42 without a value", [] {}, {42, 1, kSetting, m("01 00 74 02 00 00")}},
      {"48 without stored papers", [] {}, {48, 0, nullptr, {}}},
      {"48 without the test label", [this] { StorePapers({Settings().PaperInfo}); }, {48, 1, kUtility, utility(10)}},
  };
  for (const Case &c : cases) {
    // All cases share one queue, so every value StoreEverything or a case can set is removed
    // first. Otherwise the 2-byte timer of one case, for example, would linger into the next. A
    // new value name belongs in this list too.
    for (const char16_t *name : {u"APUI_DWSLEEPTIMER", u"APUI_SPECIALSET", u"APUI_SPECIALSET_02", u"APUI_SPECIALSET_03",
                                 u"APUI_REGPOSITION", u"APUI_REGPAPERTYPE", u"APUI_DWCUTSTOPPOS", u"APUI_DWCUTPOS",
                                 u"APUI_SPECIALTEAROFF", u"APUI_PAPERNUM", u"APUI_PAPERINFO"})
      DeletePrinterDataW(printer, name);
    c.store();
    // Codes 16, 19 and 48 occur twice, and Check's messages give just the code, so the trace tells
    // the cases apart.
    SCOPED_TRACE(c.name);
    Check(c.row, [](const Job &job) { return read_file(job.output); });
  }
}

// Code 48 prints on the stored test label and leaves it in the caller's record.
TEST_F(UtilityJobs, TestLabelReplacesCallersPaper) {
  AddPrinter("FILE:");
  StoreEverything();
  JOB_SETTINGS s = Settings();
  ASSERT_EQ(Run(48, s), 1u);
  EXPECT_EQ(s.PaperInfo.dwPaperId, 307u);
  EXPECT_EQ(s.PaperInfo.dwPaperLength, 700u);
}

// A one-plane job's utility print carries the page set-up of a four-plane
// job; the caller's record keeps its single plane.
TEST_F(UtilityJobs, OnePlaneSettingsPrintFourPlanePage) {
  AddPrinter("FILE:");
  JOB_SETTINGS s = Settings();
  s.color.nPlanes = 1;
  ASSERT_EQ(Run(12, s), 1u);
  EXPECT_EQ(s.color.nPlanes, 1);
  std::vector<Job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The same bytes as the code 12 row, which was run with the planes left as Settings() gives
  // them.
  EXPECT_EQ(show(read_file(jobs[0].output)), show(utility(1)));
}

// A port that refuses the connection fails the job, which is kept as failed;
// code 42 still answers 1.
TEST_F(UtilityJobs, FailingPortFailsTheJob) {
  int closed_port;
  {
    // The inner scope destroys the listener but keeps its port number, giving a port where nothing
    // is listening.
    Listener gone;
    closed_port = gone.port();
  }
  AddPrinter("socket://127.0.0.1:" + std::to_string(closed_port));
  JOB_SETTINGS s = Settings();
  EXPECT_EQ(Run(10, s), 0u);
  EXPECT_EQ(Run(42, s), 1u);
  std::vector<Job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const Job &job : jobs) {
    EXPECT_TRUE(job.status & JOB_STATUS_ERROR) << job.id << " status " << job.status << " " << job.result;
    EXPECT_FALSE(job.status & JOB_STATUS_PRINTED) << job.id;
  }
}

// When the document cannot be started nothing is delivered; code 42 still
// answers 1.
TEST_F(UtilityJobs, NoDocumentNoJob) {
  AddPrinter("FILE:");
  JOB_SETTINGS s = Settings();
  // Opened while the queue still exists; deleting it afterwards makes the failure fall on starting
  // the document, not on opening the context.
  COMMAND_CONTEXT *c = OpenCommandTransform(&s, printer);
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(QrDeletePrinter(u"Korvo")) << QrSpoolLastErrorText();
  EXPECT_EQ(ExecCommandTransform(c, 10, 0), 0u);
  EXPECT_EQ(ExecCommandTransform(c, 12, 0), 0u);
  EXPECT_EQ(ExecCommandTransform(c, 42, 0), 1u);
  EXPECT_EQ(CloseCommandTransform(c), 1u);
  std::error_code ec;
  std::size_t delivered = 0;
  // With the error code, a missing output directory gives an empty range instead of an exception
  // and counts as nothing delivered.
  for (auto &entry : std::filesystem::directory_iterator(root + "/output", ec)) (void)entry, ++delivered;
  EXPECT_EQ(delivered, 0u);
}

} // namespace
} // namespace gdtest
