// The calling thread's last-error value.
#include "win/types.h"

namespace {
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

QR770_EXTERN_C DWORD GetLastError(void) { return t_last_error; }
QR770_EXTERN_C void SetLastError(DWORD code) { t_last_error = code; }
