// The printer, caps and settings commands in one store, step by step: each
// step's exit status and the lines its output must (or must not) hold.
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the command line against a temporary store and checks exit statuses and output texts. The
// first test walks the kSteps table in order through one store, so a step sees what the earlier
// ones left there, then compares the installed colour profiles with the delivered ones. The second
// repeats a few commands with a library folder that lacks the device file. Both set QR770_ROOT,
// which the commands started by RunCli inherit, and both remove their folder at the end.
struct Step {
  const char *args;
  bool succeeds;
  std::vector<const char *> present; // in stdout or stderr
  std::vector<const char *> absent;
};

// Order matters, since the rows share one store. The second "printer add Demo" fails because the
// first one made the printer. The refused dmPaperSize=999 is followed by a plain "settings Demo",
// which must still show 1 and not 999, proving that nothing was stored. After the --user change,
// the user's record shows a dmYResolution of 1200 while the printer's still shows 600, so the two
// records are kept apart. Insert new rows where they do not disturb the state that later rows
// read.
const Step kSteps[] = {
    {"printer add Demo", true, {"added printer 'Demo' on port FILE:"}, {}},
    {"printer add Demo", false, {"cannot add printer 'Demo'"}, {}},
    {"printer add Other --port bogus", false, {"cannot add printer 'Other': unknown port"}, {}},
    {"printer add", false, {"usage: qr770 printer add NAME [--port PORT]"}, {}},
    {"printer list", true, {"Demo\tFILE:"}, {"Other"}},
    {"printer show Demo", true,
     {"APUI_PAPERINFO                 REG_BINARY  ", "APUI_PAPERNUM                  REG_DWORD   27 (0x0000001b)",
      "APUI_DRVHELPNAME               REG_SZ      \"QR770.chm\"", "job settings                   220 + 1164 bytes"},
     {}},
    {"printer show Nobody", false, {"cannot open printer 'Nobody'"}, {}},
    // The device file dump: header, identification, and one record of each kind.
    {"dif", true, {"identification text: \"QR770\\0", "Version 1.13", "1006 values, 2 x 8 bytes: (600, 600) (1200, 1200)"}, {}},
    {"dif " QR770_DRIVER_DIR "/QR770DI.dif 3001 6000 6017 8001", true,
     {"3001 paper (table record 1)", "6000 template, 8 bytes: 1B 4B 04 00 00 00 00 00", "6017 template, 4 bytes: 1B 70 28 00",
      "8001 media table"},
     {}},
    {"dif /nonexistent.dif", false, {"cannot read"}, {}},
    {"caps Demo DC_FIELDS", true, {"DC_FIELDS            0x800d0f"}, {"DC_PAPERS"}},
    {"caps Demo papers", true, {"DC_PAPERS            27", "    256  "}, {}},
    {"caps Demo", true, {"DC_ENUMRESOLUTIONS   2", "  1200 x 1200 dpi", "DC_BINS              1", "  7 (automatic)"}, {}},
    {"caps Demo DC_NOTHING", false, {"unknown capability 'DC_NOTHING'"}, {}},
    {"settings Demo", true, {"from the printer's record (level 2)", "validation: valid"}, {}},
    {"caps Demo mediaready", true, {"DC_MEDIAREADY        1", "  form \""}, {}},
    {"settings Demo --set dmCopies=0 --set dwPresetIndex=12", true,
     {"repaired dmCopies: 0 -> 1", "repaired dwPresetIndex: 12 -> 1", "stored as the printer's job settings"}, {}},
    {"settings Demo --set dmPaperSize=999", false, {"refused, nothing stored: dmPaperSize names no stored paper"}, {}},
    {"settings Demo --set dmFields=0x800D0D", false, {"refused, nothing stored: no paper"}, {}},
    {"settings Demo --set nope=1", false, {"unknown field 'nope'"}, {}},
    {"settings Demo --set dmCopies=x", false, {"bad value for dmCopies: not a number: 'x'"}, {}},
    {"settings Demo --set dmCopies", false, {"--set needs FIELD=VALUE"}, {}},
    {"settings Demo", true, {"from the printer's record (level 2)", "  dmPaperSize                    78  1\n"},
     {"78  999"}},
    {"settings Demo --user --set dmPrintQuality=-3", true,
     {"repaired dmPrintQuality: -3 -> 1200", "stored as the user's job settings"}, {}},
    {"settings Demo --user", true, {"from the user's record (level 9)", "  dmYResolution                  96  1200\n"}, {}},
    {"settings Demo", true, {"  dmYResolution                  96  600\n"}, {}},
    {"printer show Demo", true, {"job settings                   220 + 1164 bytes"}, {}},
};

using clitest::Result;
using clitest::RunCli;

TEST(Cli, PrinterCapsAndSettings) {
  // A writable array, because mkdtemp replaces the X characters in place; tmpl then holds the real
  // path.
  char tmpl[] = "/tmp/qr770-cli-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // Must come before the first RunCli, as the child process takes its environment from this one.
  setenv("QR770_ROOT", tmpl, 1);
  for (const Step &s : kSteps) {
    Result r = RunCli(s.args);
    // Compares success with failure and not the exact code, so the expected text has to tell which
    // error it was.
    EXPECT_EQ(r.status == 0, s.succeeds) << "qr770 " << s.args << " exited " << r.status << ":\n" << r.output;
    for (const char *line : s.present)
      EXPECT_NE(r.output.find(line), std::string::npos) << "qr770 " << s.args << " lacks '" << line << "':\n" << r.output;
    // Texts that would show a leak from another step, such as the refused printer "Other" turning
    // up in the list.
    for (const char *line : s.absent)
      EXPECT_EQ(r.output.find(line), std::string::npos) << "qr770 " << s.args << " holds '" << line << "'";
  }
  // Installing the printer filled the system colour folder with the package's
  // source profiles, where the colour library looks for them.
  const std::filesystem::path delivered = std::filesystem::path(QR770_DRIVER_DIR) / "color";
  // Counted so that an empty delivery folder fails the test below instead of passing with nothing
  // compared.
  int profiles = 0;
  for (const auto &entry : std::filesystem::directory_iterator(delivered)) {
    if (entry.path().extension() != ".icm") continue;
    ++profiles;
    std::filesystem::path installed = std::filesystem::path(tmpl) / "color" / entry.path().filename();
    // Compares sizes, not contents. A missing installed file makes file_size throw, which also
    // fails the test.
    EXPECT_EQ(std::filesystem::file_size(installed), entry.file_size()) << installed;
  }
  EXPECT_GT(profiles, 0) << "no source profiles delivered in " << delivered;
  // With an error code the clean-up does not throw, so leftovers in /tmp do not fail the test.
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
}

// A device library whose device file is missing (a copy of the library
// alone, found first): installation and every device query fail clearly.
TEST(Cli, WithoutTheDeviceFile) {
  char tmpl[] = "/tmp/qr770-cli-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // The library copy and the store are siblings under one root, so a single remove_all clears
  // both.
  std::string root = tmpl, lonely = root + "/lib";
  std::filesystem::create_directories(lonely);
  std::filesystem::copy_file(std::string(QR770_DRIVER_DIR) + "/QR770DI.so", lonely + "/QR770DI.so");
  setenv("QR770_ROOT", (root + "/store").c_str(), 1);
  // Passed as RunCli's environment prefix, so it applies to that one command and leaves this
  // process and the other steps alone.
  const std::string without = "LD_LIBRARY_PATH=" + lonely;
  // Also in order: the first add fails without the device file, the list shows that it left no
  // queue, and the second add, with the file present, creates the printer that the last three
  // steps query without it.
  const struct {
    const char *args;
    bool withoutFile, succeeds;
    const char *present;
  } steps[] = {
      {"printer add Demo", true, false, "the device information file QR770DI.dif cannot be opened"},
      {"printer list", false, true, ""},
      {"printer add Demo", false, true, "added printer 'Demo'"},
      {"caps Demo DC_COPIES", true, true, "DC_COPIES            -1 (not answered)"},
      {"settings Demo --set dmCopies=2", true, false, "refused, nothing stored: the device information file cannot be opened"},
      {"settings Demo --defaults", true, false, "cannot load the defaults"},
  };
  for (const auto &s : steps) {
    Result r = RunCli(s.args, s.withoutFile ? without : "");
    EXPECT_EQ(r.status == 0, s.succeeds) << "qr770 " << s.args << " exited " << r.status << ":\n" << r.output;
    EXPECT_NE(r.output.find(s.present), std::string::npos) << "qr770 " << s.args << ":\n" << r.output;
    // Compared exactly, since a substring search would let extra lines pass.
    if (std::string(s.args) == "printer list") {
      EXPECT_EQ(r.output, "") << "a failed installation left its queue";
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

} // namespace
