// A thin wrapper around QR770GI for the driver's tests: the engine loads it
// by path, it hands the engine QR770GI's own function table with three
// entries wrapped so the tests can see the PDEVs the driver made and the
// band origins it answered.
#pragma once
#include "pdev.h"
#include "win/ddi.h"

#include <vector>

struct RecordingLog {
  std::vector<APPDEV *> pdevs;   // every PDEV enabled, in order
  std::vector<POINTL> origins;   // from DrvStartBanding and each DrvNextBand
  int send_pages = 0;
};

QR770_EXTERN_C __attribute__((visibility("default"))) RecordingLog *RecordingDriverLog(void);
