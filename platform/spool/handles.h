// Printer handles: what OpenPrinterW granted, the handle's own defaults and
// the document in progress. A handle is looked up in a table so a stale or
// foreign pointer is refused; each handle serialises its own calls.
#pragma once
#include "win/types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qrspool {

struct Document {
  DWORD job_id = 0;
  int fd = -1;             // the spool file, open while the document is written
  std::string spool_path;
  std::optional<std::string> output_file; // DOC_INFO_1W's pOutputFile, in place of the port
  bool in_page = false;
  uint64_t size = 0;       // bytes written so far
};

struct PrinterHandle {
  std::mutex mutex; // held for the whole of each call on this handle
  int64_t printer_id = 0;
  std::string name;  // as stored
  DWORD access = 0;  // granted rights
  uint32_t uid = 0;  // the user who opened it
  std::optional<std::string> datatype;       // from PRINTER_DEFAULTSW
  std::optional<std::vector<uint8_t>> devmode; // from PRINTER_DEFAULTSW
  std::optional<Document> doc;
};

std::shared_ptr<PrinterHandle> register_handle(std::unique_ptr<PrinterHandle> h, HANDLE *out);
// Removes the handle from the table; calls in flight keep it alive.
std::shared_ptr<PrinterHandle> unregister_handle(HANDLE h);
// The live handle, or a SpoolError (ERROR_INVALID_HANDLE).
std::shared_ptr<PrinterHandle> lookup_handle(HANDLE h);

bool is_administer(DWORD access);
// Throws ERROR_ACCESS_DENIED unless the handle was opened with administer access.
void require_administer(const PrinterHandle &h);

// A stored job settings record taken from a caller: dmSize + dmDriverExtra
// bytes, refused when the sizes are impossible or above 64 KiB.
std::vector<uint8_t> devmode_bytes(const DEVMODEW *dm);
constexpr size_t kMaxDevmode = 64 * 1024;

} // namespace qrspool
