// Escapes: the support query for the few escapes the driver admits, and the
// pass-through escape whose bytes the PDEV keeps (the last one wins).
#include "gi_device.h"

#include <cstring>

namespace {

constexpr ULONG kPassThroughKind = 1;
constexpr ULONG kPassThroughMax = 1028;
constexpr ULONG kPassThroughHeader = 12; // unused word, kind, length

ULONG word_at(const void *base, size_t offset) {
  ULONG v;
  std::memcpy(&v, static_cast<const BYTE *>(base) + offset, sizeof v);
  return v;
}

} // namespace

using namespace gi;

ULONG GiEscape(SURFOBJ *so, ULONG escape, ULONG cjIn, PVOID in, ULONG, PVOID) {
  if (escape == QUERYESCSUPPORT) {
    if (cjIn != sizeof(ULONG) || !in) return FALSE;
    ULONG asked = word_at(in, 0);
    return asked == 1 || asked == QUERYESCSUPPORT || asked == 17;
  }
  if (escape == PASSTHROUGH) {
    Device *d = from_surface(so);
    if (!d || !in || cjIn < kPassThroughHeader) return FALSE;
    ULONG kind = word_at(in, 4), length = word_at(in, 8);
    // The length must lie within what the caller actually passed.
    if (kind != kPassThroughKind || length < 1 || length > kPassThroughMax || length > cjIn - kPassThroughHeader)
      return FALSE;
    auto *copy = static_cast<BYTE *>(EngAllocMem(FL_ZERO_MEMORY, length, 0));
    if (!copy) return FALSE;
    std::memcpy(copy, static_cast<const BYTE *>(in) + kPassThroughHeader, length);
    APPDEV &p = d->pdev;
    if (p.pPassThrough) EngFreeMem(p.pPassThrough);
    p.pPassThrough = copy;
    p.dwPassThroughLength = length;
    return TRUE;
  }
  return FALSE;
}

ULONG GiDrawEscape(SURFOBJ *, ULONG, CLIPOBJ *, RECTL *, ULONG, PVOID) { return ULONG(-1); }
