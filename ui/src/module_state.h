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
