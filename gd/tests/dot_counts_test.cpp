// Dot counting per head column and the peak block assignment, on blocks made
// for the purpose: the plane's start column, the head's last column, blocks
// longer than the 8-bit lanes hold, the 16-bit record of recorded forms.
#include "print_path.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DotCounts, ColumnsOfABlock) {
  struct Row {
    const char *name;
    DWORD line_bytes, lines, start;
    std::vector<std::pair<DWORD, DWORD>> dots; // (x, line) set in the block
    std::vector<std::pair<DWORD, DWORD>> want; // (head column, count)
  } rows[] = {
      {"first bit is the leftmost pixel", 8, 1, 0, {{0, 0}}, {{0, 1}}},
      {"start column shifts every dot", 8, 2, 35, {{0, 0}, {0, 1}, {63, 1}}, {{35, 2}, {98, 1}}},
      {"a column counts every line", 16, 300, 10, {}, {}},
      {"beyond the head's last column nothing counts", 8, 1, 5120, {{3, 0}, {4, 0}, {10, 0}}, {{5123, 1}}},
  };
  for (Row row : rows) {
    std::vector<BYTE> block(std::size_t{row.line_bytes} * row.lines);
    if (row.lines == 300) // every line: pixel 5 and, from line 44 on, pixel 100
      for (DWORD y = 0; y < 300; ++y) {
        row.dots.push_back({5, y});
        if (y >= 44) row.dots.push_back({100, y});
      }
    if (row.lines == 300) row.want = {{15, 300}, {110, 256}};
    for (auto [x, y] : row.dots) block[y * row.line_bytes + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    std::vector<DWORD> columns(GD_HEAD_WIDTH_DOTS);
    std::vector<WORD> record(GD_HEAD_WIDTH_DOTS);
    gd::count_block_dots(block, row.line_bytes, row.start, columns.data(), record.data());
    std::vector<DWORD> want(GD_HEAD_WIDTH_DOTS);
    for (auto [h, n] : row.want) want[h] = n;
    for (DWORD h = 0; h < GD_HEAD_WIDTH_DOTS; ++h) {
      EXPECT_EQ(columns[h], want[h]) << row.name << ": column " << h;
      EXPECT_EQ(record[h], want[h]) << row.name << ": record column " << h;
    }
  }
}

// With block width A the first block takes A - 1 columns, later ones A, the
// last whatever is left; each keeps its busiest column.
TEST(DotCounts, PeakBlocks) {
  std::vector<DWORD> counters(GD_HEAD_WIDTH_DOTS);
  for (DWORD h = 0; h < GD_HEAD_WIDTH_DOTS; ++h) counters[h] = h;
  struct Row {
    DWORD columns, width, blocks;
    std::vector<DWORD> want;
  } rows[] = {
      {10, 4, 3, {2, 6, 9}},       // blocks 0..2, 3..6, 7..9
      {20, 4, 3, {2, 6, 19}},      // the last block takes the rest
      {2562, 64, 40, {}},          // 600 dpi defaults: block b ends at column 64 b + 62
  };
  for (Row row : rows) {
    if (row.want.empty())
      for (DWORD b = 0; b < 40; ++b) row.want.push_back(b == 39 ? 2561 : 64 * b + 62);
    std::vector<DWORD> maxima(row.blocks);
    gd::peak_block_maxima(counters.data(), row.columns, row.width, row.blocks, maxima.data());
    EXPECT_EQ(maxima, row.want) << row.columns << " columns, width " << row.width;
  }
}

} // namespace
