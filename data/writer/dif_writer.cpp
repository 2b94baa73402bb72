// Writes the device file layout: header words, identification block, one
// directory (12-byte entries indexed by id - first id, the third word the
// record's offset) per record section, and the count + offset array tables of
// papers and media. Every section starts on a 4-byte boundary.
#include "dif_writer.h"

#include <algorithm>
#include <stdexcept>

namespace dif {
namespace {

// Shifting writes the low byte first whatever the byte order of the host: 0x12345678 becomes 78 56
// 34 12.
void append_u32(Bytes &b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void append_u16(Bytes &b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void pad4(Bytes &b) {
  while (b.size() % 4) b.push_back(0);
}
// The text must be shorter than the field so that at least one zero unit remains as its end; a
// 64-unit field takes 63. No terminator is written here, so the buffer must already be large
// enough and filled with zeros.
void put_text(Bytes &b, std::size_t at, std::u16string_view text, std::size_t chars) {
  if (text.size() >= chars) throw std::length_error("text longer than its field");
  for (std::size_t i = 0; i < text.size(); ++i) {
    b[at + 2 * i] = static_cast<std::uint8_t>(text[i]);
    b[at + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
}
// The sum is formed in 64 bits so that two large margins cannot wrap around, and the result stops
// at 0. Width 1000 with margins 27 and 27 gives 946; width 500 with margins 300 and 300 gives 0.
std::uint32_t minus(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  std::uint64_t sub = std::uint64_t{b} + c;
  return a > sub ? static_cast<std::uint32_t>(a - sub) : 0;
}

// Offsets count from the start of the table. Two records of 224 bytes give the count 2 and the
// offsets 12 and 236; an empty list gives just the zero count. Records follow without padding, so
// their alignment depends on record sizes that are multiples of 4.
Bytes table(const std::vector<Bytes> &records) {
  Bytes b;
  append_u32(b, static_cast<std::uint32_t>(records.size()));
  std::uint32_t at = static_cast<std::uint32_t>(4 + 4 * records.size());
  for (const Bytes &r : records) {
    append_u32(b, at);
    at += static_cast<std::uint32_t>(r.size());
  }
  for (const Bytes &r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

} // namespace

std::uint32_t first_id(int section) {
  // Sections are numbered from 1, so entry 0 is a filler. Texts cover 2000 ids, which is why 4000
  // is followed by 6000.
  static constexpr std::uint32_t first[] = {0, 1000, 2000, 3000, 4000, 6000, 7000, 8000};
  return section >= 1 && section <= 7 ? first[section] : 0;
}

// These ranges must agree with first_id and with the id spans in build(). Otherwise a record could
// be accepted by add_raw and then be left out or placed at a wrong directory entry.
int section_of(std::uint32_t id) {
  if (id >= 1000 && id <= 1999) return Capabilities;
  if (id >= 2000 && id <= 2999) return Defaults;
  if (id >= 3000 && id <= 3999) return Papers;
  if (id >= 4000 && id <= 5999) return Texts;
  if (id >= 6000 && id <= 6999) return Commands;
  if (id >= 7000 && id <= 7999) return Items;
  if (id >= 8000 && id <= 8999) return Media;
  return 0;
}

Bytes utf16le(std::u16string_view text) {
  Bytes b;
  for (char16_t c : text) append_u16(b, c);
  return b;
}

Bytes encode_media(const MediaRecord &m) {
  // Starting from zeros ends the name and defines the bytes behind the last field. The name takes
  // 64 units, or 128 bytes, so the next field is at 4 + 128 = 132.
  Bytes b(kMediaRecordSize, 0);
  put_u32(b, 0, m.id);
  put_text(b, 4, m.name, 64);
  put_u32(b, 132, m.colour_class);
  put_u32(b, 136, m.ink_limit);
  put_u32(b, 140, m.dry_time);
  put_u32(b, 144, m.speed);
  put_u32(b, 148, m.max_page_param);
  return b;
}

Bytes encode_paper(const PaperRecord &p) {
  Bytes b(kPaperRecordSize, 0);
  put_u32(b, 0, p.reserved0);
  put_u32(b, 4, p.id);
  put_text(b, 8, p.name, 64);
  put_u32(b, 136, p.flags);
  put_u32(b, 140, p.kind);
  // The word is 1 only when all four margins are zero, since a single nonzero margin makes the OR
  // nonzero.
  put_u32(b, 144, (p.top | p.bottom | p.left | p.right) == 0 ? 1 : 0);
  put_u32(b, 148, p.width);
  put_u32(b, 152, p.length);
  put_u32(b, 156, minus(p.width, p.left, p.right));
  put_u32(b, 160, minus(p.length, p.top, p.bottom));
  put_u32(b, 164, p.top);
  put_u32(b, 168, p.bottom);
  put_u32(b, 172, p.left);
  put_u32(b, 176, p.right);
  put_u32(b, 180, p.gap);
  put_u32(b, 184, p.left_offset);
  put_u32(b, 188, p.right_offset);
  put_u32(b, 192, p.unit);
  return b;
}

Writer::Writer() {
  // This is an array and not a pointer, so sizeof counts the characters behind the embedded NULs
  // as well.
  static constexpr char id[] = "QR770\0\0\0Version 1.13";
  identification_.assign(id, id + sizeof id); // keeps the final NUL
}

void Writer::set_identification(Bytes block) { identification_ = std::move(block); }

void Writer::add_raw(std::uint32_t id, Bytes record) {
  int s = section_of(id);
  if (s == 0 || s == Papers || s == Media) throw std::invalid_argument("id " + std::to_string(id) + " has no directory");
  // Adding an id again replaces the earlier record without an error. A caller that wants to refuse
  // duplicates has to ask has_record first.
  records_[id] = std::move(record);
}

void Writer::add_values(std::uint32_t id, std::uint32_t value_size, std::span<const std::uint8_t> values) {
  // Zero is tested first because the remainder would otherwise divide by it.
  if (value_size == 0 || values.size() % value_size) throw std::invalid_argument("values are not whole");
  Bytes r;
  append_u32(r, static_cast<std::uint32_t>(values.size() / value_size));
  append_u32(r, value_size);
  append_u32(r, 0);
  r.insert(r.end(), values.begin(), values.end());
  add_raw(id, std::move(r));
}

void Writer::add_u32(std::uint32_t id, std::initializer_list<std::uint32_t> values) {
  Bytes v;
  for (std::uint32_t x : values) append_u32(v, x);
  add_values(id, 4, v);
}

// Both texts are stored with one common byte length, that of the longer one. "Text" and "Caption"
// have 4 and 7 units, so the length is 14 and the first text is padded with 6 zero bytes. A given
// length can only enlarge this, never cut a text.
void Writer::add_message(std::uint32_t id, std::u16string_view text, std::u16string_view second, std::uint32_t a,
                         std::uint16_t b, std::optional<std::uint32_t> length) {
  std::uint32_t l = static_cast<std::uint32_t>(2 * std::max(text.size(), second.size()));
  if (length) {
    if (*length < l) throw std::length_error("message longer than its length");
    l = *length;
  }
  Bytes r;
  append_u32(r, 1);
  append_u32(r, l);
  Bytes t = utf16le(text), s = utf16le(second);
  t.resize(l, 0);
  s.resize(l, 0);
  r.insert(r.end(), t.begin(), t.end());
  r.insert(r.end(), s.begin(), s.end());
  append_u32(r, a);
  append_u16(r, b);
  // The zero half-word completes the 4 bytes begun by b.
  append_u16(r, 0);
  add_raw(id, std::move(r));
}

void Writer::add_text(std::uint32_t id, std::u16string_view text, std::optional<std::uint32_t> length) {
  std::uint32_t l = static_cast<std::uint32_t>(2 * text.size());
  if (length) {
    if (*length < l) throw std::length_error("text longer than its length");
    l = *length;
  }
  Bytes r;
  append_u32(r, 1);
  append_u32(r, l);
  Bytes t = utf16le(text);
  t.resize(l, 0);
  r.insert(r.end(), t.begin(), t.end());
  add_raw(id, std::move(r));
}

void Writer::add_template(std::uint32_t id, std::span<const std::uint8_t> bytes) {
  Bytes r;
  append_u32(r, static_cast<std::uint32_t>(bytes.size()));
  r.insert(r.end(), bytes.begin(), bytes.end());
  add_raw(id, std::move(r));
}

// Only the size is checked: papers keep the order in which they were added, and repeated ids or an
// all-zero record are accepted.
void Writer::add_paper(Bytes record) {
  if (record.size() != kPaperRecordSize) throw std::invalid_argument("paper record is not 224 bytes");
  papers_.push_back(std::move(record));
}

void Writer::add_media(Bytes record) {
  if (record.size() != kMediaRecordSize) throw std::invalid_argument("media record is not 180 bytes");
  media_.push_back(std::move(record));
}

// An entry holding nullopt is different from no entry at all: it makes build() skip the section,
// even if records were added for it. The last call for a section wins, whether it omits the
// section or sets its bytes.
void Writer::omit_section(int section) { overrides_[section] = std::nullopt; }
void Writer::set_section_bytes(int section, Bytes bytes) { overrides_[section] = std::move(bytes); }

bool Writer::has_record(std::uint32_t id) const { return records_.count(id) != 0; }

Bytes Writer::build() const {
  Bytes file(kHeaderSize, 0);
  put_u32(file, 4, static_cast<std::uint32_t>(identification_.size()));
  // The header is all the file holds at this point, so its size is the offset of the
  // identification block. This must be stored before the block is appended.
  put_u32(file, 8, static_cast<std::uint32_t>(file.size()));
  file.insert(file.end(), identification_.begin(), identification_.end());
  pad4(file);
  for (int s = 1; s <= 7; ++s) {
    Bytes body;
    auto o = overrides_.find(s);
    if (o != overrides_.end()) {
      if (!o->second) continue; // omitted: size and offset stay 0
      body = *o->second;
    } else if (s == Papers) {
      body = table(papers_);
    } else if (s == Media) {
      body = table(media_);
    } else {
      std::uint32_t first = first_id(s);
      auto begin = records_.lower_bound(first), end = records_.lower_bound(first_id(s) + (s == Texts ? 2000 : 1000));
      if (begin != end) {
        // The directory reaches from the section's first id to the highest id in use, and unused
        // ids keep 12 zero bytes. With records 1004 and 1006 there are 7 entries, or 84 bytes, and
        // the offset word of 1004 is at 4 * 12 + 8 = 56.
        std::uint32_t entries = std::prev(end)->first - first + 1;
        body.assign(std::size_t{entries} * 12, 0);
        for (auto it = begin; it != end; ++it) {
          // Padding has to come before the offset is taken, or the directory would point at the
          // padding. Offsets count from the start of the section.
          pad4(body);
          put_u32(body, std::size_t{it->first - first} * 12 + 8, static_cast<std::uint32_t>(body.size()));
          body.insert(body.end(), it->second.begin(), it->second.end());
        }
      }
    }
    // The stored size leaves out the padding that follows, and the offset is the end of the file
    // before the body is appended. A section without records still gets an offset, with size 0,
    // unlike an omitted one.
    put_u32(file, section_size_word(s), static_cast<std::uint32_t>(body.size()));
    put_u32(file, section_offset_word(s), static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), body.begin(), body.end());
    pad4(file);
  }
  // The total is known only now; it includes the header and the padding of the last section.
  put_u32(file, 0, static_cast<std::uint32_t>(file.size()));
  return file;
}

void put_u32(Bytes &file, std::size_t offset, std::uint32_t value) {
  // A write past the end extends the buffer with zeros instead of failing, so a wrong offset shows
  // up as a longer record.
  if (file.size() < offset + 4) file.resize(offset + 4, 0);
  for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get_u32(std::span<const std::uint8_t> file, std::size_t offset) {
  // The size is tested first because size() - 4 would wrap for a shorter buffer. A word that is
  // not wholly inside reads as 0, which a caller cannot tell from a stored 0.
  if (file.size() < 4 || offset > file.size() - 4) return 0;
  return std::uint32_t{file[offset]} | std::uint32_t{file[offset + 1]} << 8 | std::uint32_t{file[offset + 2]} << 16 |
         std::uint32_t{file[offset + 3]} << 24;
}

} // namespace dif
