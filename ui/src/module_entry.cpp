// The module entry of the interface driver. The shared object's constructor
// and destructor stand for the process attach and detach notifications.
#include "QR770UI.h"
#include "module_state.h"

#include "win/module.h"
#include "win/thread.h"

namespace ui {
namespace {
HINSTANCE g_instance = nullptr;
DWORD g_slot = TLS_OUT_OF_INDEXES;
} // namespace

std::atomic<bool> g_connectionCached{false};
std::atomic<DWORD> g_lastOverlayFlag{0};

HINSTANCE ModuleInstance() { return g_instance; }
DWORD ContextSlot() { return g_slot; }

} // namespace ui

BOOL DllEntryPoint(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  switch (dwReason) {
  case DLL_PROCESS_ATTACH:
    ui::g_instance = hInstance;
    ui::g_slot = TlsAlloc();
    break;
  case DLL_PROCESS_DETACH:
    if (ui::g_slot != TLS_OUT_OF_INDEXES) TlsFree(ui::g_slot);
    ui::g_slot = TLS_OUT_OF_INDEXES;
    break;
  default:
    break;
  }
  return TRUE;
}

namespace {

__attribute__((constructor)) void process_attach() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&process_attach), &self);
  DllEntryPoint(self, DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void process_detach() { DllEntryPoint(ui::ModuleInstance(), DLL_PROCESS_DETACH, nullptr); }

} // namespace
