// A printer as the store holds it, shared by the printer, data and job calls.
#pragma once
#include "store.h"

#include <optional>
#include <string>
#include <vector>

namespace qrspool {

struct PrinterRow {
  int64_t id = 0;
  std::string name, port, driver, driver_dir;
  std::optional<std::string> share, server, comment, location;
  std::optional<std::vector<uint8_t>> devmode;
  DWORD attributes = 0, status = 0;
  uint32_t owner = 0;
};

// The printer with this id; ERROR_INVALID_PRINTER_NAME once it is deleted.
PrinterRow load_printer(sqlite3 *db, int64_t id);
// Throws ERROR_INVALID_PRINTER_NAME when the printer no longer exists.
void require_printer(sqlite3 *db, int64_t id);
// Whether uid administers the printer: the uid that added it, root, or a uid
// in its administrators table.
bool is_administrator(sqlite3 *db, int64_t printer_id, uint32_t uid);
// The job settings record jobs take: the handle's own, else the user's, else
// the printer's.
std::optional<std::vector<uint8_t>> job_devmode(sqlite3 *db, int64_t printer_id, uint32_t uid);

} // namespace qrspool
