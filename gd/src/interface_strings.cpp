// The interface driver's string loader, LoadOneString2. QR770UI links this
// library, so binding it at link time would make a cycle: it is looked up at
// run time instead, once per context, and released with the context.
#include "handlers.h"

#include "win/module.h"

namespace gd {

bool load_interface_string(COMMAND_CONTEXT *context, WORD id, WCHAR *buffer, DWORD bytes) {
  if (!context->bInterfaceBound) {
    context->bInterfaceBound = 1;
    context->hInterfaceModule = LoadLibraryW(u"QR770UI.dll");
    if (context->hInterfaceModule)
      context->pfnLoadOneString2 = reinterpret_cast<GD_PFN_LoadOneString2>(
          reinterpret_cast<void *>(GetProcAddress(context->hInterfaceModule, "LoadOneString2")));
  }
  if (!context->pfnLoadOneString2) return false;
  return context->pfnLoadOneString2(context->hDevInfo, id, buffer, bytes) != 0;
}

void release_interface(COMMAND_CONTEXT *context) {
  if (context->hInterfaceModule) FreeLibrary(context->hInterfaceModule);
  context->hInterfaceModule = nullptr;
  context->pfnLoadOneString2 = nullptr;
  context->bInterfaceBound = 0;
}

} // namespace gd
