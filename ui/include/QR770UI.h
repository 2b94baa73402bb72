/* Exports of the printer interface driver QR770UI: the spooler's interface
 * driver entry points (capabilities, job settings conversion and checks,
 * printer and driver events) and the string loader of the command library. */
#pragma once
#include "win/types.h"
#include "win/driver.h"
#include "QR770DI.h"

QR770_EXTERN_C BOOL DrvPrinterEvent(LPCWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
QR770_EXTERN_C DWORD DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD wCapability, PVOID pOutput,
                                           DEVMODEW *pDevMode);
QR770_EXTERN_C BOOL DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW *pdmIn, DEVMODEW *pdmOut, LONG *pcbNeeded,
                                      DWORD fMode);
QR770_EXTERN_C BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo);
QR770_EXTERN_C BOOL DrvQueryJobAttributes(HANDLE hPrinter, DEVMODEW *pDevmode, DWORD dwLevel, LPBYTE lpAttributeInfo);
QR770_EXTERN_C BOOL DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo);
QR770_EXTERN_C BOOL DrvDriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam);
/* String record wId of the device file into pBuffer (cbBuffer bytes, zero-filled
 * first). 1 done, 0 without a handle or memory. */
QR770_EXTERN_C DWORD LoadOneString2(DIFM_HANDLE hDifm, WORD wId, LPWSTR pBuffer, DWORD cbBuffer);
