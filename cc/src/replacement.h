// Replacement colours: exact substitutions of one RGB by another, from the
// caller's table; the first active entry whose source matches wins.
#pragma once
#include "QR770CC.h"

#include <span>

namespace mcc4 {

// The caller's entries, or none when the record's count or pointer is unusable.
std::span<const RECEIPTCOL_ENTRY> replacement_entries(const MCC4_PARAM &p);

// Replaces (r, g, b) in place; true when an entry matched.
inline bool replace_colour(std::span<const RECEIPTCOL_ENTRY> entries, uint8_t &r, uint8_t &g, uint8_t &b) {
  for (const RECEIPTCOL_ENTRY &e : entries) {
    if ((e.byFlags & RECEIPTCOL_ACTIVE) != RECEIPTCOL_ACTIVE) continue;
    if (e.bySrc[0] == r && e.bySrc[1] == g && e.bySrc[2] == b) {
      r = e.byDst[0];
      g = e.byDst[1];
      b = e.byDst[2];
      return true;
    }
  }
  return false;
}

} // namespace mcc4
