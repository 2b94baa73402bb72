// The value, paper, media and text queries, on the generated device file and
// on small crafted files that show the edge cases: the loader's view of the
// paper and media tables, the list mode, extent packing, the paper-table
// quirks, empty media records and the text lengths.
#include "QR770DI.h"
#include "dif_writer.h"
#include "handle.h"
#include "job_settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using dif::Bytes;

std::unique_ptr<difm::Handle> open(const Bytes &file, std::uint32_t flags = 127) {
  // The status is checked with EXPECT because the fatal ASSERT form works only in functions
  // returning void. The handle is a member of r, so returning it needs an explicit move.
  auto r = difm::load_memory(file, flags);
  EXPECT_EQ(r.status, difm::LoadStatus::Ok);
  return std::move(r.handle);
}

dif::PaperRecord paper(std::uint32_t id, const std::u16string &name, std::uint32_t width, std::uint32_t length) {
  dif::PaperRecord p;
  p.id = id, p.name = name, p.kind = 1, p.width = width, p.length = length;
  // The margins add up to 57 across (27 + 30) and 35 down (15 + 20), the amounts the derived-field
  // test subtracts from width and length.
  p.top = 15, p.bottom = 20, p.left = 27, p.right = 30;
  return p;
}

// A paper record as stored, with deliberately stale derived fields, so that
// a test sees whether a query recomputed them.
Bytes stale(const dif::PaperRecord &p) {
  Bytes b = dif::encode_paper(p);
  dif::put_u32(b, 144, 0);      // bNoMargins
  // 11111 and 22222 match no size these tests can derive, so a stored value that reaches a caller
  // is recognisable.
  dif::put_u32(b, 156, 11111);  // dwPrintableWidth
  dif::put_u32(b, 160, 22222);  // dwPrintableLength
  return b;
}

// Reading stops at the first NUL or after chars units, so a field filled to its end without a
// terminator is not overrun.
std::u16string wide_at(const void *p, std::size_t chars) {
  const char16_t *s = static_cast<const char16_t *>(p);
  std::size_t n = 0;
  while (n < chars && s[n]) ++n;
  return std::u16string(s, n);
}

TEST(GeneratedFile, ValueQueries) {
  Bytes file = ditest::generated_file();
  ASSERT_FALSE(file.empty()) << "no generated QR770DI.dif";
  auto h = open(file);
  // The results are computed while the table is built. The list queries get a null buffer here,
  // which asks for the number of entries. The packed extents hold the first value in the low word
  // and the second in the high word.
  struct Case {
    const char *what;
    DWORD got, want;
  } cases[] = {
      {"copies", DifmGetCopiesInf(h.get()), 999},
      {"collate", DifmGetCollateInf(h.get()), 0},
      {"colour device", DifmGetColorDeviceInf(h.get()), 1},
      {"duplex", DifmGetDuplexInf(h.get()), 0},
      {"orientation", DifmGetOrientationInf(h.get()), 90},
      {"resolutions", DifmGetEnumResolutionsInf(h.get(), nullptr), 2},
      {"pages per sheet", DifmGetNupInf(h.get(), nullptr), 6},
      {"bins", DifmGetBinsInf(h.get(), nullptr), 1},
      {"file dependencies (count)", DifmGetFileDependenciesInf(h.get(), nullptr), 10},
      {"max extent packed", DifmGetDeviceCapsMaxExtentInf(h.get()), 1200u + 5000u * 65536u},
      {"min extent packed", DifmGetDeviceCapsMinExtentInf(h.get()), 240u + 60u * 65536u},
      {"colour mode names", DifmGetColorMophingInf(h.get(), nullptr), 8},
      {"gamma names", DifmGetGammaInf(h.get(), nullptr), 3},
      {"resolution names", DifmGetResolutionInf(h.get(), nullptr), 2},
      {"paper count", DifmGetPaperCnt(h.get()), 27},
      {"media count", DifmGetMediaDataCnt(h.get()), 5},
      {"null handle", DifmGetCopiesInf(nullptr), 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  DWORD res[4] = {};
  // The result counts resolutions, not words: each of the two writes an x and a y value, so four
  // DWORDs are filled.
  EXPECT_EQ(DifmGetEnumResolutionsInf(h.get(), res), 2u);
  EXPECT_EQ(std::vector<DWORD>(res, res + 4), (std::vector<DWORD>{600, 600, 1200, 1200}));
  char16_t bin[24] = {};
  WORD bins[1] = {};
  EXPECT_EQ(DifmGetBinNamesInf(h.get(), bin), 1u);
  EXPECT_EQ(wide_at(bin, 24), u"Automatically Select");
  DifmGetBinsInf(h.get(), bins);
  EXPECT_EQ(bins[0], DMBIN_AUTO);
  char16_t gamma[3][32] = {};
  DifmGetGammaInf(h.get(), gamma);
  EXPECT_FALSE(wide_at(gamma[2], 32).empty());

  // The default paper named by 2030 is in the table, the custom size is last.
  DWORD default_id = 0;
  // The result is the number of bytes copied, so 4 shows that a whole DWORD arrived.
  EXPECT_EQ(DifmLoadRegData(h.get(), 2030, &default_id, 4), 4u);
  std::vector<PAPER_INFO> papers(DifmGetPaperCnt(h.get()));
  DifmGetPaperInfo(h.get(), papers.data(), 0);
  EXPECT_EQ(papers.back().dwPaperId, 256u);
  EXPECT_EQ(wide_at(papers.back().szPaperName, 64), u"User Defined Size");
  PAPER_INFO one{};
  DifmGetPaperInfo(h.get(), &one, static_cast<WORD>(default_id));
  // The id has to be compared, because DifmGetPaperInfo returns the table's count even for an
  // unknown id and then hands back the last record.
  EXPECT_EQ(one.dwPaperId, default_id);
}

TEST(ValueQueries, ListModeCopiesAndAnswersZero) {
  auto h = open(ditest::generated_file());
  // Ten entries of 64 units match the count reported for a null buffer. The nonzero fill makes an
  // entry that was not written, or not terminated, show up in the comparison.
  std::vector<char16_t> deps(10 * 64, u'\xEEEE');
  // With a buffer this query returns 0 although it has copied all the names, so callers must take
  // the count from the null-buffer call.
  EXPECT_EQ(DifmGetFileDependenciesInf(h.get(), deps.data()), 0u);
  EXPECT_EQ(wide_at(deps.data(), 64), u"QR770DI.dif");
  EXPECT_EQ(wide_at(deps.data() + 9 * 64, 64), u"QR770SM.exe");
}

TEST(ValueQueries, ExtentPackingAndFirstValueWidths) {
  dif::Writer w;
  w.add_u32(1009, {1200, 5000});
  // 0xFFFF + 0xFFFF * 65536 is exactly 0xFFFFFFFF, the largest pair that packs without overflow.
  w.add_u32(1011, {0xFFFF, 0xFFFF}); // 0xFFFF + 0xFFFF0000: the pair fills the word
  // The first value is read at its own width: bytes 34 12 give 0x1234, while a fixed 4-byte read
  // would give 0x56781234.
  const std::uint8_t two_bytes[] = {0x34, 0x12, 0x78, 0x56}; // two 16-bit values
  w.add_values(1013, 2, two_bytes);
  // Widths above 4 are cut to a DWORD, so the bytes 1, 2, 3, 4 give 0x04030201 and the last two
  // are ignored.
  const std::uint8_t six_bytes[] = {1, 2, 3, 4, 5, 6};       // one 6-byte value: 4 bytes read
  w.add_values(1004, 6, six_bytes);
  auto h = open(w.build());
  EXPECT_EQ(DifmGetDeviceCapsMaxExtentInf(h.get()), 1200u + 5000u * 65536u);
  EXPECT_EQ(DifmGetDeviceCapsMinExtentInf(h.get()), 0xFFFFFFFFu);
  EXPECT_EQ(DifmGetOrientationInf(h.get()), 0x1234u);
  EXPECT_EQ(DifmGetCopiesInf(h.get()), 0x04030201u);
  DWORD pair[2] = {};
  EXPECT_EQ(DifmGetMaxExtentInf(h.get(), pair), 2u); // stored here as two 4-byte values
  EXPECT_EQ(pair[1], 5000u);
}

// Three papers, a trailing empty record, two media with an empty one between.
Bytes tables_file(std::initializer_list<std::uint32_t> paper_ids) {
  dif::Writer w;
  for (std::uint32_t id : paper_ids) {
    // Name and size follow from the id, so a mixed-up record shows at once: paper 7 is "Paper 7"
    // and measures 507 by 307.
    dif::PaperRecord p = paper(id, u"Paper " + std::u16string(1, char16_t(u'0' + id % 10)), 500 + id, 300 + id);
    // Paper 9 alone has no margins, while its stale record still says 0 for bNoMargins; only a
    // recomputed field can read 1.
    if (id == 9) p.top = p.bottom = p.left = p.right = 0;
    w.add_paper(stale(p));
  }
  // An all-zero record has id 0, which the paper count leaves out, though the table's own stored
  // count includes it.
  w.add_paper(Bytes(224, 0));
  // The empty medium sits in the middle, so the tests can tell skipping it from merely stopping at
  // it.
  for (std::uint32_t id : {1u, 0u, 1001u}) {
    dif::MediaRecord m;
    m.id = id, m.name = id ? u"Medium" : u"";
    w.add_media(dif::encode_media(m));
  }
  w.add_u32(1004, {5});
  return w.build();
}

TEST(Loader, IdsOfThePaperAndMediaTables) {
  Bytes file = tables_file({5, 7, 9});
  auto h = open(file);
  struct Case {
    DWORD id;
    DWORD len;
    DWORD copied;
    DWORD first_word; // the first 32-bit word copied
    DWORD second_word;
  } cases[] = {
      {3000, 256, 212, 4, 4 + 4 * 4}, // the table itself: its count, then its first offset
      {3001, 256, 212, 0, 7},         // record 1 counted from 0 (record 0 is not reachable)
      {3002, 256, 212, 0, 9},
      {3003, 256, 212, 0, 0},         // the empty trailing record
      {3004, 256, 0, 0, 0},           // past the table
      {8000, 256, 180, 3, 4 + 3 * 4}, // the media table itself
      {8001, 256, 180, 1, 0x65004D},  // the first record ("Me" of its name after the id)
      {8500, 256, 180, 1, 0x65004D},
      {8999, 256, 180, 1, 0x65004D},
      {1004, 256, 4, 5, 0},
      {1004 + 0x10000, 256, 4, 5, 0}, // ids are 16 bits
      {1004, 2, 2, 5, 0},             // cut to the destination
      {1005, 256, 0, 0, 0},           // missing
      {999, 256, 0, 0, 0},            // outside every range
  };
  // Ids 3000 and 8000 copy the start of the table itself: four papers put the first record at 4 +
  // 4 * 4 = 20, three media at 4 + 3 * 4 = 16. The amount is a full record, 212 or 180 bytes, cut
  // to the destination. Id 0x10000 + 1004 truncates to 1004.
  for (const Case &c : cases) {
    // The buffer is larger than the longest request of 256 bytes, which leaves guard bytes to
    // check behind it.
    std::vector<std::uint8_t> dst(300, 0xEE);
    DWORD n = DifmLoadRegData(h.get(), c.id, dst.data(), c.len);
    EXPECT_EQ(n, c.copied) << "id " << c.id;
    // The second call overwrites the same buffer, so the checks below cover its content and
    // thereby require both functions to agree.
    EXPECT_EQ(DifmLoadDefValues(h.get(), c.id, dst.data(), c.len), c.copied) << "id " << c.id;
    // With a length of 2 only two bytes are written and the rest still holds the fill, so the word
    // comparisons would be meaningless.
    if (c.len >= 8) {
      EXPECT_EQ(dif::get_u32(dst, 0), c.first_word) << "id " << c.id;
      EXPECT_EQ(dif::get_u32(dst, 4), c.second_word) << "id " << c.id;
    }
    // The whole destination length is cleared before the copy.
    for (DWORD i = n; i < c.len; ++i) ASSERT_EQ(dst[i], 0) << "id " << c.id << " byte " << i;
    EXPECT_EQ(dst[c.len], 0xEE) << "id " << c.id << " wrote past the length";
  }
  EXPECT_EQ(DifmLoadRegData(nullptr, 1004, std::vector<std::uint8_t>(8).data(), 8), 0u);
}

TEST(Loader, LoadValuesIndexesValueRecordsOnly) {
  auto h = open(ditest::generated_file());
  struct Case {
    DWORD id, index, copied, x, y;
  } cases[] = {
      {1006, 0, 8, 600, 600}, {1006, 1, 8, 1200, 1200}, {1006, 2, 0, 0, 0},
      {1012, 5, 4, 16, 0},    {3001, 0, 0, 0, 0},       {6000, 0, 0, 0, 0},
  };
  // The index counts whole values, so index 1 of 1006 is its second 8-byte pair. Index 5 of 1012
  // is a 4-byte value, and the rest of the destination becomes 0. An index past the end, or an id
  // that is not a value record, copies nothing but still clears both words.
  for (const Case &c : cases) {
    DWORD v[2] = {0xEEEEEEEE, 0xEEEEEEEE};
    EXPECT_EQ(DifmLoadValues(h.get(), c.id, c.index, v, 8), c.copied) << c.id << "/" << c.index;
    EXPECT_EQ(v[0], c.x) << c.id << "/" << c.index;
    EXPECT_EQ(v[1], c.y) << c.id << "/" << c.index;
  }
}

TEST(PaperQueries, DerivedFieldsAndTheUnknownId) {
  auto h = open(tables_file({5, 7, 9}));
  EXPECT_EQ(DifmGetPaperCnt(h.get()), 3u);
  std::vector<PAPER_INFO> all(4);
  // The fourth element is a guard: three papers are expected, and its fill must survive.
  std::memset(all.data(), 0xEE, all.size() * sizeof(PAPER_INFO));
  ASSERT_EQ(DifmGetPaperInfo(h.get(), all.data(), 0), 3u);
  struct Row {
    DWORD id, no_margins, printable_w, printable_l;
  } rows[] = {{5, 0, 505 - 57, 305 - 35}, {7, 0, 507 - 57, 307 - 35}, {9, 1, 509, 309}};
  // Paper 5 shows the arithmetic: 505 - 57 = 448 wide and 305 - 35 = 270 long. All three rows
  // differ from the stored 11111 and 22222, so the query must have recomputed them.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(all[i].dwPaperId, rows[i].id) << i;
    EXPECT_EQ(all[i].bNoMargins, rows[i].no_margins) << "paper " << rows[i].id;
    EXPECT_EQ(all[i].dwPrintableWidth, rows[i].printable_w) << "paper " << rows[i].id;
    EXPECT_EQ(all[i].dwPrintableLength, rows[i].printable_l) << "paper " << rows[i].id;
  }
  EXPECT_EQ(all[3].dwPaperId, 0xEEEEEEEEu) << "copied past the paper count";

  PAPER_INFO one{};
  // Asking for a single paper still returns the table's count, 3, and not the number of records
  // copied.
  EXPECT_EQ(DifmGetPaperInfo(h.get(), &one, 7), 3u);
  EXPECT_EQ(one.dwPaperId, 7u);
  EXPECT_EQ(one.dwPrintableWidth, 450u);
  // An unknown id: still the count, and the last record as stored.
  EXPECT_EQ(DifmGetPaperInfo(h.get(), &one, 99), 3u);
  EXPECT_EQ(one.dwPaperId, 9u);
  // On this path nothing is recomputed: the stale 11111 comes through, and bNoMargins stays 0
  // although paper 9 has no margins.
  EXPECT_EQ(one.dwPrintableWidth, 11111u);
  EXPECT_EQ(one.bNoMargins, 0u);
  EXPECT_EQ(DifmGetPaperInfo(h.get(), nullptr, 7), 3u);
  EXPECT_EQ(DifmGetPaperInfo(nullptr, &one, 7), 0u);

  struct Index {
    WORD id;
    DWORD index;
  } indexes[] = {{5, 0}, {7, 1}, {9, 2}, {99, 0}, {0, 0}};
  // Index 0 is the answer for the first paper as well as for an unknown id, so a caller cannot
  // tell the two apart by the result alone.
  for (const Index &i : indexes) EXPECT_EQ(DifmGetPaperIndex(h.get(), i.id), i.index) << "id " << i.id;
}

TEST(PaperQueries, Lists) {
  auto h = open(tables_file({5, 7, 9}));
  // The extra fourth slot must keep its fill, as the list has three ids.
  WORD ids[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  DWORD sizes[8] = {};
  char16_t names[4][64] = {};
  EXPECT_EQ(DifmGetPapersInf(h.get(), ids), 3u);
  EXPECT_EQ(std::vector<WORD>(ids, ids + 4), (std::vector<WORD>{5, 7, 9, 0xEEEE}));
  EXPECT_EQ(DifmGetPaperSizeInf(h.get(), sizes), 3u);
  // Sizes come as width and length pairs, so the buffer needs two DWORDs per paper.
  EXPECT_EQ(std::vector<DWORD>(sizes, sizes + 6), (std::vector<DWORD>{505, 305, 507, 307, 509, 309}));
  EXPECT_EQ(DifmGetPaperNamesInf(h.get(), names), 3u);
  EXPECT_EQ(wide_at(names[1], 64), u"Paper 7");
  // The loop variable can be deduced only because the three functions share one signature. A null
  // buffer gives the count for each.
  for (auto f : {DifmGetPapersInf, DifmGetPaperSizeInf, DifmGetPaperNamesInf}) EXPECT_EQ(f(h.get(), nullptr), 3u);
}

TEST(PaperQueries, AnEmptyRecordInsideTheTableHidesTheLastPaper) {
  // Two nonzero ids make the count 2, and the first two records are read:
  // the empty one in the middle, not paper 9.
  auto h = open(tables_file({5, 0, 9}));
  EXPECT_EQ(DifmGetPaperCnt(h.get()), 2u);
  PAPER_INFO one{};
  EXPECT_EQ(DifmGetPaperInfo(h.get(), &one, 9), 2u);
  // Paper 9 is outside the two records read, so the lookup falls back to the last of them, the
  // empty one, and delivers id 0.
  EXPECT_EQ(one.dwPaperId, 0u);
  EXPECT_EQ(DifmGetPaperIndex(h.get(), 9), 0u);
}

TEST(PaperQueries, WithoutThePaperSection) {
  // Clearing 0x04 leaves the paper table in the file but not in the handle, so the count, the copy
  // and the list all answer 0.
  auto h = open(tables_file({5, 7, 9}), 127 & ~0x04u);
  PAPER_INFO one{};
  EXPECT_EQ(DifmGetPaperCnt(h.get()), 0u);
  EXPECT_EQ(DifmGetPaperInfo(h.get(), &one, 0), 0u);
  EXPECT_EQ(DifmGetPapersInf(h.get(), nullptr), 0u);
}

TEST(MediaQueries, EmptyRecordsAreSkipped) {
  auto h = open(tables_file({5}));
  EXPECT_EQ(DifmGetMediaDataCnt(h.get()), 2u);
  std::vector<std::uint8_t> out(3 * 180, 0xEE);
  EXPECT_EQ(DifmGetMediaData(h.get(), out.data()), 2u);
  EXPECT_EQ(dif::get_u32(out, 0), 1u);
  // The output is compacted: medium 1001 is the third stored record but lands directly behind the
  // first, at byte 180, and byte 360 stays untouched.
  EXPECT_EQ(dif::get_u32(out, 180), 1001u);
  EXPECT_EQ(out[360], 0xEE);
  // A null buffer gives 0 here, unlike the paper queries, which return their count; the number of
  // media comes from DifmGetMediaDataCnt.
  EXPECT_EQ(DifmGetMediaData(h.get(), nullptr), 0u);
  EXPECT_EQ(DifmGetMediaDataCnt(nullptr), 0u);
}

TEST(MediaQueries, GeneratedTable) {
  auto h = open(ditest::generated_file());
  std::vector<std::uint8_t> out(5 * 180);
  ASSERT_EQ(DifmGetMediaData(h.get(), out.data()), 5u);
  std::vector<DWORD> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(dif::get_u32(out, i * 180));
  EXPECT_EQ(ids, (std::vector<DWORD>{1, 2, 4, 5, 1001}));
  // The name follows the 4-byte id in each 180-byte record.
  EXPECT_EQ(wide_at(out.data() + 4, 64), u"Plain Paper Labels");
}

Bytes texts_file() {
  dif::Writer w;
  // Both texts of a message share one length, set by the longer: 16 units of caption make 32
  // bytes, and "Short" is padded up to that.
  w.add_message(4000, u"Short", u"A longer caption", 0x00120040, 0x0004); // L = 32
  w.add_message(4001, u"Exactly", u"Seven!!", 0x10, 0x20);                  // both texts fill L = 14
  w.add_text(4400, u"Exactly L bytes");                                    // no terminator in the record
  w.add_text(5500, u"Not readable");
  w.add_text(4401, u"Padded", 40);
  return w.build();
}

TEST(TextQueries, OneText) {
  auto h = open(texts_file());
  struct Case {
    DWORD id;
    DWORD result, length;
    std::u16string text;
  } cases[] = {
      {4400, 1, 30, u"Exactly L bytes"}, {4401, 1, 40, u"Padded"}, {5500, 1, 24, u""},
      {4000, 1, 32, u"Short"},           {4999, 0, 0xEEEE, u""},   {0x10000 + 4400, 1, 30, u"Exactly L bytes"},
  };
  for (const Case &c : cases) {
    // The odd starting value shows whether a failed call writes the length; for the missing id
    // 4999 it must survive.
    DWORD length = 0xEEEE;
    EXPECT_EQ(DifmGetRealDataStr(h.get(), c.id, nullptr, &length), c.result) << c.id;
    EXPECT_EQ(length, c.length) << c.id;
    if (!c.result) continue;
    // A caller's buffer of L + 2 zeroed bytes, then guard bytes.
    std::vector<std::uint8_t> buf(length + 2 + 4, 0xEE);
    std::memset(buf.data(), 0, length + 2);
    std::memset(buf.data(), 0x55, length); // stale contents the call must clear
    EXPECT_EQ(DifmGetRealDataStr(h.get(), c.id, reinterpret_cast<LPWSTR>(buf.data()), &length), 1u);
    // An unreadable text such as 5500 still returns 1 and its length, but the copying call just
    // clears the L bytes, so the text reads as empty.
    EXPECT_EQ(wide_at(buf.data(), length / 2 + 1), c.text) << c.id;
    EXPECT_EQ(buf[length + 2], 0xEE) << c.id << ": wrote past L + 2";
  }
  DWORD length = 0;
  EXPECT_EQ(DifmGetRealDataStr(nullptr, 4400, nullptr, &length), 0u);
}

TEST(TextQueries, MessageAndStatusMessage) {
  auto h = open(texts_file());
  DWORD l1 = 0, l2 = 0;
  WORD style = 0xEEEE, cls = 0xEEEE, icon = 0xEEEE;
  // Null buffers: lengths only.
  EXPECT_EQ(DifmGetRealDataMsg(h.get(), 4000, nullptr, &l1, nullptr, &l2, &style), 1u);
  EXPECT_EQ(l1, 32u);
  EXPECT_EQ(l2, 32u);
  EXPECT_EQ(style, 0xEEEE);
  // 17 units are the 32 bytes of text plus one for the terminator, which the next line sets by
  // hand because the call writes no further than L.
  std::vector<char16_t> t(17, u'\x5555'), c(17, u'\x5555');
  t[16] = c[16] = 0;
  // The call still returns 1 and reports lengths with one buffer missing, so the result alone does
  // not prove that text was copied.
  EXPECT_EQ(DifmGetRealDataMsg(h.get(), 4000, t.data(), &l1, nullptr, &l2, &style), 1u);
  EXPECT_EQ(t[0], u'\x5555') << "one null buffer stops before copying";
  EXPECT_EQ(DifmGetRealDataMsg(h.get(), 4000, t.data(), &l1, c.data(), &l2, &style), 1u);
  EXPECT_EQ(wide_at(t.data(), 17), u"Short");
  EXPECT_EQ(wide_at(c.data(), 17), u"A longer caption");
  // The style is the two stored words combined and cut to 16 bits: 0x00120040 loses its upper
  // half, and 0x0040 | 0x0004 gives 0x0044.
  EXPECT_EQ(style, WORD(0x0040 | 0x0004));
  // The status variant returns the same two numbers separately instead of combining them.
  EXPECT_EQ(DifmGetRealDataSM(h.get(), 4000, t.data(), &l1, c.data(), &l2, &cls, &icon), 1u);
  EXPECT_EQ(cls, 0x0004);
  EXPECT_EQ(icon, 0x0040);

  // Texts that fill L: terminated by the caller's two extra bytes.
  std::vector<char16_t> t2(8, 0), c2(8, 0);
  EXPECT_EQ(DifmGetRealDataMsg(h.get(), 4001, t2.data(), &l1, c2.data(), &l2, &style), 1u);
  EXPECT_EQ(l1, 14u);
  EXPECT_EQ(wide_at(t2.data(), 8), u"Exactly");
  EXPECT_EQ(wide_at(c2.data(), 8), u"Seven!!");
  EXPECT_EQ(style, 0x30);

  struct Refused {
    DIFM_HANDLE h;
    DWORD id;
  } refused[] = {{h.get(), 4400}, {h.get(), 4002}, {h.get(), 5500}, {nullptr, 4000}};
  // A single text, a missing id, an unreadable id and a null handle are all refused already at the
  // length query, before any buffer is involved.
  for (const Refused &r : refused) {
    EXPECT_EQ(DifmGetRealDataMsg(r.h, r.id, nullptr, &l1, nullptr, &l2, &style), 0u) << r.id;
    EXPECT_EQ(DifmGetRealDataSM(r.h, r.id, nullptr, &l1, nullptr, &l2, &cls, &icon), 0u) << r.id;
  }
}

} // namespace
