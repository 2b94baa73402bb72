// A small graphics driver for the engine's tests: it describes a page of a
// configured size, enables a band surface (horizontal strips in portrait,
// vertical strips from the right edge in landscape, or one band), hooks
// what it is told to, forwards every drawing call to the engine, writes a
// line per sent band to the printer, and records what it receives.
#pragma once
#include "win/ddi.h"

#include <cstdint>
#include <string>
#include <vector>

struct FakeConfig {
  LONG page_width = 200, page_height = 300; // pixels as the application sees them
  LONG band_lines = 64;
  bool landscape = false;
  bool one_band = false;
  bool banding = true;     // mark the surface for banding (else DrvSendPage)
  bool monochrome = false;
  bool keep_bands = true;  // copy every sent band
  FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_STROKEANDFILLPATH | HOOK_STRETCHBLTROP;
  ULONG dpi = 600;
  int document_event_result = 1; // what DrvDocumentEvent answers (as an interface driver)
};

struct FakeBand {
  POINTL origin;
  LONG width, height, stride;
  ULONG format;
  std::vector<uint8_t> bits;
};

struct FakeLog {
  std::vector<std::string> calls; // "DrvStartDoc", "DrvBitBlt", ...
  std::vector<POINTL> drawing_origins; // band origin of every hooked drawing call
  std::vector<FakeBand> bands;         // bands as sent
  std::vector<ULONG> realized_hatches;
  HANDLE printer = nullptr;
  DWORD job_id = 0;
  std::vector<std::string> escapes; // "<escape>:<input bytes>"
};

QR770_EXTERN_C __attribute__((visibility("default"))) void FakeDriverConfigure(const FakeConfig *config);
QR770_EXTERN_C __attribute__((visibility("default"))) FakeLog *FakeDriverLog(void);
// A new configuration for the next PDEV, keeping the log.
QR770_EXTERN_C __attribute__((visibility("default"))) void FakeDriverReconfigure(const FakeConfig *config);
