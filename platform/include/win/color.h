/* The system colour folder, where installed colour profiles live:
 * <QR770_ROOT>/color (QR770_ROOT defaults to $XDG_DATA_HOME/qr770). */
#pragma once
#include "win/types.h"

/* Writes the folder (UTF-16, no trailing separator) into buffer; *size is the
 * buffer size in bytes on entry and the bytes needed (with the terminator) on
 * return. pMachineName must be null (local machine). Fails with
 * ERROR_INSUFFICIENT_BUFFER when the buffer is too small or missing. */
QR770_EXTERN_C BOOL GetColorDirectoryW(LPCWSTR pMachineName, LPWSTR pBuffer, LPDWORD pdwSize);
