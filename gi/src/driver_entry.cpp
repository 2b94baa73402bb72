// The driver's exports: DrvQueryDriverInfo (a user-mode driver),
// DrvEnableDriver with the function table the engine binds, and
// DrvDisableDriver.
#include "entry_points.h"

QR770_EXPORT void DrvDisableDriver(void) {}

namespace {

template <class F>
PFN fn(F f) {
  return reinterpret_cast<PFN>(f);
}

// The order of the table is part of the driver's contract.
const DRVFN kFunctions[] = {
    {INDEX_DrvEnablePDEV, fn(&GiEnablePDEV)},
    {INDEX_DrvCompletePDEV, fn(&GiCompletePDEV)},
    {INDEX_DrvDisablePDEV, fn(&GiDisablePDEV)},
    {INDEX_DrvEnableSurface, fn(&GiEnableSurface)},
    {INDEX_DrvDisableSurface, fn(&GiDisableSurface)},
    {INDEX_DrvStartDoc, fn(&GiStartDoc)},
    {INDEX_DrvEndDoc, fn(&GiEndDoc)},
    {INDEX_DrvStartPage, fn(&GiStartPage)},
    {INDEX_DrvSendPage, fn(&GiSendPage)},
    {INDEX_DrvCopyBits, fn(&GiCopyBits)},
    {INDEX_DrvLineTo, fn(&GiLineTo)},
    {INDEX_DrvStrokePath, fn(&GiStrokePath)},
    {INDEX_DrvTextOut, fn(&GiTextOut)},
    {INDEX_DrvResetPDEV, fn(&GiResetPDEV)},
    {INDEX_DrvBitBlt, fn(&GiBitBlt)},
    {INDEX_DrvStretchBlt, fn(&GiStretchBlt)},
    {INDEX_DrvStretchBltROP, fn(&GiStretchBltROP)},
    {INDEX_DrvDitherColor, fn(&GiDitherColor)},
    {INDEX_DrvRealizeBrush, fn(&GiRealizeBrush)},
    {INDEX_DrvFillPath, fn(&GiFillPath)},
    {INDEX_DrvStrokeAndFillPath, fn(&GiStrokeAndFillPath)},
    {INDEX_DrvEscape, fn(&GiEscape)},
    {INDEX_DrvDrawEscape, fn(&GiDrawEscape)},
    {INDEX_DrvDisableDriver, fn(&DrvDisableDriver)},
    {INDEX_DrvStartBanding, fn(&GiStartBanding)},
    {INDEX_DrvNextBand, fn(&GiNextBand)},
};
static_assert(sizeof kFunctions / sizeof kFunctions[0] == 26);

} // namespace

QR770_EXPORT BOOL DrvQueryDriverInfo(DWORD query, PVOID buffer, DWORD size, LPDWORD needed) {
  if (query != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (needed) *needed = sizeof(DWORD);
  if (size < sizeof(DWORD) || !buffer) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *static_cast<DWORD *>(buffer) = 1;
  return TRUE;
}

QR770_EXPORT BOOL DrvEnableDriver(ULONG engineVersion, ULONG cj, DRVENABLEDATA *ded) {
  if (engineVersion < DDI_DRIVER_VERSION_NT4 || cj < 12 || !ded) return FALSE;
  // Only what fits in the caller's record is written: the table pointer
  // needs the whole 64-bit record.
  ded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  ded->c = sizeof kFunctions / sizeof kFunctions[0];
  if (cj >= sizeof(DRVENABLEDATA)) ded->pdrvfn = const_cast<DRVFN *>(kFunctions);
  return TRUE;
}
