// The spooler document of a utility job: a step that fails aborts the
// document so nothing reaches the port, and writes loop until the spooler has
// taken every byte.
#include "gd_fixture.h"
#include "spool_document.h"

namespace gdtest {
namespace {

class Document : public GdTest {
protected:
  COMMAND_CONTEXT context{};
  void SetUp() override {
    GdTest::SetUp();
    AddPrinter("FILE:");
    context.hPrinter = printer;
  }
  std::size_t Delivered() {
    std::error_code ec;
    std::size_t n = 0;
    for (auto &entry : std::filesystem::directory_iterator(root + "/output", ec)) (void)entry, ++n;
    return n;
  }
};

TEST_F(Document, FailedStepAbortsTheDocument) {
  struct Row {
    const char *name;
    std::function<DWORD(DWORD, BYTE *, DWORD *)> second;
  } rows[] = {
      {"a builder that fails", [](DWORD, BYTE *, DWORD *) -> DWORD { return 0; }},
      {"a length beyond the buffer", [](DWORD n, BYTE *, DWORD *l) -> DWORD { return *l = n + 1, 1; }},
  };
  for (const Row &row : rows) {
    {
      gd::SpoolDocument doc(context, gd::kSettingDocument);
      ASSERT_TRUE(doc.started()) << row.name;
      EXPECT_TRUE(doc.command([](DWORD n, BYTE *d, DWORD *l) -> DWORD {
        if (n < 4) return 0;
        std::memcpy(d, "\x1B\x4B\x00\x00", 4);
        return *l = 4, 1;
      })) << row.name;
      EXPECT_FALSE(doc.command(row.second)) << row.name;
      EXPECT_FALSE(doc.command([](DWORD, BYTE *, DWORD *l) -> DWORD { return *l = 0, 1; }))
          << row.name << ": no command after a failed one";
      EXPECT_FALSE(doc.end()) << row.name;
    }
    std::vector<Job> jobs = Jobs();
    ASSERT_FALSE(jobs.empty());
    EXPECT_TRUE(jobs.back().status & JOB_STATUS_DELETED) << row.name << " status " << jobs.back().status;
    EXPECT_TRUE(jobs.back().output.empty()) << row.name << " went to " << jobs.back().output;
  }
  EXPECT_EQ(Delivered(), 0u);
}

// More bytes than one WritePrinter call takes: every byte arrives, in order.
TEST_F(Document, WriteAllLoopsOverPartialWrites) {
  Bytes big(3 * 1024 * 1024 + 17);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + (i >> 12));
  {
    gd::SpoolDocument doc(context, gd::kUtilityDocument);
    ASSERT_TRUE(doc.started());
    ASSERT_TRUE(gd::write_all(printer, big));
    ASSERT_TRUE(doc.end());
  }
  std::vector<Job> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, "// *** Utility Command *** //");
  Bytes got = read_file(jobs[0].output);
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big);
}

// Without a started document nothing is written.
TEST_F(Document, WriteWithoutDocumentFails) {
  const BYTE one = 0x1B;
  EXPECT_FALSE(gd::write_all(printer, {&one, 1}));
}

} // namespace
} // namespace gdtest
