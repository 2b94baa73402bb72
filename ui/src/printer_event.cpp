// Printer events: installation writes the printer's job settings defaults
// and the 36 printer data values (papers, media, command library, graphics
// driver and interface defaults) in a fixed order; adding a connection
// primes the connection's cache once per process.
#include "QR770UI.h"
#include "driver_paths.h"
#include "job_settings_ops.h"
#include "module_state.h"
#include "scoped.h"

#include <cstring>
#include <new>
#include <vector>

namespace ui {
namespace {

// Carries out installation and add-connection events for a printer. Installation resets the stored
// job settings, then copies values from the device file into printer data, first papers and media,
// then the table rows in order, and last the help file name, found through the driver information
// once the device file is released. A failed checked step returns at once and leaves the values
// already written in place. The add-connection path writes no printer data and depends only on a
// flag that lasts for the process.
constexpr int kDeviceFileFailed = -1;
constexpr DWORD kPresetStoreBytes = 13880;

// Decides how a row's argument is read and the type stored: the first three kinds write a
// REG_DWORD, Zeros a REG_BINARY.
enum class Content {
  RegData,        // the value of a registry-data id of the device file
  RegDataButtons, // likewise, with bit 8 set
  Constant,       // a fixed number
  Zeros,          // a binary of that many zero bytes
};

struct Row {
  const WCHAR *name;
  Content content;
  DWORD argument; // id, constant or byte count
  bool checked;   // a failed write ends the installation
};

// Rows 4 to 35; rows 1 to 3 (papers and media) come before them.
const Row kRows[] = {
    {u"APGD_BRASTERSKIPFLAG", Content::RegData, 2000, true},
    {u"APGI_BDRIVERCMDFLAG", Content::RegData, 2001, true},
    {u"APGD_BBLOCKSKIPFLAG", Content::Constant, 1, true},
    {u"APGD_DWBANDHEIGHT", Content::RegData, 2015, true},
    {u"APGD_DWMASSDOTCNTBLOCKNUM", Content::RegData, 2016, true},
    {u"APGD_DWMASSDOTCNTBLOCKUNIT", Content::RegData, 2017, true},
    {u"APGD_DWPEAKDOTCNTBLOCKNUM", Content::RegData, 2018, true},
    {u"APGD_DWPEAKDOTCNTBLOCKUNIT", Content::RegData, 2019, true},
    {u"APUI_DWCUTSTOPPOS", Content::RegData, 2020, true},
    {u"APUI_DWCUTPOS", Content::RegData, 2021, true},
    {u"APGI_BSTRETCHMODEIGNOREFLAG", Content::RegData, 2011, true},
    {u"APUI_DWSLEEPTIMER", Content::RegData, 2004, true},
    {u"APUI_BSCALING", Content::RegData, 2005, true},
    {u"APUI_DWPRINTLAYOUT", Content::RegData, 2006, true},
    {u"APUI_BUTILITY", Content::RegData, 2008, true},
    {u"APUI_BREGPOSITION_BK", Content::RegData, 2009, true},
    {u"APUI_AUTOCUTTER", Content::RegData, 2007, true},
    {u"APUI_DWBUTTONFLG", Content::RegDataButtons, 2013, true},
    {u"APUI_REGPOSITION", Content::Zeros, 12, true},
    {u"APGD_DWMCC4DEVFLAG", Content::RegData, 2010, true},
    {u"APGD_MCC4DUTYPARAM", Content::Zeros, 4, true},
    {u"APGD_RECEIPTCOLMSG", Content::Zeros, 8, true},
    {u"APGD_HSDATA", Content::Zeros, 1, true},
    {u"APUI_BYINKWSRESETFLAG", Content::RegData, 2012, true},
    {u"APUI_PAPERSUPCOUNT", Content::RegData, 2024, false},
    {u"APUI_PAPERUSERMAX", Content::RegData, 2025, false},
    {u"APUI_PAPERNUM", Content::RegData, 2026, false},
    {u"APUI_DWSTMONSTARTFLAG", Content::Constant, 0, true},
    {u"APUI_ENTRYSET", Content::Zeros, kPresetStoreBytes, true},
    {u"APUI_ENTRYSETDEFNUM", Content::RegData, 2027, true},
    {u"APUI_ENTRYSETNUM", Content::RegData, 2028, true},
    {u"APUI_ENTRYSETMAXNUM", Content::RegData, 2029, true},
};

DWORD write_dword(HANDLE printer, const WCHAR *name, DWORD value) {
  return SetPrinterDataW(printer, name, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

DWORD write_row(HANDLE printer, DIFM_HANDLE device, const Row &row) {
  switch (row.content) {
  case Content::RegData:
  case Content::RegDataButtons: {
    // The load's result is not examined, so the starting 0 is what gets stored if the load fills
    // nothing in.
    DWORD value = 0;
    DifmLoadRegData(device, row.argument, &value, sizeof value);
    // The bit is added to those from the file, so 0x003 is stored as 0x103.
    if (row.content == Content::RegDataButtons) value |= 0x100;
    return write_dword(printer, row.name, value);
  }
  case Content::Constant: return write_dword(printer, row.name, row.argument);
  case Content::Zeros: {
    std::vector<BYTE> zeros(row.argument);
    return SetPrinterDataW(printer, row.name, REG_BINARY, zeros.data(), row.argument);
  }
  }
  return ERROR_INVALID_PARAMETER;
}

// Rows 1 to 3: the device file's papers and media. Their results are not
// checked.
void write_papers_and_media(HANDLE printer, DIFM_HANDLE device) {
  DWORD papers = DifmGetPaperCnt(device);
  if (papers > 0) {
    std::vector<PAPER_INFO> table(papers);
    DWORD n = DifmGetPaperInfo(device, table.data(), 0);
    // The table has room for the counted papers only, so a larger returned number is cut down
    // before it sets the size of the write: 10 counted and 12 returned store 10.
    if (n > papers) n = papers;
    if (n > 0)
      SetPrinterDataW(printer, u"APUI_PAPERINFO", REG_BINARY, reinterpret_cast<const BYTE *>(table.data()),
                      n * PAPER_INFO_SIZE);
  }
  DWORD media = 0;
  DWORD available = DifmGetMediaDataCnt(device);
  if (available != 0) {
    std::vector<BYTE> records(size_t{available} * MEDIA_DATA_SIZE);
    media = DifmGetMediaData(device, records.data());
    if (media > available) media = available;
    if (media > 0) SetPrinterDataW(printer, u"APUI_MEDIADATA", REG_BINARY, records.data(), media * MEDIA_DATA_SIZE);
  }
  // This write is made even when there are no media, with 0. Otherwise it uses the limited number,
  // so it agrees with the records written above: 3 records, 3 times MEDIA_DATA_SIZE bytes.
  write_dword(printer, u"APUI_MEDIADATACOUNT", media);
}

// Step 2: the printer's stored job settings become the driver defaults.
bool reset_printer_job_settings(HANDLE reading, HANDLE writing) {
  DWORD needed = 0;
  GetPrinterW(reading, 2, nullptr, 0, &needed);
  // The block must hold at least the fixed structure before its pDevMode may be read.
  if (needed < sizeof(PRINTER_INFO_2W)) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(reading, 2, buffer.data(), needed, &needed)) return false;
  auto *info = reinterpret_cast<PRINTER_INFO_2W *>(buffer.data());
  // A printer without stored settings is left as it is, and the step still counts as done.
  if (info->pDevMode) {
    JOB_SETTINGS defaults{};
    jobsettings::LoadDefaultJobSettings(&defaults);
    if (jobsettings::IsDriverRecord(&defaults.dm)) {
      // Only this pointer is swapped, so the other printer fields go back as they were read. It
      // points at a local record, which must live until SetPrinterW returns.
      info->pDevMode = &defaults.dm;
      SetPrinterW(writing, 2, buffer.data(), 0);
    }
  }
  return true;
}

BOOL initialize(LPCWSTR printerName) {
  Printer writing, reading;
  if (!writing.open(printerName, PRINTER_ALL_ACCESS) || !reading.open(printerName, 0)) return FALSE;
  if (!reset_printer_job_settings(reading.get(), writing.get())) return FALSE;

  DeviceFile device;
  // Not FALSE but -1, which tells a device file failure apart from a failed open or a failed
  // write.
  if (!device) return kDeviceFileFailed;
  write_papers_and_media(writing.get(), device.get());
  for (const Row &row : kRows) {
    DWORD rc = write_row(writing.get(), device.get(), row);
    // The three paper count rows are unchecked: a failure there moves on to the next row.
    if (rc != ERROR_SUCCESS && row.checked) return FALSE;
  }
  // A failed release also ends the installation, after the table rows are written but before the
  // help file name is.
  if (!device.release()) return kDeviceFileFailed;

  // Row 36: the help file's name, as the interface pages look it up later.
  std::u16string help = DriverHelpFilePath(reading.get());
  size_t slash = help.rfind(kPathSeparator);
  // An empty path, which is how a failed lookup comes back, has no separator either and fails
  // here. "/drv/QR770.chm" would give "QR770.chm".
  if (slash == std::u16string::npos) return FALSE;
  std::u16string name = help.substr(slash + 1);
  DWORD rc = SetPrinterDataW(writing.get(), u"APUI_DRVHELPNAME", REG_SZ, reinterpret_cast<const BYTE *>(name.c_str()),
                             static_cast<DWORD>(name.size() * sizeof(WCHAR)));
  return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL add_connection(LPCWSTR printerName) {
  // A repeated event returns FALSE although nothing went wrong, because the work was done earlier
  // in this process.
  if (g_connectionCached.load()) return FALSE;
  Printer printer;
  if (!printer.open(printerName, PRINTER_ACCESS_USE)) return FALSE;
  DWORD needed = 0;
  GetPrinterW(printer.get(), 2, nullptr, 0, &needed);
  if (needed) {
    std::vector<BYTE> buffer(needed);
    // The data is dropped and the result ignored; the call is made for the read itself.
    GetPrinterW(printer.get(), 2, buffer.data(), needed, &needed);
  }
  printer.close();
  // Set only after a successful open, so an event that failed to open its printer can be tried
  // again.
  g_connectionCached.store(true);
  return TRUE;
}

} // namespace
} // namespace ui

QR770_EXPORT BOOL DrvPrinterEvent(LPCWSTR pPrinterName, INT DriverEvent, DWORD, LPARAM) {
  // A failed allocation becomes FALSE here, so that this exception does not cross the exported C
  // interface.
  try {
    switch (DriverEvent) {
    case PRINTER_EVENT_INITIALIZE: return ui::initialize(pPrinterName);
    case PRINTER_EVENT_ADD_CONNECTION: return ui::add_connection(pPrinterName);
    default: return TRUE;
    }
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
}
