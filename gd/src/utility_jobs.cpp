// The utility and setting jobs of codes 10..60: each writes one small spooler
// document of its own (start of job, then a maintenance operation, a utility
// print or a multi-item settings command) built from the device file's
// command templates and the printer data the job needs.
#include "handlers.h"
#include "printer_data.h"
#include "spool_document.h"

#include "job_settings_ops.h"

#include <cstring>
#include <optional>

namespace gd {
namespace {

constexpr DWORD kTestLabelPaperId = 307;

// The parameter block of the multi-item command, filled by byte position
// (little-endian), as the settings jobs lay it out.
class ParamBlock {
public:
  ParamBlock() { std::memset(bytes_, 0, sizeof bytes_); }
  ParamBlock &u8(std::size_t at, DWORD v) {
    bytes_[at] = static_cast<BYTE>(v);
    return *this;
  }
  ParamBlock &u16(std::size_t at, DWORD v) { return u8(at, v).u8(at + 1, v >> 8); }
  ParamBlock &u32(std::size_t at, DWORD v) { return u16(at, v).u16(at + 2, v >> 16); }
  SETTING_PARAMS params() const {
    SETTING_PARAMS p;
    static_assert(sizeof p == sizeof bytes_);
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }

private:
  BYTE bytes_[128];
};

DWORD start_of_job(COMMAND_CONTEXT *c, DWORD capacity, BYTE *dst, DWORD *length) {
  return DifmGetEsc_K(c->hDevInfo, capacity, dst, length);
}

// K, then the maintenance operation `value` (13: nothing more).
DWORD operation_job(COMMAND_CONTEXT *c, DWORD value) {
  SpoolDocument doc(*c, kSettingDocument);
  if (!doc.started()) return 0;
  if (!doc.command([c](DWORD n, BYTE *d, DWORD *l) { return start_of_job(c, n, d, l); })) return 0;
  if (!doc.command([c, value](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_c(c->hDevInfo, n, d, l, value); }))
    return 0;
  return doc.end() ? 1 : 0;
}

// A printed utility page: start of job, the stamped utility command, the page
// set-up of a four-plane job with the margins kept, one copy, page and job end.
DWORD utility_print(COMMAND_CONTEXT *c, DWORD value) {
  JOB_SETTINGS page;
  std::memcpy(&page, c->pSettings, sizeof page);
  if (page.color.nPlanes == 1) page.color.nPlanes = 4;
  const WORD end_value = static_cast<WORD>(c->pSettings->dwJobEndParam);

  SpoolDocument doc(*c, kUtilityDocument);
  if (!doc.started()) return 0;
  DIFM_HANDLE h = c->hDevInfo;
  bool ok = doc.command([c](DWORD n, BYTE *d, DWORD *l) { return start_of_job(c, n, d, l); }) &&
            doc.command([h, value](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_z(h, n, d, l, value); }) &&
            doc.command([h, &page](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_p(h, n, d, l, &page, 2); }) &&
            doc.command([h](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_n(h, n, d, l, 1); }) &&
            doc.command([h, end_value](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_s(h, n, d, l, end_value, 1); }) &&
            doc.command([h, end_value](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_s(h, n, d, l, end_value, 2); });
  return ok && doc.end() ? 1 : 0;
}

// Code 48: the utility print on the stored test label (paper id 307), which
// replaces the paper of the caller's settings record when it is stored.
DWORD test_label_print(COMMAND_CONTEXT *c) {
  bool ok = false;
  std::vector<PAPER_INFO> papers = jobsettings::ReadStoredPapers(c->hPrinter, &ok);
  if (!ok) return 0;
  for (const PAPER_INFO &paper : papers) {
    if (paper.dwPaperId == kTestLabelPaperId) {
      c->pSettings->PaperInfo = paper;
      break;
    }
  }
  COMMAND_CONTEXT copy = *c; // shares the settings record, the printer and the device file
  DWORD result = utility_print(&copy, 10);
  c->dwLastJobId = copy.dwLastJobId;
  return result;
}

// A settings job: (start of job), the multi-item command, end.
DWORD settings_job_in(SpoolDocument &doc, COMMAND_CONTEXT *c, const ParamBlock &block, bool with_start) {
  if (!doc.started()) return 0;
  if (with_start && !doc.command([c](DWORD n, BYTE *d, DWORD *l) { return start_of_job(c, n, d, l); })) return 0;
  SETTING_PARAMS params = block.params();
  if (!doc.command([c, &params](DWORD n, BYTE *d, DWORD *l) { return DifmGetEsc_m(c->hDevInfo, n, d, l, &params); }))
    return 0;
  return doc.end() ? 1 : 0;
}
DWORD settings_job(COMMAND_CONTEXT *c, const ParamBlock &block, bool with_start = true) {
  SpoolDocument doc(*c, kSettingDocument);
  return settings_job_in(doc, c, block, with_start);
}

// Codes 16, 31 and 42 start the document before they read their value.
DWORD sleep_timer(COMMAND_CONTEXT *c) {
  SpoolDocument doc(*c, kSettingDocument);
  if (!doc.started()) return 0;
  DWORD timer = read_dword(c->hPrinter, u"APUI_DWSLEEPTIMER").value_or(0);
  return settings_job_in(doc, c, ParamBlock().u16(0, 2).u32(4, 1).u32(8, timer).u32(56, 1), true);
}

DWORD tear_off(COMMAND_CONTEXT *c, bool request) {
  SpoolDocument doc(*c, kSettingDocument);
  if (!doc.started()) return request ? 1 : 0;
  DWORD value = read_dword(c->hPrinter, u"APUI_SPECIALTEAROFF").value_or(0);
  DWORD result = request ? settings_job_in(doc, c, ParamBlock().u16(0, 1).u32(112, '*'), true)
                         : settings_job_in(doc, c, ParamBlock().u16(0, 1).u32(112, '+').u32(116, value), true);
  return request ? 1 : result;
}

// Codes 17, 19, 21 and 24 read first and send nothing when a value is missing.
DWORD special_settings(COMMAND_CONTEXT *c) {
  auto first = read_byte(c->hPrinter, u"APUI_SPECIALSET");
  auto second = read_byte(c->hPrinter, u"APUI_SPECIALSET_02");
  auto third = read_byte(c->hPrinter, u"APUI_SPECIALSET_03");
  if (!first || !second || !third) return 0;
  return settings_job(c, ParamBlock().u16(0, 2).u32(48, 1).u8(52, *first).u32(56, 1).u8(121, *second).u8(127, *third));
}

// Head registration: R0..R3 and R6..R9 of the stored positions travel with the
// paper type; R4, R5, R10 and R11 are not sent.
DWORD head_registration(COMMAND_CONTEXT *c) {
  auto positions = read_exact(c->hPrinter, u"APUI_REGPOSITION", 12);
  auto paper_type = read_byte(c->hPrinter, u"APUI_REGPAPERTYPE");
  if (!positions || !paper_type) return 0;
  const std::vector<BYTE> &r = *positions;
  ParamBlock block;
  block.u16(0, 2).u32(12, 1).u8(16, *paper_type).u8(17, r[3]).u8(18, r[0]).u8(19, r[1]).u8(20, r[2]);
  block.u8(25, r[9]).u8(26, r[6]).u8(27, r[7]).u8(28, r[8]).u32(56, 1);
  return settings_job(c, block);
}

DWORD registration_paper_type(COMMAND_CONTEXT *c) {
  auto paper_type = read_byte(c->hPrinter, u"APUI_REGPAPERTYPE");
  if (!paper_type) return 0;
  return settings_job(c, ParamBlock().u16(0, 1).u32(88, 1).u8(92, *paper_type), false);
}

DWORD cutter_positions(COMMAND_CONTEXT *c) {
  auto stop = read_dword(c->hPrinter, u"APUI_DWCUTSTOPPOS");
  auto cut = read_dword(c->hPrinter, u"APUI_DWCUTPOS");
  if (!stop || !cut) return 0;
  return settings_job(c, ParamBlock().u16(0, 2).u32(56, 1).u32(96, 1).u8(100, *stop).u8(101, *cut));
}

} // namespace

DWORD run_utility_code(COMMAND_CONTEXT *c, DWORD code) {
  switch (code) {
  // Maintenance operations.
  case 10: return operation_job(c, 2);
  case 11: return operation_job(c, 1);
  case 28: return operation_job(c, 0);
  case 32: return operation_job(c, 5);
  case 33: return operation_job(c, 4);
  case 45: return operation_job(c, 7);
  case 46: return operation_job(c, 8);
  case 49: return operation_job(c, 9);
  case 52: return operation_job(c, 10);
  case 57: return operation_job(c, 11);
  case 58: return operation_job(c, 12);
  case 60: return operation_job(c, 13);
  // Utility prints.
  case 12: return utility_print(c, 1);
  case 13: return utility_print(c, 3);
  case 14: return utility_print(c, 0);
  case 29: return utility_print(c, 4);
  case 47: return utility_print(c, 5);
  case 48: return test_label_print(c);
  // Settings commands.
  case 15: return settings_job(c, ParamBlock().u16(0, 1).u32(4, 1).u32(8, 255));
  case 16: return sleep_timer(c);
  case 17: return special_settings(c);
  case 19: return head_registration(c);
  case 20: {
    const DWORD ink = c->dwCallerParam & 0xFF;
    return settings_job(c, ParamBlock().u16(0, 3).u32(56, 1).u8(64, ink).u8(65, ink));
  }
  case 21: return registration_paper_type(c);
  case 22: return settings_job(c, ParamBlock().u16(0, 1).u16(94, 0x7201));
  case 23: return settings_job(c, ParamBlock().u16(0, 1).u16(94, 0x721B));
  case 24: return cutter_positions(c);
  case 31: return tear_off(c, false);
  case 34: return settings_job(c, ParamBlock().u16(0, 1).u8(120, 1));
  case 35: case 36: case 37: case 38: case 39: case 40: case 41:
    return settings_job(c, ParamBlock().u16(0, 1).u32(104, code)); // '#' .. ')'
  case 42: return tear_off(c, true);
  case 50: case 51: return settings_job(c, ParamBlock().u16(0, 1).u8(122, code - 49));
  case 53: return settings_job(c, ParamBlock().u16(0, 1).u8(123, 1));
  case 54: return settings_job(c, ParamBlock().u16(0, 1).u8(124, 1));
  case 55: case 56: return settings_job(c, ParamBlock().u16(0, 1).u8(125, code - 54));
  case 59: return settings_job(c, ParamBlock().u16(0, 1).u8(126, 1));
  default: return 0;
  }
}

} // namespace gd
