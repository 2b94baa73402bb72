// Driver upgrade and driver events: nothing to do for this driver.
#include "QR770UI.h"

QR770_EXPORT BOOL DrvUpgradePrinter(DWORD, LPBYTE) { return TRUE; }
QR770_EXPORT BOOL DrvDriverEvent(DWORD, DWORD, LPBYTE, LPARAM) { return TRUE; }
