// The printer's stored job settings records (levels 2 and 9) and its stored
// papers (printer data "APUI_PAPERNUM" and "APUI_PAPERINFO").
#include "job_settings_ops.h"

#include "win/spool.h"

#include <cstring>
#include <new>

namespace jobsettings {

// The extra size is compared first, because only a record with this driver's private part has a
// signature to look at behind the public part.
bool IsDriverRecord(const DEVMODEW *record) {
  if (!record || record->dmDriverExtra != JOB_SETTINGS_DRIVER_EXTRA) return false;
  const auto *r = reinterpret_cast<const JOB_SETTINGS *>(record);
  return std::memcmp(r->szSignature, kSignature, sizeof kSignature) == 0;
}

size_t CopyJobSettings(const DEVMODEW *in, JOB_SETTINGS *out) {
  // Clearing first leaves zeros behind a record shorter than JOB_SETTINGS, and an all-zero record
  // when in is null.
  std::memset(out, 0, sizeof *out);
  if (!in) return 0;
  // The record's own size fields say how much to copy, capped at the size of the target: 220 +
  // 1764 claims 1984 bytes, and 1384 are copied.
  size_t claimed = size_t{in->dmSize} + in->dmDriverExtra;
  size_t n = claimed < JOB_SETTINGS_SIZE ? claimed : JOB_SETTINGS_SIZE;
  std::memcpy(out, in, n);
  return n;
}

DWORD ReadPrinterDword(HANDLE hPrinter, const WCHAR *name, DWORD fallback) {
  DWORD type = 0, needed = 0, value = 0;
  if (GetPrinterDataW(hPrinter, name, &type, reinterpret_cast<BYTE *>(&value), sizeof value, &needed) !=
      ERROR_SUCCESS)
    return fallback;
  return value;
}

// ok separates the two meanings of an empty result: true when the printer states a count of zero,
// false when the data could not be read. Validation refuses in both cases, while CountStoredPapers
// turns both into 0.
std::vector<PAPER_INFO> ReadStoredPapers(HANDLE hPrinter, bool *ok) {
  if (ok) *ok = false;
  std::vector<PAPER_INFO> papers;
  DWORD type = 0, needed = 0, count = 0;
  if (GetPrinterDataW(hPrinter, u"APUI_PAPERNUM", &type, reinterpret_cast<BYTE *>(&count), sizeof count,
                      &needed) != ERROR_SUCCESS)
    return papers;
  if (count == 0) {
    if (ok) *ok = true;
    return papers;
  }
  // The binary may hold more records than the count; only the first count
  // are the stored papers. It is read whole, so a longer value is no error.
  needed = 0;
  // A call without a buffer only asks for the size, so ERROR_MORE_DATA is the expected answer here
  // and not a failure.
  DWORD rc = GetPrinterDataW(hPrinter, u"APUI_PAPERINFO", &type, nullptr, 0, &needed);
  if ((rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) || needed < PAPER_INFO_SIZE) return papers;
  try {
    std::vector<BYTE> raw(needed);
    DWORD got = 0;
    if (GetPrinterDataW(hPrinter, u"APUI_PAPERINFO", &type, raw.data(), needed, &got) != ERROR_SUCCESS)
      return papers;
    // The division drops an incomplete record at the end, and the smaller of count and present
    // wins: a count of 5 with three records stored gives three papers.
    size_t present = (got < needed ? got : needed) / PAPER_INFO_SIZE;
    size_t n = count < present ? count : present;
    papers.resize(n);
    std::memcpy(papers.data(), raw.data(), n * PAPER_INFO_SIZE);
  } catch (const std::bad_alloc &) {
    papers.clear();
    return papers;
  }
  if (ok) *ok = true;
  return papers;
}

DWORD CountStoredPapers(HANDLE hPrinter) {
  bool ok = false;
  std::vector<PAPER_INFO> papers = ReadStoredPapers(hPrinter, &ok);
  return ok ? static_cast<DWORD>(papers.size()) : 0;
}

// The papers are read from the printer anew on each call. The first record with the id wins, and
// out is written only when 1 is returned.
int FindStoredPaper(HANDLE hPrinter, DWORD paperId, PAPER_INFO *out) {
  if (paperId == 0 || !out) return 0;
  for (const PAPER_INFO &p : ReadStoredPapers(hPrinter)) {
    if (p.dwPaperId == paperId) {
      *out = p;
      return 1;
    }
  }
  return 0;
}

int GetPrinterJobSettings(HANDLE hPrinter, DWORD level, JOB_SETTINGS *record, DWORD *size) {
  // This is the size of a full record, set even when the call then fails; it is not the number of
  // bytes copied.
  if (size) *size = JOB_SETTINGS_SIZE;
  if (!record || (level != 2 && level != 9)) return 0;
  DWORD needed = 0;
  // This call is meant to fail for lack of a buffer; its return value is ignored because needed
  // carries the answer.
  GetPrinterW(hPrinter, level, nullptr, 0, &needed);
  if (needed == 0) return 0;
  try {
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(hPrinter, level, buffer.data(), needed, &needed)) return 0;
    const DEVMODEW *dm = level == 2 ? reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data())->pDevMode
                                    : reinterpret_cast<const PRINTER_INFO_9W *>(buffer.data())->pDevMode;
    // The printer information can exist without a job settings record, which counts as nothing
    // stored.
    if (!dm) return 0;
    size_t n = size_t{dm->dmSize} + dm->dmDriverExtra;
    if (n > JOB_SETTINGS_SIZE) n = JOB_SETTINGS_SIZE;
    // A record inside the returned buffer is never read past its end,
    // whatever its size fields claim.
    const BYTE *p = reinterpret_cast<const BYTE *>(dm);
    if (p >= buffer.data() && p < buffer.data() + buffer.size()) {
      // What is left of the buffer from the record onwards: a record at byte 100 of a 500-byte
      // buffer can supply at most 400 bytes.
      size_t available = static_cast<size_t>(buffer.data() + buffer.size() - p);
      if (n > available) n = available;
    }
    // The caller's record is first touched here, so each failing return above leaves it unchanged.
    std::memset(record, 0, sizeof *record);
    std::memcpy(record, dm, n);
    return 1;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

} // namespace jobsettings
