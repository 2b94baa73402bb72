// qr770 util and qr770 jobs run as a person runs them, step by step in one
// temporary store: named operations and --code, jobs that need printer data
// that is missing, bad input, and the job list.
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the qr770 command once for each table row against a new temporary root, and checks whether
// it exits with status 0 and which pieces of text it prints. The rows share one store and run in
// order, so later rows depend on earlier ones: the first adds the printer that the rest use. A
// failed expectation does not end the loop, so one broken row can make later ones fail too.
struct UtilStep {
  const char *args;
  bool succeeds;
  std::vector<const char *> present; // in stdout or stderr
};

// Job numbers advance only on rows that send a job. Codes 18 and 19 send none, so ink-reset after
// them is still job 4. A new sending row shifts the numbers below it and in the job list.
const UtilStep kUtilSteps[] = {
    {"printer add Demo", true, {"added printer 'Demo'"}},
    {"util Demo clean", true, {"job 1: code 10, 16 bytes, printed, sent to ", "/output/Demo-0001.prn"}},
    {"util Demo test-pattern", true, {"job 2: code 12, 104 bytes, printed"}},
    {"util Demo --code 15", true, {"job 3: code 15, 16 bytes, printed"}},
    {"util Demo registration", false, {"code 19 sent no job"}},
    {"util Demo --code 18", false, {"code 18 sent no job"}},
    {"util Demo ink-reset --param 0x102", true, {"job 4: code 20, 16 bytes"}},
    {"util Demo bogus", false, {"unknown operation 'bogus'"}},
    {"util Demo clean --code 10", false, {"give an operation or --code, not both"}},
    {"util Demo --code x", false, {"--code needs a number, not 'x'"}},
    {"util Nobody clean", false, {"cannot open printer 'Nobody'"}},
    {"util", false, {"usage: qr770 util NAME OPERATION", "info-page", "special-settings"}},
    {"jobs Demo", true,
     {"JOB    STATE", "1      printed           16", "2      printed          104", "// *** Utility Command *** //",
      "4      printed           16"}},
    {"jobs", false, {"usage: qr770 jobs NAME"}},
};


TEST(CliUtil, UtilityJobsAndJobList) {
  // A writable array, since mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/qr770-cli-util-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("QR770_ROOT", tmpl, 1);
  setenv("QR770_FIXED_CLOCK", "202612181105", 1);
  for (const UtilStep &s : kUtilSteps) {
    auto [status, output] = clitest::RunCli(s.args);
    EXPECT_EQ(status == 0, s.succeeds) << "qr770 " << s.args << " exited " << status << ":\n" << output;
    for (const char *line : s.present)
      EXPECT_NE(output.find(line), std::string::npos) << "qr770 " << s.args << " lacks '" << line << "':\n" << output;
  }
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  unsetenv("QR770_FIXED_CLOCK");
}

} // namespace
