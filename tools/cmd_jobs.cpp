// `qr770 jobs NAME`: the printer's jobs, oldest first, with their state, size,
// document name and where their bytes went.
#include "command.h"

#include "win/spool.h"
#include "win/text.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace qr770cli {
namespace {

// A null pointer becomes an empty string, so a job without a document, output or result prints
// blank there.
std::string narrow(const WCHAR *s) { return s ? win::narrow(s) : std::string(); }

// Status is a set of bits and several can be on at once, so the order of the tests decides the
// word. A job with both JOB_STATUS_DELETED and JOB_STATUS_ERROR is "cancelled", and one with none
// of the tested bits is "pending".
std::string state_of(const QR770_JOB_ENTRY &job) {
  if (job.Status & JOB_STATUS_DELETED) return "cancelled";
  if (job.Status & JOB_STATUS_ERROR) return "failed";
  if (job.Status & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE)) return "printed";
  if (job.Status & JOB_STATUS_SPOOLING) return "spooling";
  if (job.Status & JOB_STATUS_PRINTING) return "printing";
  return "pending";
}

int run(const Args &args) {
  if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: qr770 jobs NAME\n");
    return 2;
  }
  std::u16string printer = win::widen(args[0]);
  DWORD needed = 0, count = 0;
  // This call has no buffer and serves to fill needed, so ERROR_INSUFFICIENT_BUFFER is the
  // expected answer and not a failure.
  if (!QrEnumJobs(printer.c_str(), nullptr, 0, &needed, &count) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return fail("cannot list the jobs of '" + args[0] + "': " + QrSpoolLastErrorText());
  // The spare 16 bytes keep the buffer from being empty when needed is 0.
  std::vector<BYTE> buf(needed + 16);
  if (!QrEnumJobs(printer.c_str(), buf.data(), static_cast<DWORD>(buf.size()), &needed, &count))
    return fail("cannot list the jobs of '" + args[0] + "': " + QrSpoolLastErrorText());
  const auto *jobs = reinterpret_cast<const QR770_JOB_ENTRY *>(buf.data());
  std::printf("%-6s %-10s %9s  %-19s  %-32s %s\n", "JOB", "STATE", "BYTES", "SUBMITTED", "DOCUMENT", "OUTPUT");
  for (DWORD i = 0; i < count; ++i) {
    const QR770_JOB_ENTRY &j = jobs[i];
    char when[32] = "";
    std::time_t t = static_cast<std::time_t>(j.Submitted);
    std::tm local{};
    // If the time cannot be converted, when stays empty and the column is blank.
    if (localtime_r(&t, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::string output = narrow(j.pOutput);
    std::string result = narrow(j.pResult);
    // A failed job shows its reason in brackets after the output, or alone when there is no
    // output.
    if (state_of(j) == "failed" && !result.empty()) output += output.empty() ? result : " (" + result + ")";
    std::printf("%-6u %-10s %9u  %-19s  %-32s %s\n", j.JobId, state_of(j).c_str(), j.Size, when,
                narrow(j.pDocument).c_str(), output.c_str());
  }
  return 0;
}

const Registrar registrar({"jobs", "jobs NAME", "list a printer's jobs with state, size and output", run});

} // namespace
} // namespace qr770cli
