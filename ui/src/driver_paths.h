// Where the driver's files are: its help file and its directory, from the
// printer's level-3 driver information. On this platform the path separator
// is '/'.
#pragma once
#include "win/types.h"

#include <string>

namespace ui {

inline constexpr WCHAR kPathSeparator = u'/';

// The help file path: the driver information's help file, or else the driver
// file's directory (with its separator) followed by printer data
// "APUI_DRVHELPNAME". Empty when the driver information cannot be read.
std::u16string DriverHelpFilePath(HANDLE hPrinter);
// The driver file's directory without the trailing separator; empty on failure.
std::u16string DriverDirectory(HANDLE hPrinter);

} // namespace ui
