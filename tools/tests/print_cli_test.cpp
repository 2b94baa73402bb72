// qr770 print as a person runs it: inputs it cannot use are refused with one
// line and nothing reaches the spooler; a good label becomes one printed job
// whose bytes are where the command says.
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using clitest::Result;
using clitest::RunCli;

// Runs the print command end to end, with a new store for each test. SetUp makes a temporary
// folder, points QR770_ROOT at it and adds the printer Demo; TearDown deletes the folder. The
// tests then cover refused input, one printed label, and a form that is recorded, printed over and
// deleted. OutputFiles counts what arrived in the store's output folder, which is how they tell
// whether a job was really sent.
class PrintCli : public ::testing::Test {
protected:
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/qr770-print-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    setenv("QR770_ROOT", root.c_str(), 1);
    // Every test prints to Demo, so a failure here stops the test before its body runs.
    ASSERT_EQ(RunCli("printer add Demo").status, 0);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  size_t OutputFiles() const {
    std::error_code ec;
    size_t n = 0;
    // When the output folder does not exist, opening it sets ec and the loop ends at once, giving
    // 0: no folder means that nothing was sent.
    for (auto it = std::filesystem::directory_iterator(root + "/output", ec); !ec && it != std::filesystem::directory_iterator(); ++it) ++n;
    return n;
  }
};

TEST_F(PrintCli, BadInputSendsNothing) {
  const std::string label = QR770_SAMPLE_LABEL;
  const std::string text_file = root + "/notes.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // command reads it.
  std::ofstream(text_file) << "not a picture\n";
  const std::string broken_png = root + "/broken.png";
  // Starts with a genuine PNG signature so that the file is taken for a PNG and fails later, while
  // being read; without it the row would get the "neither a PDF, a PNG nor a JPEG" message
  // instead.
  std::ofstream(broken_png, std::ios::binary) << "\x89PNG\r\n\x1a\n" << "garbage";
  struct Row {
    std::string args, line;
  } rows[] = {
      {"print Demo " + root + "/missing.pdf", "cannot read '" + root + "/missing.pdf'"},
      {"print Demo " + text_file, "is neither a PDF, a PNG nor a JPEG file"},
      {"print Demo " + broken_png, "cannot read the image"},
      {"print Demo " + label + " --pages 2", "page range '2' is outside the document (1 page)"},
      {"print Demo " + label + " --pages 1-3", "is outside the document"},
      {"print Demo " + label + " --pages 0", "bad page range '0'"},
      {"print Demo " + label + " --set dmNothing=1", "unknown field 'dmNothing'"},
      {"print Demo " + label + " --set dmCopies=many", "bad value for dmCopies"},
      {"print Demo " + label + " --set dmPaperSize=999", "the job settings are refused, nothing sent"},
      {"print Demo " + label + " --copies 0", "--copies needs a number"},
      {"print Nobody " + label, "cannot open printer 'Nobody'"},
      {"print Demo " + label + " " + root + "/missing.png", "cannot read '" + root + "/missing.png'"},
      {"print Demo " + label + " --form-mode 2", "the form options need --form-record FILE.ofe or --form FILE.ofe"},
      {"print Demo " + label + " --form a.ofe --form-record b.ofe", "cannot be used together"},
      {"print Demo " + label + " --form-record b.ofe --delete-form", "go with --form"},
      {"print Demo " + label + " --form a.ofe --form-mode 4", "--form-mode needs 2"},
      {"print Demo " + label + " --form a.ofe --form-page 70000", "--form-page needs a form page id"},
      {"print Demo " + label + " --form " + root + "/a.ofe --form-mode 2", "prints with a form in mode 3"},
  };
  for (const Row &r : rows) {
    Result res = RunCli(r.args);
    EXPECT_NE(res.status, 0) << r.args << ":\n" << res.output;
    EXPECT_NE(res.output.find(r.line), std::string::npos) << r.args << " lacks '" << r.line << "':\n" << res.output;
    // Exactly one newline, so the refusal is a single line with no usage text or second error
    // after it.
    EXPECT_EQ(std::count(res.output.begin(), res.output.end(), '\n'), 1) << r.args << ":\n" << res.output;
  }
  // Checked once after all the rows: a job sent by any of them would still show in the list or the
  // output folder.
  Result jobs = RunCli("jobs Demo");
  EXPECT_EQ(jobs.output.find("printed"), std::string::npos) << jobs.output;
  EXPECT_EQ(OutputFiles(), 0u);
}

TEST_F(PrintCli, PrintsTheSampleLabel) {
  // Two copies of one page are still expected to be reported as "1 page" and to leave one output
  // file.
  Result res = RunCli(std::string("print Demo ") + QR770_SAMPLE_LABEL + " --copies 2 --pages 1");
  ASSERT_EQ(res.status, 0) << res.output;
  const std::string marker = ", sent to ";
  size_t at = res.output.find(marker);
  ASSERT_NE(at, std::string::npos) << res.output;
  // A reverse search limited to position 0 tests that the output starts with this text. The job
  // number is 1 because the store is new.
  EXPECT_EQ(res.output.rfind("job 1: 1 page, ", 0), 0u) << res.output;
  std::string path = res.output.substr(at + marker.size());
  // The path runs to the end of the output, so the closing newline has to go before it can name a
  // file.
  path.erase(path.find_last_not_of("\n") + 1);
  std::error_code ec;
  EXPECT_GT(std::filesystem::file_size(path, ec), 1000u) << path;
  EXPECT_EQ(OutputFiles(), 1u);
}

// A label recorded as a form, then printed over: recording sends no page,
// printing with the form sends the form's commands and the page.
TEST_F(PrintCli, RecordsAFormAndPrintsWithIt) {
  const std::string form = root + "/label.ofe";
  Result rec = RunCli(std::string("print Demo ") + QR770_SAMPLE_LABEL + " --form-record " + form + " --form-name Sample");
  // Fatal on failure, because the steps below need the recorded form.
  ASSERT_EQ(rec.status, 0) << rec.output;
  std::error_code ec;
  ASSERT_GT(std::filesystem::file_size(form, ec), 1000u) << rec.output;
  Result info = RunCli("form info " + form);
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Sample"), std::string::npos) << info.output;

  // Uses mode 3, as mode 2 is refused for printing with a form. The --delete-form here also sets
  // up the last step, which needs the file gone.
  Result over = RunCli(std::string("print Demo ") + QR770_SAMPLE_LABEL + " --form " + form + " --form-mode 3 --delete-form");
  ASSERT_EQ(over.status, 0) << over.output;
  EXPECT_NE(over.output.find("printed"), std::string::npos) << over.output;
  EXPECT_FALSE(std::filesystem::exists(form)) << "--delete-form keeps the form file";
  // A form that is gone fails the job at its start: nothing more is printed.
  Result gone = RunCli(std::string("print Demo ") + QR770_SAMPLE_LABEL + " --form " + form);
  EXPECT_NE(gone.status, 0) << gone.output;
}

} // namespace
