// The table of open printer handles and the access and job settings record
// checks every call shares.
#include "handles.h"

#include "store.h"
#include "win/spool.h"

#include <cstring>
#include <unordered_map>

namespace qrspool {

namespace {

// Process-wide: handles are process objects, as on Windows.
std::mutex g_table_mutex;
// Never deleted, so it outlives static destructors. Hold g_table_mutex while using the result.
std::unordered_map<HANDLE, std::shared_ptr<PrinterHandle>> &table() {
  static auto *t = new std::unordered_map<HANDLE, std::shared_ptr<PrinterHandle>>();
  return *t;
}

} // namespace

// The object's address serves as the handle value, and the table shares its ownership.
std::shared_ptr<PrinterHandle> register_handle(std::unique_ptr<PrinterHandle> h, HANDLE *out) {
  std::shared_ptr<PrinterHandle> shared(std::move(h));
  HANDLE key = shared.get();
  std::lock_guard lock(g_table_mutex);
  table()[key] = shared;
  *out = key;
  return shared;
}

std::shared_ptr<PrinterHandle> unregister_handle(HANDLE h) {
  std::lock_guard lock(g_table_mutex);
  auto it = table().find(h);
  // Relies on fail not returning, since the iterator is dereferenced next.
  if (it == table().end()) fail(ERROR_INVALID_HANDLE, "not an open printer handle");
  auto shared = it->second;
  table().erase(it);
  return shared;
}

// The shared pointer is copied under the lock, so a concurrent unregister_handle removes the entry
// but cannot destroy the object during the caller's work.
std::shared_ptr<PrinterHandle> lookup_handle(HANDLE h) {
  std::lock_guard lock(g_table_mutex);
  auto it = h ? table().find(h) : table().end();
  if (it == table().end()) fail(ERROR_INVALID_HANDLE, "not an open printer handle");
  return it->second;
}

bool is_administer(DWORD access) { return (access & PRINTER_ACCESS_ADMINISTER) != 0; }

void require_administer(const PrinterHandle &h) {
  if (!is_administer(h.access))
    fail(ERROR_ACCESS_DENIED, "printer " + h.name + " was not opened for administration");
}

std::vector<uint8_t> devmode_bytes(const DEVMODEW *dm) {
  WORD size = 0, extra = 0;
  // Both sizes are copied out bytewise, which works even when the caller's record is not aligned
  // for its members.
  std::memcpy(&size, reinterpret_cast<const BYTE *>(dm) + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, reinterpret_cast<const BYTE *>(dm) + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  size_t total = size_t{size} + extra;
  // The minimum is 72 + 4 = 76 bytes, enough to include dmFields. Shorter public parts are
  // refused, while those below the full 220 are accepted.
  if (size < offsetof(DEVMODEW, dmFields) + sizeof(DWORD))
    fail(ERROR_INVALID_PARAMETER, "job settings record: dmSize " + std::to_string(size) + " is too small");
  if (total > kMaxDevmode)
    fail(ERROR_INVALID_PARAMETER, "job settings record of " + std::to_string(total) + " bytes is larger than 64 KiB");
  const BYTE *p = reinterpret_cast<const BYTE *>(dm);
  // Copies the public part and the driver's bytes, so the caller must really own total readable
  // bytes.
  return std::vector<uint8_t>(p, p + total);
}

} // namespace qrspool
