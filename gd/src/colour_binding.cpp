// Binding and releasing a job's colour conversion: the colour library loaded
// from the printer driver's directory with its four entry points kept in the
// PDEV, the colour library's context, and the side tables the job handed to
// it (replacement colours, head shading, profile block; allocated with malloc
// by the start of job).
#include "handlers.h"
#include "print_path.h"

#include "win/module.h"
#include "win/spool.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace gd {
namespace {

// The directory part of the printer driver file (GetPrinterDriverW level 3).
std::optional<std::u16string> driver_directory(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return std::nullopt;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return std::nullopt;
  const auto *info = reinterpret_cast<const DRIVER_INFO_3W *>(buffer.data());
  if (!info->pDriverPath) return std::nullopt;
  std::u16string path(info->pDriverPath);
  const std::size_t cut = path.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return std::nullopt;
  return path.substr(0, cut);
}

} // namespace

bool bind_colour_library(COMMAND_CONTEXT *c) {
  APPDEV *pdev = c->pPdev;
  if (pdev->hMcc4Module) return true;
  auto dir = driver_directory(c->hPrinter);
  if (!dir) return false;
  const std::u16string file = *dir + u"\\QR770CC.dll";
  HMODULE module = LoadLibraryW(file.c_str());
  if (!module) return false;
  auto close = reinterpret_cast<APPDEV_PFN_MCC4Close>(reinterpret_cast<void *>(GetProcAddress(module, "MCC4Close")));
  auto execution = reinterpret_cast<APPDEV_PFN_MCC4Execution>(reinterpret_cast<void *>(GetProcAddress(module, "MCC4Execution")));
  auto init = reinterpret_cast<APPDEV_PFN_MCC4Init>(reinterpret_cast<void *>(GetProcAddress(module, "MCC4Init")));
  auto reset = reinterpret_cast<APPDEV_PFN_MCC4Reset>(reinterpret_cast<void *>(GetProcAddress(module, "MCC4Reset")));
  if (!close || !execution || !init || !reset) {
    FreeLibrary(module);
    return false;
  }
  pdev->hMcc4Module = module;
  pdev->pfnMCC4Close = close;
  pdev->pfnMCC4Execution = execution;
  pdev->pfnMCC4Init = init;
  pdev->pfnMCC4Reset = reset;
  return true;
}

bool release_colour(COMMAND_CONTEXT *context, bool release_library) {
  APPDEV *pdev = context->pPdev;
  if (context->hMcc4) {
    if (!pdev || !pdev->pfnMCC4Close || !pdev->pfnMCC4Close(context->hMcc4)) return false;
    context->hMcc4 = nullptr;
  }
  if (!release_library) return true;
  if (pdev && pdev->hMcc4Module) {
    FreeLibrary(pdev->hMcc4Module);
    pdev->hMcc4Module = nullptr;
    pdev->pfnMCC4Close = nullptr;
    pdev->pfnMCC4Execution = nullptr;
    pdev->pfnMCC4Init = nullptr;
    pdev->pfnMCC4Reset = nullptr;
  }
  MCC4_PARAM &param = context->Mcc4Param;
  std::free(const_cast<RECEIPTCOL_ENTRY *>(param.pReplace));
  param.pReplace = nullptr;
  param.nReplace = 0;
  std::free(const_cast<BYTE *>(param.pHeadShading));
  param.pHeadShading = nullptr;
  param.dwHeadShadingSize = 0;
  std::free(const_cast<MCC4_PROFILE_INFO *>(param.pProfile));
  param.pProfile = nullptr;
  return true;
}

} // namespace gd
