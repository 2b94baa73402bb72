// Printer data: typed values per printer (GetPrinterDataW, SetPrinterDataW,
// DeletePrinterDataW) and an atomic read-modify-write of a REG_DWORD value.
// These calls return their error code, as the registry-style calls do.
#include "handles.h"
#include "printers.h"
#include "win/spool.h"

#include <cstring>

namespace qrspool {
namespace {

// Reads, writes, deletes and adds to typed values stored per printer in the printer_data table,
// and hands failures back as returned error codes. Each entry point runs its body through code_of,
// looks up the handle, holds its mutex until the call ends and touches the table in a single
// transaction. The calls that change values also need administer rights on the handle. code_of
// takes a result other than ERROR_SUCCESS only as a sign of failure and then returns GetLastError,
// so nothing may disturb the last error in between.
template <class F> DWORD code_of(F &&body) {
  DWORD code = guarded<DWORD>(ERROR_INTERNAL_ERROR, [&]() -> DWORD {
    body();
    return ERROR_SUCCESS;
  });
  return code == ERROR_SUCCESS ? ERROR_SUCCESS : GetLastError();
}

// Only a null name is refused here; an empty one goes on as an ordinary key.
std::string value_name(LPCWSTR pValueName) {
  if (!pValueName) fail(ERROR_INVALID_PARAMETER, "no value name");
  return utf8(pValueName);
}

// The types whose data SetPrinterDataW holds to whole 16-bit units and ends with a terminator.
bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

} // namespace
} // namespace qrspool

using namespace qrspool;

QR770_EXTERN_C DWORD GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                     LPDWORD pcbNeeded) {
  return code_of([&] {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    std::string name = value_name(pValueName);
    if (!pcbNeeded) fail(ERROR_INVALID_PARAMETER, "GetPrinterDataW: no size argument");
    DWORD type = 0;
    std::vector<uint8_t> data;
    // The row is copied into locals, so the caller's buffers are touched only after the
    // transaction has ended.
    bool found = in_transaction(Txn::Read, [&](sqlite3 *db) {
      Stmt s(db, "SELECT type, data FROM printer_data WHERE printer = ?1 AND name = ?2");
      s.bind(1, h->printer_id).bind(2, name);
      if (!s.step()) return false;
      type = static_cast<DWORD>(s.int64(0));
      data = s.blob(1);
      return true;
    });
    if (!found) fail(ERROR_FILE_NOT_FOUND, "printer data \"" + name + "\" is not set");
    // Type and size are reported before the size check, so a caller can ask with nSize 0 and call
    // again. With 10 bytes stored and nSize 4, the size comes back as 10, the code is
    // ERROR_MORE_DATA and pData is untouched.
    if (pType) *pType = type;
    *pcbNeeded = static_cast<DWORD>(data.size());
    if (nSize < data.size())
      fail(ERROR_MORE_DATA, "printer data \"" + name + "\" needs " + std::to_string(data.size()) + " bytes");
    // An empty value succeeds even with a null pData, as there is nothing to copy.
    if (!data.empty()) {
      if (!pData) fail(ERROR_INVALID_PARAMETER, "GetPrinterDataW: no buffer");
      std::memcpy(pData, data.data(), data.size());
    }
  });
}

QR770_EXTERN_C DWORD SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE *pData, DWORD cbData) {
  return code_of([&] {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    std::string name = value_name(pValueName);
    require_administer(*h);
    if (cbData && !pData) fail(ERROR_INVALID_PARAMETER, "SetPrinterDataW: no data");
    // With cbData 0 a null pData is accepted and gives an empty vector.
    std::vector<uint8_t> data(pData, pData + cbData);
    // The exact size matters later: QrAddPrinterDataDword refuses a stored value of another
    // length.
    if (Type == REG_DWORD && cbData != sizeof(DWORD))
      fail(ERROR_INVALID_PARAMETER, "REG_DWORD value \"" + name + "\" must be 4 bytes, not " + std::to_string(cbData));
    if (is_string_type(Type)) {
      // Strings are kept terminated, so a reader sized by the stored length
      // always finds the end of the string.
      if (data.size() % 2) fail(ERROR_INVALID_PARAMETER, "string value \"" + name + "\" has an odd byte count");
      size_t n = data.size();
      // Two zero bytes are added unless the data already ends in a zero 16-bit unit. "AB" sent as
      // 4 bytes is stored as 6, sent with its terminator it stays at 6, and empty data becomes 2
      // bytes.
      if (n < 2 || data[n - 1] || data[n - 2]) data.insert(data.end(), {0, 0});
    }
    in_transaction(Txn::Write, [&](sqlite3 *db) {
      // A handle can outlive its printer, so the printer is checked in the same transaction as the
      // insert; otherwise values could be stored for a deleted one.
      require_printer(db, h->printer_id);
      Stmt s(db, "INSERT INTO printer_data(printer, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                 "ON CONFLICT(printer, name) DO UPDATE SET type = excluded.type, data = excluded.data");
      s.bind(1, h->printer_id).bind(2, name).bind(3, int64_t{Type}).bind_blob(4, data.data(), data.size()).run();
    });
  });
}

QR770_EXTERN_C DWORD DeletePrinterDataW(HANDLE hPrinter, LPCWSTR pValueName) {
  return code_of([&] {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    std::string name = value_name(pValueName);
    require_administer(*h);
    bool deleted = in_transaction(Txn::Write, [&](sqlite3 *db) {
      Stmt s(db, "DELETE FROM printer_data WHERE printer = ?1 AND name = ?2");
      s.bind(1, h->printer_id).bind(2, name).run();
      // The change count tells a removed row from a name that was not set.
      return sqlite3_changes(db) > 0;
    });
    if (!deleted) fail(ERROR_FILE_NOT_FOUND, "printer data \"" + name + "\" is not set");
  });
}

QR770_EXTERN_C DWORD QrAddPrinterDataDword(HANDLE hPrinter, LPCWSTR pValueName, LONG lDelta, LPDWORD pdwResult) {
  return code_of([&] {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    std::string name = value_name(pValueName);
    require_administer(*h);
    // Reading and writing share one write transaction, so two callers adding at once cannot both
    // start from the same old value and lose one of the additions.
    DWORD value = in_transaction(Txn::Write, [&](sqlite3 *db) {
      require_printer(db, h->printer_id);
      DWORD v = 0;
      Stmt get(db, "SELECT type, data FROM printer_data WHERE printer = ?1 AND name = ?2");
      get.bind(1, h->printer_id).bind(2, name);
      if (get.step()) {
        auto data = get.blob(1);
        // This fails before the write, so a value of another type or size stays as it was.
        if (get.int64(0) != REG_DWORD || data.size() != sizeof(DWORD))
          fail(ERROR_INVALID_DATA, "printer data \"" + name + "\" is not a REG_DWORD value");
        std::memcpy(&v, data.data(), sizeof v);
      }
      // A missing value counts as 0, and the unsigned sum wraps modulo 2^32: 5 with a delta of -2
      // gives 3, while a missing value with -1 gives 4294967295.
      v += static_cast<DWORD>(lDelta);
      Stmt put(db, "INSERT INTO printer_data(printer, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                   "ON CONFLICT(printer, name) DO UPDATE SET type = excluded.type, data = excluded.data");
      put.bind(1, h->printer_id).bind(2, name).bind(3, int64_t{REG_DWORD}).bind_blob(4, &v, sizeof v).run();
      return v;
    });
    if (pdwResult) *pdwResult = value;
  });
}
