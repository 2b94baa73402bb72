// The system colour folder of the platform layer: "color" under the store's
// root directory, the place where the package installs its colour profiles.
#include "win/color.h"
#include "win/text.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

std::string root_directory() {
  const char *root = getenv("QR770_ROOT");
  if (root && *root) return root;
  const char *data = getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/qr770";
  const char *home = getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/qr770";
}

} // namespace

QR770_EXTERN_C BOOL GetColorDirectoryW(LPCWSTR machine, LPWSTR buffer, LPDWORD size) {
  if (machine && *machine) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string dir = root_directory();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::u16string w = win::widen(dir + "/color");
  DWORD needed = static_cast<DWORD>((w.size() + 1) * sizeof(WCHAR));
  DWORD have = *size;
  *size = needed;
  if (!buffer || have < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(buffer, w.c_str(), needed);
  return TRUE;
}
