// The form file's path and reader (see form_file.h).
#include "form_file.h"

#include "win/text.h"

namespace gd {

std::optional<std::string> form_file_path(const JOB_SETTINGS &s) {
  constexpr std::size_t n = sizeof s.szFormPath / sizeof s.szFormPath[0];
  std::size_t len = 0;
  while (len < n && s.szFormPath[len]) ++len;
  if (len == 0 || len == n) return std::nullopt;
  std::string path = win::narrow(std::u16string_view(s.szFormPath, len));
  for (char &ch : path)
    if (ch == '\\') ch = '/';
  return path;
}

} // namespace gd
