// WTSSendMessageW: a message to the user of a session. There is one front end
// per process here, so the message goes where MessageBoxW's go; the title and
// text are counted in bytes, as the terminal services call takes them.
#include "win/types.h"
#include "win/user.h"

#include <string>

QR770_EXTERN_C BOOL WTSSendMessageW(HANDLE, DWORD, LPWSTR title, DWORD title_bytes, LPWSTR message,
                                    DWORD message_bytes, DWORD style, DWORD, DWORD *response, BOOL wait) {
  if (!message || !response) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string t = title ? std::u16string(title, title_bytes / sizeof(WCHAR)) : std::u16string();
  const std::u16string m(message, message_bytes / sizeof(WCHAR));
  // Texts need not be terminated within their counts.
  const int answer = MessageBoxW(nullptr, m.c_str(), t.c_str(), style);
  *response = wait ? static_cast<DWORD>(answer) : static_cast<DWORD>(IDASYNC);
  return TRUE;
}
