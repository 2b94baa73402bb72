// The driver help file path and the driver directory, from the level-3
// driver information of a printer.
#include "driver_paths.h"

#include "win/spool.h"
#include "win/text.h"

#include <new>
#include <vector>

namespace ui {
namespace {

// Works out a printer's driver directory and help file path from its level-3 driver information.
// Both public functions go through one reader, which asks for the size, fetches the data and
// copies the two strings out, because they point into a buffer that is freed on return. Printer
// data is consulted only when the driver information names no help file.
bool driver_info(HANDLE printer, std::u16string *driverPath, std::u16string *helpFile) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return false;
  const auto *info = reinterpret_cast<const DRIVER_INFO_3W *>(buffer.data());
  *driverPath = info->pDriverPath ? info->pDriverPath : u"";
  *helpFile = info->pHelpFile ? info->pHelpFile : u"";
  return true;
}

std::u16string printer_string(HANDLE printer, const WCHAR *name) {
  DWORD type = 0, needed = 0;
  DWORD rc = GetPrinterDataW(printer, name, &type, nullptr, 0, &needed);
  if ((rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) || needed == 0) return {};
  std::vector<BYTE> data(needed + sizeof(WCHAR));
  if (GetPrinterDataW(printer, name, &type, data.data(), needed, &needed) != ERROR_SUCCESS) return {};
  // The length comes from the byte count, and trailing zeros are then dropped, so text stored with
  // or without a terminator reads the same: 20 bytes of "QR770.chm" become 10 characters, then 9.
  std::u16string s(reinterpret_cast<const WCHAR *>(data.data()), needed / sizeof(WCHAR));
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

} // namespace

std::u16string DriverHelpFilePath(HANDLE hPrinter) {
  try {
    std::u16string driverPath, helpFile;
    if (!driver_info(hPrinter, &driverPath, &helpFile)) return {};
    if (!helpFile.empty()) return helpFile;
    size_t slash = driverPath.rfind(kPathSeparator);
    // The separator stays, so the name can be appended directly: "/a/b.so" gives "/a/". Without a
    // separator the result is the bare name.
    std::u16string dir = slash == std::u16string::npos ? std::u16string() : driverPath.substr(0, slash + 1);
    return dir + printer_string(hPrinter, u"APUI_DRVHELPNAME");
  } catch (const std::bad_alloc &) {
    return {};
  }
}

std::u16string DriverDirectory(HANDLE hPrinter) {
  try {
    std::u16string driverPath, helpFile;
    if (!driver_info(hPrinter, &driverPath, &helpFile)) return {};
    size_t slash = driverPath.rfind(kPathSeparator);
    return slash == std::u16string::npos ? std::u16string() : driverPath.substr(0, slash);
  } catch (const std::bad_alloc &) {
    return {};
  }
}

} // namespace ui
