// `qr770 util NAME OPERATION`: sends one utility or setting job (cleaning,
// test patterns, the information page, reset, head registration, cutter
// positions, sleep timer, special settings...) to a printer through the
// command library, as the printer's maintenance page does, and says which job
// it became and where its bytes went.
#include "command.h"

#if __has_include("QR770GD.h")
#include "QR770GD.h"
#include "job_settings_ops.h"
#include "win/spool.h"
#include "win/text.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qr770cli {
namespace {

// Turns an operation name or a raw --code into a number, runs it through a command context opened
// on the printer, then looks up the resulting job in the spooler's list. The table supplies names,
// codes and help text. The printer is opened first, then job settings are chosen, then the context
// is opened from both; context and printer are closed before reporting. The job id read from the
// context links sending to reporting. Where QR770GD.h is not available, a stub under the same
// command name fails with a message.
struct Operation {
  const char *name;
  DWORD code;
  const char *what;
};

// The operations a person asks for by name; any other code with --code.
constexpr Operation kOperations[] = {
    {"clean", 10, "head cleaning"},
    {"strong-clean", 11, "strong head cleaning"},
    {"light-clean", 28, "light head cleaning"},
    {"test-pattern", 12, "nozzle test pattern"},
    {"info-page", 13, "printer information page"},
    {"registration-pattern", 14, "head registration pattern"},
    {"quality-pattern", 29, "print quality pattern"},
    {"detailed-registration-pattern", 47, "detailed head registration pattern"},
    {"test-label-pattern", 48, "registration pattern on the stored test label (paper 307)"},
    {"reset", 15, "reset the printer settings"},
    {"sleep-timer", 16, "send the sleep timer (printer data APUI_DWSLEEPTIMER)"},
    {"special-settings", 17, "send the special settings (APUI_SPECIALSET, _02, _03)"},
    {"registration", 19, "send the head registration values (APUI_REGPOSITION, APUI_REGPAPERTYPE)"},
    {"ink-reset", 20, "ink counter reset (--param: the ink choice)"},
    {"registration-paper", 21, "send the registration paper type (APUI_REGPAPERTYPE)"},
    {"cutter", 24, "send the cutter positions (APUI_DWCUTSTOPPOS, APUI_DWCUTPOS)"},
    {"tear-off", 31, "send the tear-off setting (APUI_SPECIALTEAROFF)"},
    {"tear-off-request", 42, "ask for the tear-off setting"},
    {"ink-tank-replace", 32, "ink tank replacement"},
    {"ink-tank-release", 33, "ink tank release"},
    {"ink-drain", 45, "ink drain"},
    {"ink-drain-end", 46, "end of the ink drain"},
    {"ink-pass-end", 49, "end of the ink pass"},
};

// Maps a null string to an empty one, which run takes as no output to report.
std::string narrow(const WCHAR *s) { return s ? win::narrow(s) : std::string(); }

// The stream is a parameter because the list goes to stdout for --help and to stderr after a usage
// error.
void list_operations(FILE *out) {
  std::fprintf(out, "operations:\n");
  for (const Operation &op : kOperations) std::fprintf(out, "  %-30s code %-3u %s\n", op.name, op.code, op.what);
  std::fprintf(out, "  %-30s any code 10..60\n", "--code N");
}

bool parse_number(const std::string &text, DWORD &out) {
  if (text.empty()) return false;
  char *end = nullptr;
  // Base 0 lets the prefix choose the notation: 0x1F is 31, 010 is octal 8. The whole text must be
  // used up, so 12x is refused, and out is written only on success.
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (*end || v > 0xFFFFFFFFul) return false;
  out = static_cast<DWORD>(v);
  return true;
}

// The spooler's record of job `id` on `printer`.
bool find_job(const std::u16string &printer, DWORD id, std::string &state, std::string &output, DWORD &size) {
  DWORD needed = 0, count = 0;
  // Asks for the size only, so its result is ignored. The 16 spare bytes keep the buffer non-empty
  // even when needed is 0.
  QrEnumJobs(printer.c_str(), nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed + 16);
  if (!QrEnumJobs(printer.c_str(), buf.data(), static_cast<DWORD>(buf.size()), &needed, &count)) return false;
  const auto *jobs = reinterpret_cast<const QR770_JOB_ENTRY *>(buf.data());
  for (DWORD i = 0; i < count; ++i) {
    if (jobs[i].JobId != id) continue;
    // The texts are copied into strings because the entries lie in buf, which ends with this
    // function.
    state = jobs[i].pResult ? narrow(jobs[i].pResult) : "pending";
    output = narrow(jobs[i].pOutput);
    size = jobs[i].Size;
    return true;
  }
  // The id is not in the list. The outputs are untouched, as they are when the listing itself
  // fails, so run shows the state as unknown with 0 bytes.
  return false;
}

int run(const Args &args) {
  std::string name, op_name;
  DWORD code = 0, param = 0;
  bool have_code = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "--help" || a == "-h") {
      std::printf("usage: qr770 util NAME OPERATION [--param N] | qr770 util NAME --code N [--param N]\n");
      list_operations(stdout);
      return 0;
    } else if (a == "--code" && i + 1 < args.size()) {
      // By now i points at the value, so the message quotes the value. An option given last, with
      // no value after it, fails the test of its own branch and ends as an unknown option.
      if (!parse_number(args[++i], code)) return fail("--code needs a number, not '" + args[i] + "'");
      // A separate flag is needed because 0 is both the initial code and a number that can be
      // given.
      have_code = true;
    } else if (a == "--param" && i + 1 < args.size()) {
      if (!parse_number(args[++i], param)) return fail("--param needs a number, not '" + args[i] + "'");
    } else if (a.rfind("--", 0) == 0) {
      return fail("unknown option '" + a + "' (try 'qr770 util --help')");
    } else if (name.empty()) {
      name = a;
    } else if (op_name.empty()) {
      op_name = a;
    } else {
      return fail("unexpected argument '" + a + "'");
    }
  }
  if (name.empty() || (op_name.empty() && !have_code)) {
    std::fprintf(stderr, "usage: qr770 util NAME OPERATION [--param N] | qr770 util NAME --code N\n");
    list_operations(stderr);
    // Exit code 2 sets a usage error apart from the 1 that fail returns.
    return 2;
  }
  if (!op_name.empty()) {
    if (have_code) return fail("give an operation or --code, not both");
    const Operation *found = nullptr;
    for (const Operation &op : kOperations)
      if (op_name == op.name) found = &op;
    if (!found) return fail("unknown operation '" + op_name + "' (try 'qr770 util --help')");
    code = found->code;
  }

  std::u16string printer_name = win::widen(name);
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(printer_name.c_str(), &printer, &use))
    return fail("cannot open printer '" + name + "': " + QrSpoolLastErrorText());

  // The settings the printer would print with: the user's, the printer's, or the defaults.
  JOB_SETTINGS settings{};
  if (jobsettings::ChooseRenderingJobSettings(nullptr, printer, &settings) == jobsettings::Source::None) {
    // No guard object closes the handle in this function, so each return after OpenPrinterW has to
    // come after a ClosePrinter.
    ClosePrinter(printer);
    return fail("no job settings for '" + name + "': the device file cannot be read");
  }
  COMMAND_CONTEXT *context = OpenCommandTransform(&settings, printer);
  if (!context) {
    ClosePrinter(printer);
    return fail("cannot open the command library on '" + name + "' (device file missing?)");
  }
  // The parameter travels in the context rather than in the call, so it must be set before
  // ExecCommandTransform. It stays 0 without --param.
  context->dwCallerParam = param;
  DWORD result = ExecCommandTransform(context, code, 0);
  // The id lives in the context, so it is read before the context is closed. The context goes
  // before the printer handle it was opened on.
  DWORD job = context->dwLastJobId;
  CloseCommandTransform(context);
  ClosePrinter(printer);

  if (!job) {
    if (result) return 0; // a request whose answer is not awaited
    return fail("code " + std::to_string(code) +
                " sent no job (unknown code, or the printer data it needs is missing)");
  }
  std::string state, output;
  DWORD size = 0;
  // The job is looked up by printer name, as the handle is already closed. A failed lookup changes
  // only the printed text; the exit code follows result.
  if (!find_job(printer_name, job, state, output, size)) state = "unknown";
  std::printf("job %u: code %u, %u bytes, %s", job, code, size, state.c_str());
  if (!output.empty()) std::printf(", sent to %s", output.c_str());
  std::printf("\n");
  // The job line is already on stdout, so a failed job gives that line as well as an error on
  // stderr.
  if (!result) return fail("job " + std::to_string(job) + " failed: " + state);
  return 0;
}

const Registrar registrar({"util", "util NAME OPERATION | --code N [--param N]",
                           "send a utility or setting job (cleaning, patterns, reset, settings)", run});

} // namespace
} // namespace qr770cli

#else
namespace qr770cli {
namespace {
// Keeps the command registered, so that util answers with the reason instead of being missing.
int run(const Args &) { return fail("this build has no command library (gd)"); }
const Registrar registrar({"util", "util NAME OPERATION", "send a utility or setting job (not built)", run});
} // namespace
} // namespace qr770cli
#endif
