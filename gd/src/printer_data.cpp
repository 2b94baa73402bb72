// Exact-size reads of printer data values (see printer_data.h).
#include "printer_data.h"

#include "win/spool.h"

#include <cstring>

namespace gd {

// The size is checked from both sides: a longer value makes GetPrinterDataW fail with
// ERROR_MORE_DATA, and a shorter one succeeds but leaves needed below size. The type is fetched
// but not compared.
std::optional<std::vector<BYTE>> read_exact(HANDLE printer, const WCHAR *name, std::size_t size) {
  if (!printer || size == 0) return std::nullopt;
  std::vector<BYTE> value(size);
  DWORD type = 0, needed = 0;
  DWORD rc = GetPrinterDataW(printer, name, &type, value.data(), static_cast<DWORD>(size), &needed);
  if (rc != ERROR_SUCCESS || needed != size) return std::nullopt;
  return value;
}

std::optional<DWORD> read_dword(HANDLE printer, const WCHAR *name) {
  auto bytes = read_exact(printer, name, 4);
  if (!bytes) return std::nullopt;
  DWORD v;
  std::memcpy(&v, bytes->data(), 4);
  return v;
}

// A four-byte probe serves short values in one call; a longer value reports its length through
// ERROR_MORE_DATA and is read again at that length.
std::optional<std::vector<BYTE>> read_value(HANDLE printer, const WCHAR *name) {
  if (!printer) return std::nullopt;
  DWORD type = 0, needed = 0;
  BYTE probe[4];
  DWORD rc = GetPrinterDataW(printer, name, &type, probe, sizeof probe, &needed);
  if (rc == ERROR_SUCCESS) return std::vector<BYTE>(probe, probe + (needed < sizeof probe ? needed : sizeof probe));
  if (rc != ERROR_MORE_DATA || needed <= sizeof probe) return std::nullopt;
  std::vector<BYTE> value(needed);
  DWORD got = 0;
  rc = GetPrinterDataW(printer, name, &type, value.data(), needed, &got);
  // The value may change between the two calls: one that grew fails here, one that shrank is cut
  // to got.
  if (rc != ERROR_SUCCESS || got > needed) return std::nullopt;
  value.resize(got);
  return value;
}

std::optional<BYTE> read_byte(HANDLE printer, const WCHAR *name) {
  auto bytes = read_exact(printer, name, 1);
  if (!bytes) return std::nullopt;
  return (*bytes)[0];
}

} // namespace gd
