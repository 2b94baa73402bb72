// The replacement table as the record gives it: a negative count or a null
// pointer means no entries.
#include "replacement.h"

namespace mcc4 {

std::span<const RECEIPTCOL_ENTRY> replacement_entries(const MCC4_PARAM &p) {
  if (p.nReplace <= 0 || !p.pReplace) return {};
  return {p.pReplace, static_cast<size_t>(p.nReplace)};
}

} // namespace mcc4
