// `qr770 printer add|list|show`: creates a queue and runs the interface
// driver's printer installation, lists the queues, and shows one queue with
// every printer data value decoded by its type.
#include "command.h"

#include "win/color.h"
#include "win/driver.h"
#include "win/module.h"
#include "win/spool.h"
#include "win/text.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qr770cli {
namespace {

constexpr WCHAR kDriverName[] = u"Korvo QM-R7700";

// Takes codes from GetLastError as well as those the printer data calls return directly. A code
// not listed here is shown by its number.
std::string error_text(DWORD code) {
  switch (code) {
  case ERROR_ACCESS_DENIED: return "access denied";
  case ERROR_INVALID_PRINTER_NAME: return "no such printer";
  case ERROR_PRINTER_ALREADY_EXISTS: return "the printer already exists";
  case ERROR_UNKNOWN_PORT: return "unknown port";
  case ERROR_INVALID_PARAMETER: return "invalid parameter";
  case ERROR_FILE_NOT_FOUND: return "not found";
  case ERROR_BUSY: return "the printer store is busy";
  case ERROR_DATABASE_FAILURE: return "the printer store cannot be used";
  default: return "error " + std::to_string(code);
  }
}

std::string narrow(const WCHAR *s) { return s ? win::narrow(s) : std::string(); }

// Holds the printer open for as long as the object lives. A failed open leaves the handle null,
// which callers test with get(). show reads GetLastError right after construction, so the
// constructor must not do anything after a failed open that could change it.
class OpenedPrinter {
public:
  explicit OpenedPrinter(const std::string &name) : name_(win::widen(name)) {
    if (!OpenPrinterW(name_.c_str(), &handle_, nullptr)) handle_ = nullptr;
  }
  ~OpenedPrinter() {
    if (handle_) ClosePrinter(handle_);
  }
  HANDLE get() const { return handle_; }

private:
  std::u16string name_;
  HANDLE handle_ = nullptr;
};

// Level-2 or level-3 information into a buffer of the needed size.
template <typename Call> std::vector<BYTE> sized_call(Call call) {
  // The first call has no buffer and only fills needed; if that stays 0 there is nothing to fetch.
  // The strings of the returned structure lie in the same buffer, so a caller must keep the vector
  // while it uses them. Returning the vector does not move its storage, so those pointers stay
  // valid.
  DWORD needed = 0;
  call(nullptr, 0, &needed);
  if (!needed) return {};
  std::vector<BYTE> buffer(needed);
  if (!call(buffer.data(), needed, &needed)) return {};
  return buffer;
}

std::vector<std::u16string> printer_names() {
  DWORD needed = 0;
  QrEnumPrinterNames(nullptr, 0, &needed);
  // The two extra characters start as zeros, so the walk below finds an end even when there are no
  // printers.
  std::vector<WCHAR> buffer(needed + 2);
  if (!QrEnumPrinterNames(buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) return {};
  std::vector<std::u16string> names;
  // The names follow one another, each closed by a zero, and an empty name ends the list. For "A",
  // "B" the pointer moves on by 1 + 1 characters each time.
  for (const WCHAR *p = buffer.data(); *p; p += names.back().size() + 1) names.emplace_back(p);
  return names;
}

// Does what it can and reports nothing: on a failure it returns early, and add goes on to the
// driver's installation step either way.
void store_driver_defaults(HMODULE ui, const std::u16string &name) {
  using ConvertDevMode = BOOL (*)(LPWSTR, DEVMODEW *, DEVMODEW *, LONG *, DWORD);
  auto convert = reinterpret_cast<ConvertDevMode>(reinterpret_cast<void *>(GetProcAddress(ui, "DrvConvertDevMode")));
  if (!convert) return;
  std::vector<BYTE> record(4096);
  LONG size = static_cast<LONG>(record.size());
  // The driver's function takes a pointer to writable text, so it gets a copy and not the caller's
  // string.
  std::u16string n = name;
  if (!convert(n.data(), nullptr, reinterpret_cast<DEVMODEW *>(record.data()), &size, CDM_DRIVER_DEFAULT)) return;
  // Changing a printer's settings needs more access than the default open asks for.
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.c_str(), &printer, &access)) return;
  auto info = sized_call([&](BYTE *b, DWORD len, DWORD *need) { return GetPrinterW(printer, 2, b, len, need); });
  if (!info.empty()) {
    // The level-2 record is read first and only this pointer replaced, so the port, the driver
    // name and the rest are written back as they were. record must stay alive until SetPrinterW
    // returns.
    reinterpret_cast<PRINTER_INFO_2W *>(info.data())->pDevMode = reinterpret_cast<DEVMODEW *>(record.data());
    SetPrinterW(printer, 2, info.data(), 0);
  }
  // The handle is closed by hand. A new return between the open and this line would have to close
  // it too.
  ClosePrinter(printer);
}

// As a driver installation does: the package's source colour profiles (in
// the driver directory's color/ folder) are copied into the system colour
// folder, where the colour library looks for them. Existing files are kept.
// Returns the number copied, or -1 with a reason.
int install_color_profiles(std::string &reason) {
  namespace fs = std::filesystem;
  DWORD size = 0;
  GetColorDirectoryW(nullptr, nullptr, &size);
  // The size is given in bytes, so it is divided by the character size; the extra element keeps
  // the text closed by a zero.
  std::u16string buffer(size / sizeof(WCHAR) + 1, u'\0');
  if (!GetColorDirectoryW(nullptr, buffer.data(), &size)) {
    reason = "the colour folder is unknown";
    return -1;
  }
  fs::path target = win::narrow(buffer.c_str());
  fs::path source = fs::path(QrDriverDirectory()) / "color";
  std::error_code ec;
  // A driver package without a color folder has nothing to install, which is not an error.
  if (!fs::is_directory(source, ec)) return 0;
  fs::create_directories(target, ec);
  if (ec) {
    reason = "cannot create " + target.string() + ": " + ec.message();
    return -1;
  }
  int copied = 0;
  for (const fs::directory_entry &entry : fs::directory_iterator(source, ec)) {
    // The comparison is exact, so a file ending in ".ICM" is passed over.
    if (!entry.is_regular_file() || entry.path().extension() != ".icm") continue;
    fs::path to = target / entry.path().filename();
    if (fs::exists(to, ec)) continue;
    // The first failure ends the copying. Profiles copied before it stay, and a later run passes
    // over them because they exist.
    if (!fs::copy_file(entry.path(), to, ec)) {
      reason = "cannot copy " + entry.path().filename().string() + " into " + target.string() + ": " + ec.message();
      return -1;
    }
    ++copied;
  }
  return copied;
}

// Creates the queue, lets the interface driver store its defaults and printer data, then copies
// the colour profiles. If the driver cannot be loaded or its installation step fails, the queue is
// deleted again, so no half-installed printer remains in the list and the same name can be tried
// again.
int add(const Args &args) {
  std::string name, port = "FILE:";
  // args[0] is the word "add" itself.
  for (size_t i = 1; i < args.size(); ++i) {
    // A --port without a value fails this test and the next one, so it ends as an unexpected
    // argument, as does a second name.
    if (args[i] == "--port" && i + 1 < args.size()) {
      port = args[++i];
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      return fail("printer add: unexpected argument '" + args[i] + "'");
    }
  }
  if (name.empty()) return fail("usage: qr770 printer add NAME [--port PORT]");
  // The setup record holds bare pointers, so these strings need names of their own to outlive the
  // call.
  std::u16string wname = win::widen(name), wport = win::widen(port), wdir = win::widen(QrDriverDirectory());
  QR770_PRINTER_SETUP setup{wname.c_str(), wport.c_str(), kDriverName, wdir.c_str(), nullptr, nullptr};
  if (!QrAddPrinter(&setup)) return fail("cannot add printer '" + name + "': " + error_text(GetLastError()));

  HMODULE ui = LoadLibraryW(u"QR770UI.dll");
  if (!ui) {
    QrDeletePrinter(wname.c_str());
    return fail("cannot load the interface driver QR770UI from " + std::string(QrDriverDirectory()));
  }
  // As the spooler does for a new printer: the driver's default job settings
  // become the printer's, then the driver installs its printer data.
  store_driver_defaults(ui, wname);
  using PrinterEvent = BOOL (*)(LPCWSTR, INT, DWORD, LPARAM);
  auto event = reinterpret_cast<PrinterEvent>(reinterpret_cast<void *>(GetProcAddress(ui, "DrvPrinterEvent")));
  // A driver without this entry point counts as a failed installation.
  BOOL result = event ? event(wname.c_str(), PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0) : FALSE;
  // The result has been saved, and neither function pointer is used after the library is released.
  FreeLibrary(ui);
  // Compared with TRUE and not merely tested, because the driver can also return -1, which would
  // pass as true. That value selects the message about the device information file.
  if (result != TRUE) {
    QrDeletePrinter(wname.c_str());
    return fail("printer installation failed for '" + name + "'" +
                (result == -1 ? ": the device information file QR770DI.dif cannot be opened"
                              : ": the printer data could not be written"));
  }
  std::printf("added printer '%s' on port %s\n", name.c_str(), port.c_str());
  std::string reason;
  // The printer already works as a queue at this point, so missing profiles give a warning and the
  // command still succeeds.
  if (install_color_profiles(reason) < 0)
    std::fprintf(stderr, "qr770: warning: colour profiles not installed: %s\n", reason.c_str());
  return 0;
}

// A printer that cannot be opened or read is still listed, with an empty port after the tab.
int list(const Args &) {
  for (const std::u16string &name : printer_names()) {
    OpenedPrinter printer(win::narrow(name));
    std::string port;
    if (printer.get()) {
      auto info = sized_call([&](BYTE *b, DWORD n, DWORD *need) { return GetPrinterW(printer.get(), 2, b, n, need); });
      if (!info.empty()) port = narrow(reinterpret_cast<const PRINTER_INFO_2W *>(info.data())->pPortName);
    }
    std::printf("%s\t%s\n", win::narrow(name).c_str(), port.c_str());
  }
  return 0;
}

// Every value name of the printer's data, in the order first written.
std::vector<std::u16string> value_names(HANDLE printer) {
  std::vector<std::u16string> names;
  // The index runs until the call returns something other than success or "more data". That is the
  // normal end of the list, but an error ends it in the same way and leaves the names found so
  // far.
  for (DWORD i = 0;; ++i) {
    DWORD nameBytes = 0, type = 0, dataBytes = 0;
    DWORD rc = EnumPrinterDataW(printer, i, nullptr, 0, &nameBytes, &type, nullptr, 0, &dataBytes);
    if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) break;
    // nameBytes counts bytes, not characters. The extra element stays zero, so the name is closed
    // even if the call fills the rest.
    std::vector<WCHAR> name(nameBytes / sizeof(WCHAR) + 1);
    std::vector<BYTE> data(dataBytes);
    if (EnumPrinterDataW(printer, i, name.data(), nameBytes, &nameBytes, &type, data.data(), dataBytes,
                         &dataBytes) != ERROR_SUCCESS)
      break;
    // The data was fetched only to satisfy the call; show_value reads each value again by its
    // name.
    names.emplace_back(name.data());
  }
  return names;
}

std::string hex_preview(const std::vector<BYTE> &data, size_t limit) {
  std::string s;
  char byte[4];
  // With a limit of 16, a 20-byte value shows 16 pairs of digits and then " ...".
  for (size_t i = 0; i < data.size() && i < limit; ++i) {
    std::snprintf(byte, sizeof byte, "%02x", data[i]);
    s += (i ? " " : "") + std::string(byte);
  }
  if (data.size() > limit) s += " ...";
  return s;
}

void show_value(HANDLE printer, const std::u16string &name) {
  DWORD type = 0, needed = 0;
  DWORD rc = GetPrinterDataW(printer, name.c_str(), &type, nullptr, 0, &needed);
  // A value that is gone by the time it is read is left out without a message.
  if (rc == ERROR_FILE_NOT_FOUND) return;
  std::vector<BYTE> data(needed);
  // The first call gave the size. Success is accepted here too, as a value without data needs no
  // larger buffer.
  if (rc == ERROR_MORE_DATA || rc == ERROR_SUCCESS)
    rc = GetPrinterDataW(printer, name.c_str(), &type, data.data(), needed, &needed);
  std::string label = win::narrow(name);
  if (rc != ERROR_SUCCESS) {
    std::printf("  %-30s unreadable (%s)\n", label.c_str(), error_text(rc).c_str());
    return;
  }
  switch (type) {
  case REG_DWORD: {
    DWORD v = 0;
    // Copies at most four bytes into a zeroed number, so a shorter value does not read past its
    // data and the missing bytes count as zero.
    std::memcpy(&v, data.data(), data.size() < 4 ? data.size() : 4);
    std::printf("  %-30s REG_DWORD   %u (0x%08x)\n", label.c_str(), v, v);
    break;
  }
  case REG_SZ:
  case REG_EXPAND_SZ: {
    // Two bytes make one character. The stored length may include closing zeros, which are removed
    // so that they do not appear between the quotes.
    std::u16string text(reinterpret_cast<const WCHAR *>(data.data()), data.size() / 2);
    while (!text.empty() && text.back() == 0) text.pop_back();
    std::printf("  %-30s REG_SZ      \"%s\"\n", label.c_str(), win::narrow(text).c_str());
    break;
  }
  default:
    std::printf("  %-30s REG_BINARY  %zu bytes: %s\n", label.c_str(), data.size(), hex_preview(data, 16).c_str());
    break;
  }
}

int show(const Args &args) {
  if (args.size() != 2) return fail("usage: qr770 printer show NAME");
  OpenedPrinter printer(args[1]);
  if (!printer.get()) return fail("cannot open printer '" + args[1] + "': " + error_text(GetLastError()));
  auto info2 = sized_call([&](BYTE *b, DWORD n, DWORD *need) { return GetPrinterW(printer.get(), 2, b, n, need); });
  if (info2.empty()) return fail("cannot read printer '" + args[1] + "': " + error_text(GetLastError()));
  // pi and its strings point into info2, which therefore has to stay in scope while they are
  // printed.
  const auto *pi = reinterpret_cast<const PRINTER_INFO_2W *>(info2.data());
  std::printf("printer %s\n", narrow(pi->pPrinterName).c_str());
  std::printf("  %-30s %s\n", "port", narrow(pi->pPortName).c_str());
  std::printf("  %-30s %s\n", "driver", narrow(pi->pDriverName).c_str());
  std::printf("  %-30s %s\n", "server", narrow(pi->pServerName).c_str());
  std::printf("  %-30s %s\n", "share", narrow(pi->pShareName).c_str());
  std::printf("  %-30s 0x%08x\n", "attributes", pi->Attributes);
  std::printf("  %-30s 0x%08x\n", "status", pi->Status);
  std::printf("  %-30s %u\n", "jobs", pi->cJobs);
  if (pi->pDevMode) {
    std::u16string form;
    // dmFormName is an array of fixed length that need not end in a zero when it is full, so the
    // loop also stops at CCHFORMNAME.
    for (size_t i = 0; i < CCHFORMNAME && pi->pDevMode->dmFormName[i]; ++i) form.push_back(pi->pDevMode->dmFormName[i]);
    std::printf("  %-30s %u + %u bytes, form \"%s\"\n", "job settings", pi->pDevMode->dmSize,
                pi->pDevMode->dmDriverExtra, win::narrow(form).c_str());
  }
  else
    std::printf("  %-30s none\n", "job settings");
  auto info3 = sized_call(
      [&](BYTE *b, DWORD n, DWORD *need) { return GetPrinterDriverW(printer.get(), nullptr, 3, b, n, need); });
  // Driver details are optional: if they cannot be read, these four lines are left out and the
  // printer data still follows.
  if (!info3.empty()) {
    const auto *di = reinterpret_cast<const DRIVER_INFO_3W *>(info3.data());
    std::printf("  %-30s %s\n", "driver file", narrow(di->pDriverPath).c_str());
    std::printf("  %-30s %s\n", "interface file", narrow(di->pConfigFile).c_str());
    std::printf("  %-30s %s\n", "data file", narrow(di->pDataFile).c_str());
    std::printf("  %-30s %s\n", "help file", narrow(di->pHelpFile).c_str());
  }
  std::printf("printer data\n");
  for (const std::u16string &name : value_names(printer.get())) show_value(printer.get(), name);
  return 0;
}

// The action word is passed on with the rest, which is why add starts at index 1 and show expects
// two arguments.
int run(const Args &args) {
  if (args.empty()) return fail("usage: qr770 printer add|list|show ...");
  if (args[0] == "add") return add(args);
  if (args[0] == "list") return list(args);
  if (args[0] == "show") return show(args);
  return fail("printer: unknown action '" + args[0] + "' (add, list, show)");
}

const Registrar registrar({"printer", "printer add NAME [--port PORT] | list | show NAME",
                           "create a queue and install the driver on it; list queues; show one", run});

} // namespace
} // namespace qr770cli
