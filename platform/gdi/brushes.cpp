// Brush realization: the storage a driver allocates for its own form of a
// brush, the lookup that realizes a brush through the driver when it has not
// been realized yet, and the logical colour of a solid brush.
#include "device.h"
#include "engine_objects.h"

#include <cstdlib>

using namespace qrgdi;

QR770_EXTERN_C PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ *pbo, ULONG cj) {
  Brush *b = brush_from_object(pbo);
  if (!b || cj == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::free(b->realization);
  b->realization = std::calloc(1, cj);
  pbo->pvRbrush = nullptr; // becomes the realization once the driver succeeds
  return b->realization;
}

QR770_EXTERN_C PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ *pbo) {
  if (!pbo) return nullptr;
  if (pbo->pvRbrush) return pbo->pvRbrush;
  Brush *b = brush_from_object(pbo);
  if (!b || b->solid || b->realize_failed || !b->pattern || !b->device) return nullptr;
  auto realize = b->device->driver_function<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
  if (!realize) return nullptr;
  // The hatch pattern's index 0 is the background, index 1 the hatch colour.
  Palette mono;
  mono.mode = PAL_INDEXED;
  mono.colors = {b->background, b->rgb};
  Xlate xlate(mono, b->device->palette(), 1);
  if (realize(pbo, b->target, &b->pattern->so, nullptr, &xlate.xo, b->hatch) && b->realization) {
    pbo->pvRbrush = b->realization;
  } else {
    b->realize_failed = true;
  }
  return pbo->pvRbrush;
}

QR770_EXTERN_C ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ *pbo) {
  Brush *b = brush_from_object(pbo);
  if (b) return b->solid ? b->rgb : 0xFFFFFFFFu;
  return pbo ? pbo->iSolidColor : 0xFFFFFFFFu;
}
