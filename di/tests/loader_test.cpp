// The loader on crafted files: the identification check, the sections a
// flags word loads, the unmapper's freeing rules, and hostile files whose
// offsets, sizes and counts point outside what the file holds.
#include "QR770DI.h"
#include "dif_writer.h"
#include "handle.h"
#include "job_settings.h"
#include "record_access.h"
#include "records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using dif::Bytes;

// Copying by iterators keeps embedded NULs, which the identification cases depend on; stopping at
// the first NUL would leave just the name.
Bytes block(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A small valid file: a value, a message, a text, a template, two papers, a medium.
dif::Writer small_writer() {
  // Several tests rely on this exact content: 1004 is directory entry 4 of its section, 4000 and
  // 6000 are entry 0 of theirs, and a load with flags 127 has to find all seven sections in it.
  dif::Writer w;
  w.add_u32(1004, {999});
  w.add_u32(2030, {2});
  w.add_message(4000, u"Text", u"Caption", 0x10, 0x4);
  w.add_text(4400, u"Hello");
  const std::uint8_t k[] = {0x1B, 'K', 4, 0, 0, 0, 0, 0};
  w.add_template(6000, k);
  dif::PaperRecord p;
  p.id = 1, p.name = u"One", p.kind = 1, p.width = 1000, p.length = 1500;
  w.add_paper(dif::encode_paper(p));
  // Kind, width and length carry over from the first paper, so the two records differ in id and
  // name only and both measure 1000 by 1500.
  p.id = 2, p.name = u"Two";
  w.add_paper(dif::encode_paper(p));
  dif::MediaRecord m;
  m.id = 1, m.name = u"Plain";
  w.add_media(dif::encode_media(m));
  return w;
}

// Literals with embedded NULs need an explicit length, because construction from a plain pointer
// would stop at the first one. The 22 of the standard block is 5 + 3 + 12 + 1 bytes plus the
// literal's own terminator. The cut case passes 5 + 2 + 11 = 18, so the block ends right after
// "1.1" with no NUL behind it.
TEST(Identification, MatchesOnlyThisDriverAndVersion) {
  struct Case {
    const char *what;
    std::string block;
    bool matches;
  } cases[] = {
      {"standard block", std::string("QR770\0\0\0Version 1.13\0", 22), true},
      {"one NUL", std::string("QR770\0Version 1.13", 18), true},
      {"version inside a longer text", std::string("QR770\0\0Driver Version 1.13 (build 7)", 37), true},
      {"version not after the name", std::string("KorvoQR770\0Version 1.13", 23), false}, // the text at byte 5 is "QR770"
      {"no NUL after the name", "QR770Version 1.13", true},
      {"other version", std::string("QR770\0\0Version 1.12", 19), false},
      {"other model", std::string("QR771\0\0Version 1.13", 19), false},
      {"version cut by the block length", std::string("QR770\0\0Version 1.1", 18), false},
      {"empty", "", false},
      {"name only", "QR770", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(difm::identification_matches(block(c.block)), c.matches) << c.what;
}

TEST(Load, FlagsChooseTheSections) {
  Bytes file = small_writer().build();
  struct Case {
    std::uint32_t flags;
    std::uint32_t loaded_mask;
  } cases[] = {{127, 127}, {0x01, 0x01}, {0x30, 0x30}, {0x44, 0x44}, {0, 0}, {0xFF80 | 0x02, 0x02}};
  // Bit s of the flags selects enumerator s, while the writer's helpers number the same sections
  // from 1: the paper table is section 3 in the file and flag 0x04 here. Bits above 0x40 select
  // nothing, so 0xFF82 loads the same as 0x02.
  for (const Case &c : cases) {
    auto r = difm::load_memory(file, c.flags);
    // Loading no section at all (flags 0) still counts as Ok and yields a handle. The assertion
    // has to stop the test on failure because the handle is dereferenced below.
    ASSERT_EQ(r.status, difm::LoadStatus::Ok) << c.flags;
    std::uint32_t mask = 0;
    for (int s = 0; s < 7; ++s)
      if (r.handle->has_section(static_cast<difm::Section>(s))) mask |= 1u << s;
    EXPECT_EQ(mask, c.loaded_mask) << "flags " << c.flags;
    EXPECT_EQ(r.handle->paper_count, (c.loaded_mask & 0x04) ? 2u : 0u) << "flags " << c.flags;
  }
}

TEST(Unmapper, FreesTheFlaggedSectionsAndTheTableOnlyFor127And48) {
  Bytes file = small_writer().build();
  struct Case {
    std::uint32_t flags;
    bool table_freed;
    std::uint32_t remaining; // sections still loaded when the table stays
  } cases[] = {
      {127, true, 0}, {48, true, 0}, {0x10, false, 127 & ~0x10u}, {0x30 | 0x01, false, 127 & ~0x31u}, {0, false, 127},
      {0x7F | 0x80, false, 0},
  };
  // Each case starts from a full load, so the remaining mask shows the effect of one release.
  // Flags 0x31 drop three sections and leave 127 - 49 = 78. Flags 0xFF drop all seven but are not
  // exactly 127, so the table stays, empty. Flags 48 name two sections, yet everything goes with
  // the table.
  for (const Case &c : cases) {
    auto r = difm::load_memory(file, 127);
    ASSERT_TRUE(r.handle);
    EXPECT_EQ(difm::release_sections(*r.handle, c.flags), c.table_freed) << "flags " << c.flags;
    EXPECT_EQ(r.handle->sections == nullptr, c.table_freed) << "flags " << c.flags;
    std::uint32_t mask = 0;
    // This also runs after the table is gone, so has_section must answer false when sections is
    // null.
    for (int s = 0; s < 7; ++s)
      if (r.handle->has_section(static_cast<difm::Section>(s))) mask |= 1u << s;
    EXPECT_EQ(mask, c.remaining) << "flags " << c.flags;
    // The handle still answers (with nothing) after a partial release.
    EXPECT_EQ(DifmGetPaperCnt(r.handle.get()) != 0, (c.remaining & 0x04) != 0) << "flags " << c.flags;
  }
  EXPECT_EQ(DifmUnMapper(127, nullptr), 0u);
  // release() detaches the handle from its unique_ptr, passing ownership to the call. The result
  // is 1 for the partial flags 1 as well, unlike release_sections, which returns whether the table
  // was freed.
  EXPECT_EQ(DifmUnMapper(48, difm::load_memory(file, 127).handle.release()), 1u);
  EXPECT_EQ(DifmUnMapper(1, difm::load_memory(file, 127).handle.release()), 1u);
}

// Every query of the library on one handle, summed up: a hostile file must
// answer 0 to all of them (and, under the sanitizers, read nothing outside).
struct Answers {
  DWORD loaded = 0, values = 0, papers = 0, media = 0, strings = 0, messages = 0, templates = 0;
};
Answers ask_everything(DIFM_HANDLE h) {
  Answers a;
  // The paper and media queries take no buffer length, so they write as much as the count they
  // accept. 64 KiB is far more than the two papers and one medium of the small file need.
  std::vector<std::uint8_t> big(1 << 16);
  for (DWORD id : {1004u, 2030u, 3000u, 3001u, 4000u, 4400u, 6000u, 8000u, 8001u})
    a.loaded += DifmLoadRegData(h, id, big.data(), 256) + DifmLoadValues(h, id, 0, big.data(), 256);
  // Copies come from record 1004, so the intact small file contributes 999 here. A case that
  // damages that record must bring the whole sum to 0.
  a.values = DifmGetCopiesInf(h) + DifmGetEnumResolutionsInf(h, nullptr) + DifmGetDeviceCapsMaxExtentInf(h);
  // On the intact file this adds up to 13: six calls that return the count 2, and index 1 for
  // paper 2.
  a.papers = DifmGetPaperCnt(h) + DifmGetPaperInfo(h, big.data(), 0) + DifmGetPaperInfo(h, big.data(), 2) +
             DifmGetPaperNamesInf(h, big.data()) + DifmGetPapersInf(h, big.data()) + DifmGetPaperSizeInf(h, big.data()) +
             DifmGetPaperIndex(h, 2);
  a.media = DifmGetMediaDataCnt(h) + DifmGetMediaData(h, big.data());
  DWORD l1 = 0, l2 = 0;
  WORD s = 0, c = 0;
  std::vector<char16_t> t1(1 << 15), t2(1 << 15);
  // The call with a null buffer fetches the length in bytes. The copy follows only below 32768
  // bytes, which the buffers of 32768 two-byte units hold twice over.
  if (DifmGetRealDataStr(h, 4400, nullptr, &l1) && l1 < 1 << 15) a.strings += DifmGetRealDataStr(h, 4400, t1.data(), &l1);
  if (DifmGetRealDataMsg(h, 4000, nullptr, &l1, nullptr, &l2, &s) && l1 < 1 << 15)
    a.messages += DifmGetRealDataMsg(h, 4000, t1.data(), &l1, t2.data(), &l2, &s) +
               DifmGetRealDataSM(h, 4000, t1.data(), &l1, t2.data(), &l2, &c, &s);
  a.templates = static_cast<DWORD>(difm::template_record(static_cast<const difm::Handle *>(h), 6000).size());
  return a;
}

TEST(HostileFiles, AnswerNothingAndReadNothingOutside) {
  const Bytes good = small_writer().build();
  // Positions come from the unmodified file, so a case that changes a header word still aims at
  // the original layout. Directory entries take 12 bytes, with the record's section-relative
  // offset at byte 8; the word for id 1004 is therefore at sec(1) + 4 * 12 + 8.
  auto sec = [&](int s) { return dif::get_u32(good, dif::section_offset_word(s)); };
  auto sec_size = [&](int s) { return dif::get_u32(good, dif::section_size_word(s)); };
  struct Case {
    const char *what;
    std::function<void(Bytes &)> mutate;
    bool opens;                      // the file still opens
    std::function<bool(const Answers &)> expect; // on the opened handle
  };
  // The member pointer is captured by value because the predicate outlives this call.
  auto none_of = [](DWORD Answers::*f) { return [f](const Answers &a) { return a.*f == 0; }; };
  // Some numbers are chosen to defeat 32-bit sums. In the wrap case size + offset is 0xFFFFFFFF +
  // 8, which truncates to 7 and looks well inside the file. The paper count 0x40000000 times 4
  // bytes per offset truncates to 0. The last media case leaves 100 bytes for a 180-byte record.
  Case cases[] = {
      {"shorter than the header", [](Bytes &f) { f.resize(40); }, false, {}},
      {"identification past the end", [](Bytes &f) { dif::put_u32(f, 8, 0xFFFFFF00u); }, false, {}},
      {"identification length past the end", [](Bytes &f) { dif::put_u32(f, 4, 0xFFFFFFFFu); }, false, {}},
      {"section size past the end", [](Bytes &f) { dif::put_u32(f, dif::section_size_word(4), 0x7FFFFFFFu); }, false, {}},
      {"section offset past the end", [](Bytes &f) { dif::put_u32(f, dif::section_offset_word(1), 0xFFFFFFF0u); }, false, {}},
      {"size + offset wrap around", [&](Bytes &f) { dif::put_u32(f, dif::section_size_word(2), 0xFFFFFFFFu - sec(2) + 8); }, false, {}},
      {"file cut in the last section", [](Bytes &f) { f.resize(f.size() - 8); }, false, {}},
      {"value record offset past its section",
       [&](Bytes &f) { dif::put_u32(f, sec(1) + 4 * 12 + 8, sec_size(1) + 100); }, true, none_of(&Answers::values)},
      {"value count x size beyond the record",
       [&](Bytes &f) { dif::put_u32(f, sec(1) + dif::get_u32(f, sec(1) + 4 * 12 + 8), 0x10000); }, true,
       none_of(&Answers::values)},
      {"value count x size wrapping 32 bits",
       [&](Bytes &f) {
         // Count and size are the first two words of a value record. 0x10000 * 0x10000 is 2^32,
         // which is 0 in 32 bits, so a check on the truncated product would accept it.
         std::size_t r = sec(1) + dif::get_u32(f, sec(1) + 4 * 12 + 8);
         dif::put_u32(f, r, 0x10000), dif::put_u32(f, r + 4, 0x10000);
       },
       true, none_of(&Answers::values)},
      {"text length past its section",
       [&](Bytes &f) { dif::put_u32(f, sec(4) + dif::get_u32(f, sec(4) + 8) + 4, 0x7FFFFFF0u); }, true,
       none_of(&Answers::messages)},
      {"template size past its section", [&](Bytes &f) { dif::put_u32(f, sec(5) + dif::get_u32(f, sec(5) + 8), 0x1000); },
       true, none_of(&Answers::templates)},
      {"directory entry outside its section (section cut to 8 bytes)",
       [&](Bytes &f) { dif::put_u32(f, dif::section_size_word(5), 8); }, true, none_of(&Answers::templates)},
      {"paper count far beyond the records", [&](Bytes &f) { dif::put_u32(f, sec(3), 0x40000000u); }, true,
       none_of(&Answers::papers)},
      {"paper offset past the end (loader ids)", [&](Bytes &f) { dif::put_u32(f, sec(3) + 8, 0xFFFFFF00u); }, true, {}},
      {"media count beyond the offsets", [&](Bytes &f) { dif::put_u32(f, sec(7), 0xFFFFFFFFu); }, true, {}},
      {"media offset past the end", [&](Bytes &f) { dif::put_u32(f, sec(7) + 4, sec_size(7) - 100); }, true,
       none_of(&Answers::media)},
  };
  for (const Case &c : cases) {
    // A fresh copy per case keeps one mutation from leaking into the next.
    Bytes file = good;
    c.mutate(file);
    auto r = difm::load_memory(file, 127);
    ASSERT_EQ(r.status == difm::LoadStatus::Ok, c.opens) << c.what;
    if (!r.handle) continue;
    Answers a = ask_everything(r.handle.get());
    // An empty predicate means that only the queries themselves are exercised, because other
    // records may still answer properly.
    if (c.expect) {
      EXPECT_TRUE(c.expect(a)) << c.what << ": loaded " << a.loaded << " values " << a.values << " papers "
                               << a.papers << " media " << a.media << " strings " << a.strings << " messages " << a.messages << " templates "
                               << a.templates;
    }
  }
  // The unmodified file answers every kind of query.
  auto r = difm::load_memory(good, 127);
  // This is the control for the zeros above: without it, queries that never answered would pass
  // every hostile case.
  Answers a = ask_everything(r.handle.get());
  EXPECT_TRUE(a.values && a.papers && a.media && a.strings && a.messages && a.templates && a.loaded);
}

TEST(HostileFiles, AnUnreadableTextClaimsNoMoreThanItsSection) {
  // Ids 5472..5999 copy nothing, but callers size a buffer from their
  // length: a length past the section makes the record unusable.
  for (std::uint32_t length : {8u, 0x7FFFFFF0u}) {
    dif::Writer w;
    w.add_text(5500, u"abcd");
    Bytes file = w.build();
    std::size_t sec = dif::get_u32(file, dif::section_offset_word(4));
    // The directory of section 4 starts at id 4000, so id 5500 is entry 1500 and its offset word
    // lies 1500 * 12 + 8 = 18008 bytes into the section.
    std::size_t record = sec + dif::get_u32(file, sec + 1500 * 12 + 8);
    // Four UTF-16 units take 8 bytes, so the first pass writes back the true length and serves as
    // the control.
    dif::put_u32(file, record + 4, length);
    auto r = difm::load_memory(file, 127);
    DWORD got = 0;
    EXPECT_EQ(DifmGetRealDataStr(r.handle.get(), 5500, nullptr, &got), length == 8 ? 1u : 0u) << length;
    // A refused record must leave the length as it was, here 0, so that no caller sizes a buffer
    // from it.
    EXPECT_EQ(got, length == 8 ? 8u : 0u) << length;
  }
}

TEST(HostileFiles, PaperCountStopsAtTheRecordsTheSectionHolds) {
  dif::Writer w = small_writer();
  Bytes file = w.build();
  std::size_t sec = dif::get_u32(file, dif::section_offset_word(3));
  // Claim 3 records with 3 offsets' worth of room: the records now start 4
  // bytes later and only one whole record remains inside the section.
  dif::put_u32(file, sec, 3);
  // With a count of 2 the records start at 4 + 2 * 4 = 12; with 3 they start at 16, so a second
  // 224-byte record would end at 464 instead of 460.
  auto r = difm::load_memory(file, 127);
  ASSERT_TRUE(r.handle);
  EXPECT_LE(r.handle->paper_count, 1u);
  std::vector<PAPER_INFO> out(4);
  // The number reported to the caller must be the reduced count, not the 3 claimed in the file.
  EXPECT_EQ(DifmGetPaperInfo(r.handle.get(), out.data(), 0), r.handle->paper_count);
}

} // namespace
