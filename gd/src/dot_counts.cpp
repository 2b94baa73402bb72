// Dot counting of plane blocks per head column, on 32-bit words with the
// nibble tables, and the peak block maxima that the page end reports.
#include "print_path.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace gd {
namespace {

// The four bits of each nibble, most significant first, followed by the
// number of bits set in each nibble.
struct NibbleTables {
  BYTE bits[16][4];
  BYTE count[16];
};
constexpr NibbleTables make_tables() {
  NibbleTables t{};
  for (int n = 0; n < 16; ++n) {
    for (int b = 0; b < 4; ++b) t.bits[n][b] = (n >> (3 - b)) & 1;
    t.count[n] = static_cast<BYTE>(t.bits[n][0] + t.bits[n][1] + t.bits[n][2] + t.bits[n][3]);
  }
  return t;
}
constexpr NibbleTables kNibbles = make_tables();

// A byte's eight bits spread into the eight bytes of a word, the first
// (most significant) bit in the lowest byte: the nibble-to-bits entries of
// its high and low nibble side by side.
struct SpreadTable {
  std::uint64_t v[256];
  constexpr std::uint64_t operator[](BYTE b) const { return v[b]; }
};
constexpr SpreadTable make_spread() {
  SpreadTable t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 4; ++i)
      t.v[b] |= std::uint64_t{kNibbles.bits[b >> 4][i]} << (8 * i) | std::uint64_t{kNibbles.bits[b & 15][i]} << (8 * (i + 4));
  return t;
}
constexpr SpreadTable kSpread = make_spread();

} // namespace

void count_block_dots(std::span<const BYTE> block, DWORD line_bytes, DWORD start, DWORD *columns, WORD *record) {
  if (line_bytes == 0 || start >= GD_HEAD_WIDTH_DOTS) return;
  // Columns beyond the head are not counted, so a line is walked only as far
  // as the head reaches.
  const DWORD head_bytes = (GD_HEAD_WIDTH_DOTS - start + 7) / 8;
  const DWORD counted = line_bytes < head_bytes ? line_bytes : head_bytes;
  // Each byte adds its eight bits to eight 8-bit lanes of one 64-bit
  // accumulator per byte column (the nibble tables side by side); the lanes
  // are moved to the column counters before they can overflow.
  std::vector<std::uint64_t> lanes(counted);
  std::vector<BYTE> touched(counted);
  auto flush = [&] {
    for (DWORD b = 0; b < counted; ++b) {
      if (!touched[b]) continue;
      const std::uint64_t v = lanes[b];
      for (DWORD i = 0; i < 8; ++i) {
        const DWORD at = start + b * 8 + i;
        const DWORD n = static_cast<DWORD>(v >> (8 * i)) & 0xFF;
        if (!n || at >= GD_HEAD_WIDTH_DOTS) continue;
        columns[at] += n;
        if (record) record[at] = static_cast<WORD>(record[at] + n);
      }
      lanes[b] = 0, touched[b] = 0;
    }
  };
  DWORD pending = 0;
  for (std::size_t line = 0; line + line_bytes <= block.size(); line += line_bytes) {
    const BYTE *p = block.data() + line;
    for (DWORD at = 0; at < counted; at += 4) {
      std::uint32_t word = 0;
      const DWORD n = counted - at < 4 ? counted - at : 4;
      std::memcpy(&word, p + at, n);
      if (!word) continue; // 32 columns without a dot
      for (DWORD i = 0; i < n; ++i) {
        const BYTE byte = p[at + i];
        lanes[at + i] += kSpread[byte];
        touched[at + i] |= byte;
      }
    }
    if (++pending == 255) flush(), pending = 0;
  }
  flush();
}

void peak_block_maxima(const DWORD *counters, DWORD columns, DWORD block_width, DWORD blocks, DWORD *maxima) {
  if (blocks == 0) return;
  std::memset(maxima, 0, std::size_t{blocks} * sizeof(DWORD));
  // The position runs 1..A: the first block receives A - 1 columns, every
  // later block A, and the last block takes whatever is left.
  DWORD block = 0, position = 1;
  for (DWORD column = 0; column < columns && column < GD_HEAD_WIDTH_DOTS; ++column) {
    if (position == block_width && block + 1 < blocks) ++block;
    position = position == block_width ? 1 : position + 1;
    if (counters[column] > maxima[block]) maxima[block] = counters[column];
  }
}

} // namespace gd
