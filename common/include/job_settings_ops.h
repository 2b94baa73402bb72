/* Operations on the job settings record: the defaults, the validation that
 * repairs a record before use (or refuses it), the check of user-defined
 * paper sizes, the stored record and stored paper helpers, and the choice and
 * normalisation of the record a rendering job uses. Built into each
 * deliverable that needs them; nothing here throws. */
#pragma once
#include "job_settings.h"
#include "QR770DI.h"

#include <span>
#include <string>
#include <vector>

namespace jobsettings {

/* The model name: the device file is opened with it, the defaults' device
 * name, and the printer whose stored papers the defaults count. */
inline constexpr WCHAR kModelName[] = u"Korvo QM-R7700";
inline constexpr WCHAR kSignature[] = u"QR770";
inline constexpr DWORD kMaxPresetIndex = 11;

/* Why validation refused a record. */
enum class Refusal {
  None,
  ForeignRecord,     // dmDriverExtra or signature is not this driver's
  NoDeviceFile,      // the device file cannot be opened
  NoPaperSize,       // dmPaperSize 0 or DM_PAPERSIZE missing from dmFields
  NoResolutions,     // the resolution list or the default pair is missing
  NoStoredPapers,    // "APUI_PAPERINFO" cannot be read
  UnknownPaper,      // no stored paper has the id dmPaperSize
};
const char *RefusalText(Refusal refusal);

/* What validation did: the refusal, or the fields it changed (by name, with
 * the old and the new value). Filling it never changes the result. */
struct ValidationReport {
  Refusal refusal = Refusal::None;
  struct Change {
    std::string field, before, after;
  };
  std::vector<Change> repaired;
};

/* True when the record is this driver's: dmDriverExtra 1164 and the first six
 * WCHARs of szSignature are "QR770" with its terminator. */
bool IsDriverRecord(const DEVMODEW *record);

/* Copies at most 1384 bytes (dmSize + dmDriverExtra as claimed) of a record
 * into out, zero-filling the rest; returns the number copied. */
size_t CopyJobSettings(const DEVMODEW *in, JOB_SETTINGS *out);

void LoadDefaultJobSettings(JOB_SETTINGS *record);
/* 1 usable (possibly repaired in place), 0 must be replaced. */
int ValidateJobSettings(JOB_SETTINGS *record, HANDLE hPrinter, ValidationReport *report = nullptr);
void CheckUserPaperSize(JOB_SETTINGS *record, HANDLE hPrinter);
/* Level 9 (per user) or 2 (printer). 1 copied, 0 no stored record or a call
 * failed; *size (when given) receives 1384. */
int GetPrinterJobSettings(HANDLE hPrinter, DWORD level, JOB_SETTINGS *record, DWORD *size = nullptr);
DWORD CountStoredPapers(HANDLE hPrinter);
int FindStoredPaper(HANDLE hPrinter, DWORD paperId, PAPER_INFO *out);

/* The first "APUI_PAPERNUM" records of "APUI_PAPERINFO" (fewer when the
 * binary holds fewer). *ok is false when either value cannot be read. */
std::vector<PAPER_INFO> ReadStoredPapers(HANDLE hPrinter, bool *ok = nullptr);
/* A 4-byte printer data value; fallback when it is missing or unreadable. */
DWORD ReadPrinterDword(HANDLE hPrinter, const WCHAR *name, DWORD fallback = 0);

/* The resolution list of the device file (record 1006) and its default pair. */
struct Resolution {
  INT x = 0, y = 0;
};
bool ReadResolutions(DIFM_HANDLE device, std::vector<Resolution> *list, Resolution *defaultPair);
/* The horizontal resolution validation keeps (list not empty): the quality
 * codes -4/-3 take the second entry's x (the first's with one entry), -2/-1
 * the first's; any other value stays when it is an x of the list, else it
 * becomes the default x. */
SHORT ChooseResolution(SHORT quality, std::span<const Resolution> list, Resolution defaultPair);
/* The pair a rendering copy uses (list not empty): as above for the quality
 * codes, else the entry matching both x and y, else the default pair. */
Resolution ChooseRenderingResolution(SHORT x, SHORT y, std::span<const Resolution> list, Resolution defaultPair);

/* Where the record of a rendering job came from. */
enum class Source { Application, PerUser, Printer, Defaults, None };
/* The application's record if it validates, else the per-user, else the
 * printer's stored record (each only if it validates), else the defaults.
 * None: not even the defaults could be loaded (no device file). */
Source ChooseRenderingJobSettings(const DEVMODEW *application, HANDLE hPrinter, JOB_SETTINGS *out);
/* The rendering copy's last touch: dmScale 100 unless bScaling, and the
 * resolution pair re-chosen from the list. device may be null (then the
 * device file is opened here). */
void NormalizeRenderingJobSettings(JOB_SETTINGS *record, DIFM_HANDLE device);

} // namespace jobsettings
