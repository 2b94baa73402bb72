// Exact cache of earlier separation results. The separation is a pure
// function of the pixel for one set of settings, so results computed on
// earlier lines stay valid until the settings the record shows change.
#pragma once
#include "QR770CC.h"

#include <array>
#include <span>
#include <cstdint>
#include <cstring>
#include <vector>

namespace mcc4 {

struct ConversionCache {
  static constexpr unsigned kBits = 16;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu; // no 24-bit key has this value
  struct Entry {
    uint32_t key;   // R | G << 8 | B << 16
    uint32_t value; // C | M << 8 | Y << 16 | K << 24
  };
  std::array<Entry, 1u << kBits> entries;
  std::vector<uint8_t> stamp; // the settings the entries were computed under
  std::vector<uint8_t> now;   // this line's settings (kept to avoid allocating)
  // Lines the eight-pixel conversion still leaves the cache alone for, after
  // a line on which it found few of its colours here.
  static constexpr uint32_t kRestLines = 15;
  uint32_t rest = 0;

  ConversionCache() { clear(); }
  void clear() {
    for (Entry &e : entries) e.key = kEmpty;
  }

  // Keeps the entries when the settings a result depends on (colour block,
  // duties, device flags, replacement entries) are those of the last line.
  void begin(const MCC4_PARAM &p, std::span<const RECEIPTCOL_ENTRY> entries) {
    now.resize(sizeof(COLOR_BLOCK) + 12 + entries.size_bytes());
    uint8_t *o = now.data();
    std::memcpy(o, &p.color, sizeof(COLOR_BLOCK));
    o += sizeof(COLOR_BLOCK);
    std::memcpy(o, p.byDuty, 4);
    std::memcpy(o + 4, p.byDutyMix, 4);
    std::memcpy(o + 8, &p.dwDevFlag, 4);
    if (!entries.empty()) std::memcpy(o + 12, entries.data(), entries.size_bytes());
    if (now == stamp) return;
    stamp.swap(now);
    clear();
  }
  static uint32_t slot(uint32_t rgb) { return (rgb * 0x9E3779B1u) >> (32 - kBits); }
};

// The runs of one line whose colour is not in the cache: where they start,
// how long they are, the colour as read (the cache key) and as separated
// (after any replacement), and the inks.
struct ConversionMisses {
  std::vector<uint32_t> x, n, key, rgb, inks;
  explicit ConversionMisses(uint32_t width) {
    for (auto *v : {&x, &n, &key, &rgb, &inks}) v->assign(width, 0);
  }
};

} // namespace mcc4
