// The string loader the command library imports: one text record of the
// device file into a caller's buffer.
#include "QR770UI.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

QR770_EXPORT DWORD LoadOneString2(DIFM_HANDLE hDifm, WORD wId, LPWSTR pBuffer, DWORD cbBuffer) {
  if (!hDifm || (!pBuffer && cbBuffer)) return 0;
  try {
    DWORD length = 0;
    DifmGetRealDataStr(hDifm, wId, nullptr, &length);
    std::vector<BYTE> text(size_t{length} + 2);
    DifmGetRealDataStr(hDifm, wId, reinterpret_cast<LPWSTR>(text.data()), &length);
    if (cbBuffer) {
      std::memset(pBuffer, 0, cbBuffer);
      std::memcpy(pBuffer, text.data(), std::min<size_t>(cbBuffer, length));
    }
    return 1;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}
