// The qr770 command line: each sub-command lives in its own cmd_*.cpp file and
// registers itself here with its name, one-line summary and runner.
#pragma once
#include <string>
#include <vector>

namespace qr770cli {

using Args = std::vector<std::string>;
// Returns the process exit code. Errors: one clear line on stderr, non-zero.
using Runner = int (*)(const Args &args);

struct Command {
  const char *name;
  const char *usage;   // e.g. "printer add NAME [--port PORT]"
  const char *summary;
  Runner run;
};

void register_command(const Command &command);
const std::vector<Command> &commands();

struct Registrar {
  explicit Registrar(const Command &command) { register_command(command); }
};

// Prints "qr770: MESSAGE" on stderr and returns 1, for `return fail(...)`.
int fail(const std::string &message);

} // namespace qr770cli
