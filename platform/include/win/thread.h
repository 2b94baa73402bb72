/* Thread-local storage slots: a process-wide index whose value is kept per
 * thread. A fresh or re-allocated slot reads as null in every thread. */
#pragma once
#include "win/types.h"

#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

QR770_EXTERN_C DWORD TlsAlloc(void);
QR770_EXTERN_C BOOL TlsFree(DWORD dwTlsIndex);
QR770_EXTERN_C LPVOID TlsGetValue(DWORD dwTlsIndex);
QR770_EXTERN_C BOOL TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);
