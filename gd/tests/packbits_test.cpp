// The PackBits encoder of the raster commands: run limits, literals, pending
// single bytes, and the decoder the form merge uses, on the same cases.
#include "packbits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Comparing hex text instead of vectors makes a failed check print readable bytes.
std::string show(const Bytes &b) {
  std::string s;
  char buf[4];
  for (BYTE v : b) std::snprintf(buf, sizeof buf, "%02X ", v), s += buf;
  return s;
}

Bytes repeat(std::size_t n, BYTE v) { return Bytes(n, v); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A control byte up to 0x7F announces that many plus one literals; a run of n bytes has the
// control byte 257 - n. So 130 equal bytes split into 0x81 (128 copies) and 0xFF (2 copies).
TEST(PackBits, Encoding) {
  struct Row {
    const char *name;
    Bytes in, out;
  } rows[] = {
      {"130 equal bytes: a 128-byte run and a 2-byte run", repeat(130, 0xAA), {0x81, 0xAA, 0xFF, 0xAA}},
      {"two equal bytes start a run", {5, 5}, {0xFF, 5}},
      {"a single byte is a one-byte literal", {7}, {0x00, 7}},
      {"a literal stops where a run begins", {1, 2, 3, 3, 3}, {0x01, 1, 2, 0xFE, 3}},
      {"a pending single byte after a run", {4, 4, 4, 9}, {0xFE, 4, 0x00, 9}},
      {"a literal ends at 128 bytes", [] { Bytes b; for (int i = 0; i < 129; ++i) b.push_back(BYTE(i)); return b; }(),
       [] { Bytes b{0x7F}; for (int i = 0; i < 128; ++i) b.push_back(BYTE(i)); b.push_back(0x00); b.push_back(128); return b; }()},
      {"nothing", {}, {}},
  };
  for (const Row &row : rows) {
    Bytes out(2 * row.in.size() + 8);
    auto n = gd::packbits_encode(row.in, out);
    ASSERT_TRUE(n) << row.name;
    // Cut to the written length, so that the comparison also checks the count returned.
    out.resize(*n);
    EXPECT_EQ(show(out), show(row.out)) << row.name;
    Bytes back(row.in.size());
    // Two 0x80 bytes, which PackBits treats as no operation, follow the data; the decoder must
    // still report exactly the input's length.
    auto m = gd::packbits_decode(cat({out, {0x80, 0x80}}), back);
    ASSERT_TRUE(m) << row.name;
    EXPECT_EQ(*m, row.in.size()) << row.name;
    EXPECT_EQ(show(back), show(row.in)) << row.name;
  }
}

// Worst cases fit twice the input; too small an output is refused, not overrun.
TEST(PackBits, BoundedOutput) {
  // A fixed seed gives the same bytes on each run.
  std::mt19937 random(3);
  for (std::size_t size : {1u, 2u, 3u, 127u, 128u, 129u, 1000u, 70000u}) {
    Bytes in(size);
    // Each random byte is repeated twice, which mostly gives runs of three. Index 0 takes the
    // random branch.
    for (std::size_t i = 0; i < size; ++i) in[i] = i % 3 == 0 ? BYTE(random()) : in[i ? i - 1 : 0];
    // No slack: one input byte encodes to two, exactly this size.
    Bytes out(2 * size);
    auto n = gd::packbits_encode(in, out);
    ASSERT_TRUE(n) << size;
    Bytes back(size);
    EXPECT_EQ(gd::packbits_decode({out.data(), *n}, back), size) << size;
    EXPECT_EQ(back, in) << size;
    if (*n > 0) {
      // One byte less than the encoding needs must be refused. It reuses the output buffer, so it
      // comes after the decoding.
      EXPECT_FALSE(gd::packbits_encode(in, {out.data(), *n - 1})) << size;
    }
  }
  // 0x05 announces six literals but two follow; 0xFD announces four copies but the output holds
  // two.
  Bytes small(2);
  EXPECT_FALSE(gd::packbits_decode(Bytes{0x05, 1, 2}, small)) << "a literal past the input";
  EXPECT_FALSE(gd::packbits_decode(Bytes{0xFD, 1}, small)) << "a run past the output";
}

} // namespace
