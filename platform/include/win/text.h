/* UTF-16 / UTF-8 conversions and wide string helpers used across the platform
 * layer and the deliverables (the layer's "ANSI code page" is UTF-8). */
#pragma once
#include "win/types.h"

#ifdef __cplusplus
#include <string>
#include <string_view>
namespace win {
std::u16string widen(std::string_view utf8);
std::string narrow(std::u16string_view utf16);
size_t wcslen16(const WCHAR *s);
} // namespace win
#endif
