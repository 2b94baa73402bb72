// Reading the command library's per-printer values from the spooler's printer
// data. A value is used only when it has exactly the expected size: a value
// that is missing, unreadable or of another size counts as missing.
#pragma once
#include "win/types.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace gd {

// Exactly `size` bytes of value `name`, or nothing.
std::optional<std::vector<BYTE>> read_exact(HANDLE printer, const WCHAR *name, std::size_t size);
// A 4-byte value, or nothing.
std::optional<DWORD> read_dword(HANDLE printer, const WCHAR *name);
// The whole value, whatever its size, or nothing when it cannot be read.
std::optional<std::vector<BYTE>> read_value(HANDLE printer, const WCHAR *name);
// A 1-byte value, or nothing.
std::optional<BYTE> read_byte(HANDLE printer, const WCHAR *name);

} // namespace gd
