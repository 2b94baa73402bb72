/* Message boxes. They go to whichever front end is attached: by default a
 * line on stderr answered with the default button; a test or a front end
 * installs its own handler. */
#pragma once
#include "win/types.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

QR770_EXTERN_C int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

/* The front end's hook: receives every message box and returns the button. */
typedef int (*QR770_MESSAGEBOX_HANDLER)(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType, void *context);
QR770_EXTERN_C void QrSetMessageBoxHandler(QR770_MESSAGEBOX_HANDLER handler, void *context);

/* Terminal services: a message box shown in the session of a given user (the
 * user who printed). It goes to the same front end as MessageBoxW; with
 * bWait the answer comes back in *pResponse, else IDASYNC. */
#define WTS_CURRENT_SERVER_HANDLE ((HANDLE)0)
#define WTS_CURRENT_SESSION ((DWORD)-1)
#define IDASYNC 32001
#define IDTIMEOUT 32000
QR770_EXTERN_C BOOL WTSSendMessageW(HANDLE hServer, DWORD SessionId, LPWSTR pTitle, DWORD TitleLength,
                                    LPWSTR pMessage, DWORD MessageLength, DWORD Style, DWORD Timeout,
                                    DWORD *pResponse, BOOL bWait);
