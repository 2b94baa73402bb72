// Fuzzes the job settings validation with hostile records and stored papers.
// A record validation accepts must stay acceptable when validated again.
#include "fuzz_input.h"
#include "job_settings_fields.h"
#include "job_settings_ops.h"
#include "win/module.h"
#include "win/spool.h"
#include "win/text.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
// Keeps one printer, "Fuzz", open until exit, with a temporary folder as its root. Each input
// overwrites that printer's two paper values; its record is then copied, validated, validated
// again from a copy, normalised and formatted. The printer is state shared between inputs, so both
// values have to be set or cleared for each one.
HANDLE g_printer = nullptr;
std::string g_root;

void remove_store() {
  if (g_printer) ClosePrinter(g_printer);
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char root[] = "/tmp/qr770-settings-fuzz-XXXXXX";
  if (!mkdtemp(root)) abort();
  setenv("QR770_ROOT", root, 1);
  g_root = root;
  std::atexit(remove_store);
  std::u16string dir = win::widen(QrDriverDirectory());
  // The setup points into dir, so dir has to outlive the QrAddPrinter call.
  QR770_PRINTER_SETUP setup{u"Fuzz", u"FILE:", u"Korvo QM-R7700", dir.c_str(), nullptr, nullptr};
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!QrAddPrinter(&setup) || !OpenPrinterW(u"Fuzz", &g_printer, &access)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace settingsfuzz;
  if (size > kMaxInput) return 0;
  alignas(JOB_SETTINGS) uint8_t raw[kRecordBytes] = {};
  std::memcpy(raw, data, size < kRecordBytes ? size : kRecordBytes);
  DWORD count = 0;
  // The count is taken as it stands and need not match the paper bytes: an input may claim 1000
  // papers and carry 224 bytes.
  if (size >= kRecordBytes + 4) std::memcpy(&count, data + kRecordBytes, 4);
  const uint8_t *papers = size > kRecordBytes + 4 ? data + kRecordBytes + 4 : nullptr;
  DWORD paperBytes = papers ? static_cast<DWORD>(size - kRecordBytes - 4) : 0;
  SetPrinterDataW(g_printer, u"APUI_PAPERNUM", REG_DWORD, reinterpret_cast<const BYTE *>(&count), 4);
  // Without paper bytes, as with an input of 1388 bytes, the value is deleted so that papers of an
  // earlier input do not linger.
  if (papers)
    SetPrinterDataW(g_printer, u"APUI_PAPERINFO", REG_BINARY, papers, paperBytes);
  else
    DeletePrinterDataW(g_printer, u"APUI_PAPERINFO");

  JOB_SETTINGS record{};
  jobsettings::CopyJobSettings(reinterpret_cast<const DEVMODEW *>(raw), &record);
  jobsettings::ValidationReport report;
  if (jobsettings::ValidateJobSettings(&record, g_printer, &report)) {
    // Validation repairs in place, so the second pass works on a copy and record keeps the first
    // result for normalisation.
    JOB_SETTINGS again = record;
    if (!jobsettings::ValidateJobSettings(&again, g_printer)) {
      std::fprintf(stderr, "a validated record was refused on its second validation\n");
      abort();
    }
    jobsettings::NormalizeRenderingJobSettings(&record, nullptr);
  }
  // Refused records are formatted too.
  for (const jobsettings::Field &f : jobsettings::Fields()) (void)jobsettings::FormatField(record, f);
  return 0;
}
