// `qr770 caps NAME [CAPABILITY]`: the interface driver's answers to the
// capability queries, every capability by default, decoded (papers with
// names and sizes, resolutions, bins, extents, pages per sheet, ...).
#include "command.h"

#include "win/driver.h"
#include "win/module.h"
#include "win/spool.h"
#include "win/text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace qr770cli {
namespace {

using Capabilities = DWORD (*)(HANDLE, LPWSTR, WORD, PVOID, DEVMODEW *);
// All bits set, as an unsigned value. It has to be ruled out before an answer is used as a count,
// while 0 is a valid answer.
constexpr DWORD kFailed = static_cast<DWORD>(-1);

// Chooses how show() reads an answer. Number, Hex and Extent are taken from the return value
// itself; the rest treat it as an entry count and need a second query with a buffer.
enum class Decode { Number, Hex, Papers, PaperSizes, PaperNames, Bins, BinNames, Resolutions, Extent, Nup, Text };

struct Capability {
  const char *name;
  WORD code;
  Decode decode;
};

// The order here is the order of a full listing. Every name starts with "DC_", which find() relies
// on when it skips three characters to match the short form.
const Capability kCapabilities[] = {
    {"DC_FIELDS", DC_FIELDS, Decode::Hex},
    {"DC_PAPERS", DC_PAPERS, Decode::Papers},
    {"DC_PAPERSIZE", DC_PAPERSIZE, Decode::PaperSizes},
    {"DC_PAPERNAMES", DC_PAPERNAMES, Decode::PaperNames},
    {"DC_MINEXTENT", DC_MINEXTENT, Decode::Extent},
    {"DC_MAXEXTENT", DC_MAXEXTENT, Decode::Extent},
    {"DC_BINS", DC_BINS, Decode::Bins},
    {"DC_BINNAMES", DC_BINNAMES, Decode::BinNames},
    {"DC_DUPLEX", DC_DUPLEX, Decode::Number},
    {"DC_SIZE", DC_SIZE, Decode::Number},
    {"DC_EXTRA", DC_EXTRA, Decode::Number},
    {"DC_VERSION", DC_VERSION, Decode::Hex},
    {"DC_DRIVER", DC_DRIVER, Decode::Hex},
    {"DC_ENUMRESOLUTIONS", DC_ENUMRESOLUTIONS, Decode::Resolutions},
    {"DC_FILEDEPENDENCIES", DC_FILEDEPENDENCIES, Decode::Number},
    {"DC_TRUETYPE", DC_TRUETYPE, Decode::Number},
    {"DC_ORIENTATION", DC_ORIENTATION, Decode::Number},
    {"DC_COPIES", DC_COPIES, Decode::Number},
    {"DC_COLLATE", DC_COLLATE, Decode::Number},
    {"DC_PERSONALITY", DC_PERSONALITY, Decode::Number},
    {"DC_PRINTRATE", DC_PRINTRATE, Decode::Number},
    {"DC_PRINTRATEUNIT", DC_PRINTRATEUNIT, Decode::Number},
    {"DC_PRINTRATEPPM", DC_PRINTRATEPPM, Decode::Number},
    {"DC_PRINTERMEM", DC_PRINTERMEM, Decode::Number},
    {"DC_MEDIAREADY", DC_MEDIAREADY, Decode::Text},
    {"DC_STAPLE", DC_STAPLE, Decode::Number},
    {"DC_COLORDEVICE", DC_COLORDEVICE, Decode::Number},
    {"DC_NUP", DC_NUP, Decode::Nup},
};

// Generous room per answer entry: the driver fills what the device file says.
constexpr size_t kSlotBytes = 512;

// Holds the loaded module for as long as query is in use, since the function pointer is valid only
// while the module stays loaded. The destructor also covers a module that loaded but lacks the
// entry point. Pass it by reference: a copy would free the module a second time.
struct Driver {
  HMODULE module = nullptr;
  Capabilities query = nullptr;
  ~Driver() {
    if (module) FreeLibrary(module);
  }
};

// Names sit in fixed-width slots, and one that fills its slot has no terminator, so max ends the
// scan as well as a NUL.
std::string text_of(const WCHAR *p, size_t max) {
  std::u16string s;
  for (size_t i = 0; i < max && p[i]; ++i) s.push_back(p[i]);
  return win::narrow(s);
}

// Sizes arrive in tenths of a millimetre: 2159 becomes "215.9 mm".
std::string mm(LONG tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " mm"; }

// Asks twice: first without a buffer for the count, then with one for the entries. A capability
// the driver does not answer is printed as such and still returns 0, so it does not make the
// command fail.
int show(const Driver &driver, HANDLE printer, std::u16string &device, const Capability &cap) {
  LPWSTR name = device.data();
  DWORD count = driver.query(printer, name, cap.code, nullptr, nullptr);
  std::printf("%-20s ", cap.name);
  if (count == kFailed) {
    std::printf("-1 (not answered)\n");
    return 0;
  }
  switch (cap.decode) {
  case Decode::Number: std::printf("%u\n", count); return 0;
  case Decode::Hex: std::printf("0x%x\n", count); return 0;
  // Two 16-bit values packed in one answer, width low and length high: 0x0B9A0834 splits into 2100
  // and 2970 and prints "210.0 mm x 297.0 mm".
  case Decode::Extent: std::printf("%s x %s\n", mm(count & 0xFFFF).c_str(), mm(count >> 16).c_str()); return 0;
  default: break;
  }
  // The extra slot keeps the buffer non-empty when the count is 0, so data() still points at real,
  // zeroed memory. The failure value has already returned above, so count + 1 cannot wrap to 0.
  std::vector<BYTE> out((count + 1) * kSlotBytes);
  DWORD filled = driver.query(printer, name, cap.code, out.data(), nullptr);
  std::printf("%u\n", count);
  switch (cap.decode) {
  // Ids, names and sizes are three separate answers matched by index, so entry i is read at 2 * i
  // bytes, CCHPAPERNAME * i characters and 8 * i bytes. The two extra buffers are sized by the
  // count of ids and start zeroed, so an entry the driver leaves unwritten prints as an empty name
  // and 0.0 mm.
  case Decode::Papers: {
    // The ids, with the names and sizes of the same positions.
    std::vector<BYTE> names((count + 1) * kSlotBytes), sizes((count + 1) * kSlotBytes);
    driver.query(printer, name, DC_PAPERNAMES, names.data(), nullptr);
    driver.query(printer, name, DC_PAPERSIZE, sizes.data(), nullptr);
    for (DWORD i = 0; i < count; ++i) {
      WORD id;
      LONG size[2];
      // Copied out because the answer is a plain byte buffer; this avoids reading it through a
      // pointer of another type.
      std::memcpy(&id, out.data() + 2 * i, 2);
      std::memcpy(size, sizes.data() + 8 * i, 8);
      std::printf("  %5u  %-40s %s x %s\n", id,
                  text_of(reinterpret_cast<const WCHAR *>(names.data()) + CCHPAPERNAME * i, CCHPAPERNAME).c_str(),
                  mm(size[0]).c_str(), mm(size[1]).c_str());
    }
    break;
  }
  case Decode::PaperSizes:
    for (DWORD i = 0; i < count; ++i) {
      LONG size[2];
      std::memcpy(size, out.data() + 8 * i, 8);
      std::printf("  %s x %s\n", mm(size[0]).c_str(), mm(size[1]).c_str());
    }
    break;
  case Decode::PaperNames:
    for (DWORD i = 0; i < count; ++i)
      std::printf("  %s\n",
                  text_of(reinterpret_cast<const WCHAR *>(out.data()) + CCHPAPERNAME * i, CCHPAPERNAME).c_str());
    break;
  case Decode::Bins:
    for (DWORD i = 0; i < count; ++i) {
      WORD bin;
      std::memcpy(&bin, out.data() + 2 * i, 2);
      std::printf("  %u%s\n", bin, bin == DMBIN_AUTO ? " (automatic)" : "");
    }
    break;
  // Bin names have their own slot width, CCHBINNAME, which is shorter than that of paper names;
  // the wrong stride would print pieces of neighbouring names.
  case Decode::BinNames:
    for (DWORD i = 0; i < count; ++i)
      std::printf("  %s\n", text_of(reinterpret_cast<const WCHAR *>(out.data()) + CCHBINNAME * i, CCHBINNAME).c_str());
    break;
  case Decode::Resolutions:
    for (DWORD i = 0; i < count; ++i) {
      LONG pair[2];
      std::memcpy(pair, out.data() + 8 * i, 8);
      std::printf("  %d x %d dpi\n", pair[0], pair[1]);
    }
    break;
  case Decode::Nup:
    for (DWORD i = 0; i < count; ++i) {
      DWORD n;
      std::memcpy(&n, out.data() + 4 * i, 4);
      std::printf("  %u\n", n);
    }
    break;
  case Decode::Text:
    // This case depends on the second query's result, because the first one can succeed while the
    // text itself is unavailable.
    if (filled == kFailed)
      std::printf("  (no form: the printer's job settings cannot be read)\n");
    else
      std::printf("  form \"%s\"\n", text_of(reinterpret_cast<const WCHAR *>(out.data()), CCHPAPERNAME).c_str());
    break;
  default: break;
  }
  return 0;
}

const Capability *find(const std::string &arg) {
  for (const Capability &c : kCapabilities) {
    // Case is ignored with or without the prefix, so "DC_PAPERS", "papers" and the code "2" all
    // find the same entry. The code is compared as text, so "02" does not match.
    if (!strcasecmp(arg.c_str(), c.name) || !strcasecmp(arg.c_str(), c.name + 3)) return &c;
    if (arg == std::to_string(c.code)) return &c;
  }
  return nullptr;
}

int run(const Args &args) {
  if (args.empty() || args.size() > 2) return fail("usage: qr770 caps NAME [CAPABILITY]");
  const Capability *only = nullptr;
  // Looked up before the printer is opened, so a mistyped name is reported without touching the
  // printer or the driver.
  if (args.size() == 2 && !(only = find(args[1])))
    return fail("unknown capability '" + args[1] + "' (for example DC_PAPERS, papers or 2)");
  // Kept as a mutable string because the driver's query takes a non-const name pointer.
  std::u16string device = win::widen(args[0]);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(device.c_str(), &printer, nullptr)) return fail("cannot open printer '" + args[0] + "'");
  Driver driver;
  driver.module = LoadLibraryW(u"QR770UI.dll");
  if (driver.module) driver.query = reinterpret_cast<Capabilities>(reinterpret_cast<void *>(GetProcAddress(driver.module, "DrvDeviceCapabilities")));
  // Reached both when the module did not load and when it has no such function. The printer handle
  // has no owner object, so it is closed by hand on this path and at the end.
  if (!driver.query) {
    ClosePrinter(printer);
    return fail("cannot load the interface driver QR770UI from " + std::string(QrDriverDirectory()));
  }
  int rc = 0;
  if (only) {
    rc = show(driver, printer, device, *only);
  } else {
    for (const Capability &c : kCapabilities) rc |= show(driver, printer, device, c);
  }
  ClosePrinter(printer);
  return rc;
}

const Registrar registrar({"caps", "caps NAME [CAPABILITY]",
                           "the driver's answers to the capability queries, decoded", run});

} // namespace
} // namespace qr770cli
