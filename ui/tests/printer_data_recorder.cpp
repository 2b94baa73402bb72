// The recording SetPrinterDataW: the program's own definition comes first in
// the lookup order, so the interface driver's calls land here and are passed
// on to the platform layer's.
#include "printer_data_recorder.h"

#include "win/spool.h"

#include <dlfcn.h>

namespace recorder {
namespace {
bool g_recording = false;
std::u16string g_failing;
std::vector<std::u16string> g_names;
} // namespace

void Start(std::u16string failingName) {
  g_names.clear();
  g_failing = std::move(failingName);
  g_recording = true;
}

std::vector<std::u16string> Stop() {
  g_recording = false;
  g_failing.clear();
  return std::move(g_names);
}

} // namespace recorder

QR770_EXPORT DWORD SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE *pData, DWORD cbData) {
  using Real = DWORD (*)(HANDLE, LPCWSTR, DWORD, const BYTE *, DWORD);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "SetPrinterDataW"));
  if (recorder::g_recording) {
    recorder::g_names.emplace_back(pValueName ? pValueName : u"");
    if (!recorder::g_failing.empty() && recorder::g_failing == pValueName) return ERROR_WRITE_FAULT;
  }
  return real(hPrinter, pValueName, Type, pData, cbData);
}
