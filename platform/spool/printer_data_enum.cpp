// Enumerating a printer's data values by index (EnumPrinterDataW), in the
// order they were first written, for tools that show every value.
#include "handles.h"
#include "printers.h"
#include "win/spool.h"
#include "win/text.h"

#include <cstring>

using namespace qrspool;

// Returns one data value of a printer, chosen by position, with its name, type and bytes. A caller
// counts dwIndex up from 0 until ERROR_NO_MORE_ITEMS. Each call is a separate query, so nothing is
// remembered between calls, and deleting a value moves the later ones down by one index.
QR770_EXTERN_C DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                      LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData,
                                      LPDWORD pcbData) {
  DWORD rc = guarded<DWORD>(ERROR_INTERNAL_ERROR, [&]() -> DWORD {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    if (!pcbValueName || !pcbData) fail(ERROR_INVALID_PARAMETER, "EnumPrinterDataW: no size arguments");
    std::string name;
    DWORD type = 0;
    std::vector<uint8_t> data;
    bool found = in_transaction(Txn::Read, [&](sqlite3 *db) {
      require_printer(db, h->printer_id);
      // Overwriting a value updates its row in place and keeps the rowid, so its index does not
      // change.
      Stmt s(db, "SELECT name, type, data FROM printer_data WHERE printer = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
      s.bind(1, h->printer_id).bind(2, int64_t{dwIndex});
      if (!s.step()) return false;
      name = s.text(0);
      type = static_cast<DWORD>(s.int64(1));
      data = s.blob(2);
      return true;
    });
    if (!found) fail(ERROR_NO_MORE_ITEMS, "no printer data value " + std::to_string(dwIndex));
    std::u16string wide = win::widen(name);
    // Sizes are in bytes and include the terminator: a four-letter name needs 10.
    DWORD nameBytes = static_cast<DWORD>((wide.size() + 1) * sizeof(WCHAR));
    *pcbValueName = nameBytes;
    *pcbData = static_cast<DWORD>(data.size());
    if (pType) *pType = type;
    // Both sizes are already reported here, and if either buffer is too small neither is written.
    if (cbValueName < nameBytes || cbData < data.size())
      fail(ERROR_MORE_DATA, "printer data value \"" + name + "\" needs larger buffers");
    if (!pValueName || (!data.empty() && !pData)) fail(ERROR_INVALID_PARAMETER, "EnumPrinterDataW: no buffer");
    std::memcpy(pValueName, wide.c_str(), nameBytes);
    if (!data.empty()) std::memcpy(pData, data.data(), data.size());
    clear_error();
    return ERROR_SUCCESS;
  });
  return rc == ERROR_SUCCESS ? rc : GetLastError();
}
