// Releasing a job's colour conversion: the colour library's context, the
// library binding kept in the PDEV, and the side tables the job handed to it
// (replacement colours, head shading, profile block; allocated with malloc by
// the start of job).
#include "handlers.h"

#include "win/module.h"

#include <cstdlib>

namespace gd {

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
