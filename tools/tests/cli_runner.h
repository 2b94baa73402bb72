// Runs the qr770 command line as a person would (through the shell, stderr
// folded into stdout) and gives back its exit status and everything it
// printed. Shared by the command line's tests.
#pragma once
#include <stdio.h>
#include <sys/wait.h>

#include <string>

namespace clitest {

struct Result {
  int status;
  std::string output;
};

// `environment` is prefixed to the command (e.g. "QR770_DRIVER_DIR=/x").
inline Result RunCli(const std::string &args, const std::string &environment = {}) {
  std::string command = environment + " " + std::string(QR770_CLI) + " " + args + " 2>&1";
  FILE *p = popen(command.c_str(), "r");
  if (!p) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace clitest
