// `qr770 settings NAME [--user] [--defaults] [--set FIELD=VALUE ...]`: shows a
// printer's stored job settings record field by field; with changes it
// validates the record (showing what validation repaired, or why it refused
// the record) and stores it as the printer's or the user's default.
#include "command.h"
#include "settings_args.h"

#include "job_settings_fields.h"
#include "job_settings_ops.h"
#include "win/spool.h"
#include "win/text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qr770cli {
namespace {

using namespace jobsettings;

// Parses the arguments into a target (user or printer), a starting record and a list of field
// changes, then works on one JOB_SETTINGS in memory. The record is loaded, changed field by field
// and validated on a copy. Without changes or --defaults the run ends by printing it; otherwise
// the validated copy is stored. Group sorts the field table into the printed sections, and the
// registrar at the end adds the command during static initialisation.
enum class Group { Public, Private, Paper, Colour };

// The offset is tested before the names, so a field inside the public part is Public whatever it
// is called. The lengths 10 and 6 include the dot and must change together with the prefixes.
Group group_of(const Field &f) {
  if (f.offset < JOB_SETTINGS_PUBLIC_SIZE) return Group::Public;
  if (!std::strncmp(f.name, "PaperInfo.", 10)) return Group::Paper;
  if (!std::strncmp(f.name, "color.", 6)) return Group::Colour;
  return Group::Private;
}

void print_record(const JOB_SETTINGS &r) {
  const std::pair<Group, const char *> groups[] = {{Group::Public, "public part"},
                                                   {Group::Private, "private part"},
                                                   {Group::Paper, "paper record (PaperInfo)"},
                                                   {Group::Colour, "colour block (color)"}};
  for (auto [group, title] : groups) {
    std::printf("%s\n", title);
    for (const Field &f : Fields()) {
      if (group_of(f) != group) continue;
      std::string value = FormatField(r, f);
      if (f.kind == FieldKind::Text) value = "\"" + value + "\"";
      // Bit masks get a hex form beside the number: a value text of 257 becomes 257 (0x00000101).
      // stoul throws on text that does not start with a number, so FormatField has to give these
      // fields as decimal digits.
      if (f.kind == FieldKind::U32 && (std::strstr(f.name, "Fields") || std::strstr(f.name, "Flags"))) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " (0x%08x)", static_cast<unsigned>(std::stoul(value)));
        value += hex;
      }
      std::printf("  %-28s %4zu  %s\n", f.name, f.offset, value.c_str());
    }
  }
}

bool store(HANDLE printer, bool user, JOB_SETTINGS *record) {
  if (user) {
    PRINTER_INFO_9W info{&record->dm};
    return SetPrinterW(printer, 9, reinterpret_cast<BYTE *>(&info), 0);
  }
  DWORD needed = 0;
  // This call passes no buffer and is made only for the size it leaves in needed; if that is still
  // zero there is nothing to read.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (!needed) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return false;
  // Level 2 sets many printer properties at once, so the current ones are read first and written
  // back with only pDevMode replaced. The structure just borrows the pointer, so the record must
  // live until SetPrinterW returns.
  reinterpret_cast<PRINTER_INFO_2W *>(buffer.data())->pDevMode = &record->dm;
  return SetPrinterW(printer, 2, buffer.data(), 0);
}

int run(const Args &args) {
  std::string name;
  bool user = false, defaults = false;
  FieldChanges changes;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "--user") {
      user = true;
    } else if (a == "--defaults") {
      defaults = true;
    } else if (a == "--set") {
      if (i + 1 == args.size()) return fail("--set needs FIELD=VALUE");
      if (auto error = add_field_change(args[++i], changes)) return fail(*error);
    } else if (name.empty() && a.rfind("--", 0) != 0) {
      name = a;
    } else {
      return fail("settings: unexpected argument '" + a + "'");
    }
  }
  if (name.empty()) return fail("usage: qr770 settings NAME [--user] [--defaults] [--set FIELD=VALUE ...]");
  // --defaults alone counts as storing, since it replaces the stored record; --user alone only
  // picks which record is shown.
  bool storing = defaults || !changes.empty();

  std::u16string wname = win::widen(name);
  HANDLE printer = nullptr;
  // Storing the printer's record needs administer access; the user's does not.
  PRINTER_DEFAULTSW access{nullptr, nullptr, storing && !user ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE};
  if (!OpenPrinterW(wname.c_str(), &printer, &access))
    return fail("cannot open printer '" + name + "'" + (GetLastError() == ERROR_ACCESS_DENIED ? ": access denied" : ""));
  // Closes the printer handle on each return below, so it is created only after OpenPrinterW has
  // succeeded.
  struct Closer {
    HANDLE h;
    ~Closer() { ClosePrinter(h); }
  } closer{printer};

  JOB_SETTINGS record{};
  const char *source = "driver defaults";
  if (defaults) {
    LoadDefaultJobSettings(&record);
    // A failed load is recognised by its effect: record starts zeroed and then does not pass as a
    // driver record.
    if (!IsDriverRecord(&record.dm)) return fail("cannot load the defaults: the device information file cannot be opened");
  } else if (user && GetPrinterJobSettings(printer, 9, &record)) {
    // When the user's record cannot be read, the chain falls through to the printer's record and
    // then to the defaults. Changes made with --user may therefore start from settings the user
    // never stored.
    source = "the user's record (level 9)";
  } else if (GetPrinterJobSettings(printer, 2, &record)) {
    source = "the printer's record (level 2)";
  } else {
    LoadDefaultJobSettings(&record);
    source = "driver defaults (nothing stored)";
  }

  // Changes are applied before validation, so that it judges the combined result. The first bad
  // value ends the run with nothing stored.
  for (auto &[field, value] : changes) {
    if (auto error = ParseField(&record, *field, value))
      return fail("bad value for " + std::string(field->name) + ": " + *error);
  }

  ValidationReport report;
  // Validation may repair its argument, so it gets a copy: record keeps the loaded values for
  // display, while checked is what gets stored.
  JOB_SETTINGS checked = record;
  int valid = ValidateJobSettings(&checked, printer, &report);
  if (!storing) {
    std::printf("job settings of '%s' from %s\n", name.c_str(), source);
    print_record(record);
    if (valid) {
      std::printf("validation: valid%s\n", report.repaired.empty() ? "" : "; it would repair:");
      for (const auto &c : report.repaired)
        std::printf("  %s: %s -> %s\n", c.field.c_str(), c.before.c_str(), c.after.c_str());
    } else {
      std::printf("validation: refused: %s\n", RefusalText(report.refusal));
    }
    // A refused record is part of the answer here, not an error, so showing it still exits with 0.
    return 0;
  }
  if (!valid)
    return fail("refused, nothing stored: " + std::string(RefusalText(report.refusal)) +
                (report.refusal == Refusal::ForeignRecord && !defaults ? " (--defaults starts from the driver's)" : ""));
  for (const auto &c : report.repaired)
    std::printf("repaired %s: %s -> %s\n", c.field.c_str(), c.before.c_str(), c.after.c_str());
  if (!store(printer, user, &checked))
    return fail(std::string("cannot store the ") + (user ? "user's" : "printer's") + " job settings" +
                (GetLastError() == ERROR_ACCESS_DENIED ? ": access denied" : ""));
  std::printf("stored as %s job settings of '%s'\n", user ? "the user's" : "the printer's", name.c_str());
  print_record(checked);
  return 0;
}

const Registrar registrar({"settings", "settings NAME [--user] [--defaults] [--set FIELD=VALUE ...]",
                           "show, change, validate and store a printer's job settings", run});

} // namespace
} // namespace qr770cli
