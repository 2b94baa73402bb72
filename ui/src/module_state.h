// The interface driver's process-wide state: its module instance, the
// thread-local slot of the per-thread context, and the two flags that live
// for the process (connection cached, last overlay flag).
#pragma once
#include "win/types.h"

#include <atomic>

namespace ui {

HINSTANCE ModuleInstance();
DWORD ContextSlot();
extern std::atomic<bool> g_connectionCached;
extern std::atomic<DWORD> g_lastOverlayFlag;

} // namespace ui

/* The module entry: process attach stores the instance and allocates the
 * thread-local slot, process detach frees it. Called by the shared object's
 * constructor and destructor; not exported. */
BOOL DllEntryPoint(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);
