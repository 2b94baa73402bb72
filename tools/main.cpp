// Entry of the qr770 command line: dispatches to the registered sub-commands.
#include "command.h"

#include <cstdio>
#include <cstring>

namespace qr770cli {

// Keeps the list of sub-commands, prints the usage from it and runs the one named by the first
// argument. The list is a local static, built on first call, so registering works even from
// another file's static initialiser.
std::vector<Command> &registry() {
  static std::vector<Command> list;
  return list;
}
void register_command(const Command &command) { registry().push_back(command); }
const std::vector<Command> &commands() { return registry(); }

int fail(const std::string &message) {
  std::fprintf(stderr, "qr770: %s\n", message.c_str());
  return 1;
}

} // namespace qr770cli

static void usage(FILE *out) {
  std::fprintf(out, "usage: qr770 COMMAND [ARGS...]\n\ncommands:\n");
  for (const auto &c : qr770cli::commands()) {
    // A usage of up to 44 characters shares its line with the summary; a longer one pushes it
    // below, in the same column.
    if (std::strlen(c.usage) <= 44)
      std::fprintf(out, "  %-44s %s\n", c.usage, c.summary);
    else
      std::fprintf(out, "  %s\n  %-44s %s\n", c.usage, "", c.summary);
  }
}

int main(int argc, char **argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    // Help that was asked for succeeds on stdout; a missing command is an error, status 2.
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const auto &c : qr770cli::commands()) {
    if (std::strcmp(c.name, argv[1]) == 0) {
      qr770cli::Args args(argv + 2, argv + argc);
      try {
        return c.run(args);
      } catch (const std::exception &e) {
        // Exceptions from a command end as one line and status 1.
        return qr770cli::fail(e.what());
      }
    }
  }
  std::fprintf(stderr, "qr770: unknown command '%s' (try 'qr770 --help')\n", argv[1]);
  return 2;
}
