// qr770 dif [FILE] [ID...]: prints a device file's header, identification and
// records, decoded by section (values as numbers or text, texts, templates in
// hex, papers field by field, media records). It reads the file itself, with
// every offset checked, so it also shows foreign or damaged files.
#include "command.h"

#include "win/module.h"
#include "win/text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A view into bytes owned elsewhere, read as little-endian. Reads past the end give 0 and sub()
// gives a null data pointer, so a damaged offset turns into a value the callers can test instead
// of a stray read.
struct Span {
  const std::uint8_t *data = nullptr;
  std::size_t size = 0;
  // Compares n with the space left rather than adding at + n, which could wrap. With size 120 and
  // at 100, an n of 0xFFFFFFFF is compared with 20 and refused.
  bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
  std::uint32_t u32(std::size_t at) const {
    if (!has(at, 4)) return 0;
    // The top byte is widened to unsigned first, since shifting a byte of 0x80 or more by 24 would
    // not fit a signed int.
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::uint32_t{data[at + 3]} << 24;
  }
  std::uint16_t u16(std::size_t at) const { return has(at, 2) ? static_cast<std::uint16_t>(data[at] | data[at + 1] << 8) : 0; }
  // Test data, not size, to see whether the range was inside: an empty range within bounds also
  // has size 0 but keeps its pointer.
  Span sub(std::size_t at, std::size_t n) const { return has(at, n) ? Span{data + at, n} : Span{}; }
};

struct Range {
  std::uint32_t first, last;
  int section;
};
// Both ends are inclusive. The section is not the thousands digit, because texts span two
// thousands: 6000 is the first entry of section 5, not 6.
constexpr Range kRanges[] = {{1000, 1999, 1}, {2000, 2999, 2}, {3000, 3999, 3}, {4000, 5999, 4},
                             {6000, 6999, 5}, {7000, 7999, 6}, {8000, 8999, 7}};
const char *kSectionNames[] = {"", "capabilities", "defaults", "papers", "texts", "commands", "items", "media"};

std::optional<Range> range_of(std::uint32_t id) {
  for (const Range &r : kRanges)
    if (id >= r.first && id <= r.last) return r;
  return std::nullopt;
}

// Stops after max bytes and then adds the full size, so a shortened dump can be told from a
// complete one.
std::string hex(Span s, std::size_t max = 64) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < s.size && i < max; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", s.data[i]);
    if (i) out += ' ';
    out += buf;
  }
  if (s.size > max) out += " ... (" + std::to_string(s.size) + " bytes)";
  return out;
}

// UTF-16LE text up to its first NUL, with control characters escaped.
std::string text(Span s) {
  std::u16string w;
  // Stepping by whole units leaves out a trailing odd byte.
  for (std::size_t i = 0; i + 1 < s.size; i += 2) {
    char16_t c = static_cast<char16_t>(s.data[i] | s.data[i + 1] << 8);
    if (!c) break;
    w += c;
  }
  std::string out;
  for (char c : win::narrow(w)) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return "\"" + out + "\"";
}

// A guess from the shape of the data, used where the record carries no type: at least eight UTF-16
// units, a first one that is no control character, and a zero last one. Whatever fails it is shown
// in hex.
bool looks_like_text(Span s) {
  if (s.size < 16 || s.size % 2) return false;
  char16_t first = static_cast<char16_t>(s.u16(0));
  return first >= 0x20 && first != 0xFFFF && s.u16(s.size - 2) == 0;
}

class DeviceFile {
public:
  explicit DeviceFile(Bytes bytes) : bytes_(std::move(bytes)), file_{bytes_.data(), bytes_.size()} {}

  // The header holds size and offset pairs after word 0. Slot 0 is the identification, so section
  // 1 has its size at 12 and its offset at 16, and section 7 ends the header at byte 68. A pair
  // pointing outside the file yields an empty span.
  Span section(int s) const { return file_.sub(file_.u32(8 + 8 * s), file_.u32(4 + 8 * s)); }

  void print_header() const {
    std::printf("file: %zu bytes, word 0 = %u\n", bytes_.size(), file_.u32(0));
    std::uint32_t id_len = file_.u32(4), id_off = file_.u32(8);
    std::printf("identification: %u bytes at %u\n", id_len, id_off);
    for (int s = 1; s <= 7; ++s) {
      std::uint32_t size = file_.u32(4 + 8 * s), off = file_.u32(8 + 8 * s);
      std::printf("section %d (%s): %u bytes at %u%s\n", s, kSectionNames[s], size, off,
                  file_.has(off, size) ? "" : "  [outside the file]");
    }
    Span id = file_.sub(id_off, id_len);
    std::string shown;
    // NULs are written out as \0, because a raw one would end the printf string early.
    for (std::size_t i = 0; i < id.size; ++i) shown += id.data[i] ? std::string(1, static_cast<char>(id.data[i])) : "\\0";
    std::printf("identification text: \"%s\"%s\n", shown.c_str(), id.size == id_len ? "" : "  [outside the file]");
  }

  // The ids present in a directory section: entries up to the first record.
  std::vector<std::uint32_t> directory_ids(int s, std::uint32_t first, std::uint32_t last) const {
    Span sec = section(s);
    std::vector<std::uint32_t> ids;
    std::size_t limit = sec.size;
    // The directory has no entry count; it ends where the lowest record begins. If the first
    // record lies at 36, entries 0 to 2 are read and entry 3, which would end at 48, stops the
    // loop. The second condition keeps ids inside the range.
    for (std::size_t e = 0; (e + 1) * 12 <= limit && e <= last - first; ++e) {
      std::uint32_t off = sec.u32(e * 12 + 8);
      // A zero offset marks an unused id. It must be skipped before the limit is lowered, or the
      // first gap would end the scan.
      if (off == 0) continue;
      if (off < limit) limit = off;
      ids.push_back(first + static_cast<std::uint32_t>(e));
    }
    return ids;
  }

  void print_all() const {
    for (const Range &r : kRanges) {
      // Papers and media start with a counted table instead of a directory, so one call with the
      // first id lists the whole section.
      if (r.section == 3 || r.section == 7) {
        print_record(r.first, false);
        continue;
      }
      for (std::uint32_t id : directory_ids(r.section, r.first, r.last)) print_record(id, false);
    }
  }

  // Prints one record; `full` expands tables record by record.
  bool print_record(std::uint32_t id, bool full) const {
    std::optional<Range> r = range_of(id);
    if (!r) return missing(id, "outside every id range");
    Span sec = section(r->section);
    if (r->section == 3) return print_papers(id - r->first, sec, full);
    if (r->section == 7) return print_media(id - r->first, sec);
    // Directory entries are 12 bytes with the record's offset in the third word. Id 6002 is entry
    // 2 of its section, so its offset is read at byte 32.
    std::size_t entry = std::size_t{id - r->first} * 12;
    if (!sec.has(entry, 12)) return missing(id, "no directory entry");
    std::uint32_t at = sec.u32(entry + 8);
    if (at >= sec.size) return missing(id, "record offset outside its section");
    if (r->section == 1 || r->section == 2) return print_values(id, sec, at);
    if (r->section == 4) return print_text(id, sec, at);
    // What remains is sections 5 and 6, whose records are a byte count followed by that many
    // bytes.
    std::uint32_t size = sec.u32(at);
    Span t = sec.sub(at + 4, size);
    if (!size || !t.data) return missing(id, "empty or outside its section");
    std::printf("%u template, %u bytes: %s\n", id, size, hex(t, 1 << 16).c_str());
    return true;
  }

private:
  // Returns false so that callers can report and leave in one statement; run() turns that into
  // exit status 1.
  static bool missing(std::uint32_t id, const char *why) {
    std::printf("%u: no record (%s)\n", id, why);
    return false;
  }

  bool print_values(std::uint32_t id, Span sec, std::uint32_t at) const {
    std::uint32_t count = sec.u32(at), size = sec.u32(at + 4);
    // The elements follow a 12-byte record head. The product is formed in 64 bits, and one larger
    // than the section is replaced by a length that sub() is sure to refuse, so the loop below
    // runs only over elements that are present.
    Span v = sec.sub(at + 12, std::uint64_t{count} * size > sec.size ? sec.size + 1 : std::size_t{count} * size);
    if (!count || !size || !v.data) return missing(id, "empty or outside its section");
    std::printf("%u values, %u x %u bytes:", id, count, size);
    for (std::uint32_t i = 0; i < count; ++i) {
      Span one = v.sub(std::size_t{i} * size, size);
      if (size == 1) std::printf(" %u", one.data[0]);
      else if (size == 2) std::printf(" %u", one.u16(0));
      else if (size == 4) std::printf(" %u", one.u32(0));
      else if (size == 8) std::printf(" (%u, %u)", one.u32(0), one.u32(4));
      else if (looks_like_text(one)) std::printf("%s %s", i ? "," : "", text(one).c_str());
      else std::printf(" [%s]", hex(one).c_str());
    }
    std::printf("\n");
    return true;
  }

  bool print_text(std::uint32_t id, Span sec, std::uint32_t at) const {
    std::uint32_t count = sec.u32(at), l = sec.u32(at + 4);
    if (!count || !l) return missing(id, "empty");
    // The layout depends on the id. Up to 4331 a record has two texts of L bytes each and 8 bytes
    // after them: with L 40 the texts start at 0 and 40, A is at 80 and B at 84. Ids up to 5471
    // have one text of L bytes, and for later ones just the length is shown.
    if (id <= 4331) {
      Span all = sec.sub(at + 8, std::uint64_t{l} * 2 + 8 > sec.size ? sec.size + 1 : std::size_t{l} * 2 + 8);
      if (!all.data) return missing(id, "outside its section");
      std::uint32_t a = all.u32(2 * std::size_t{l});
      std::printf("%u message, L %u: %s / %s  A 0x%08X B 0x%04X\n", id, l, text(all.sub(0, l)).c_str(),
                  text(all.sub(l, l)).c_str(), a, all.u16(2 * std::size_t{l} + 4));
    } else if (id <= 5471) {
      Span t = sec.sub(at + 8, l);
      if (!t.data) return missing(id, "outside its section");
      std::printf("%u text, L %u: %s\n", id, l, text(t).c_str());
    } else {
      std::printf("%u text record, L %u (no readable payload)\n", id, l);
    }
    return true;
  }

  static void print_paper(std::uint32_t index, Span p) {
    static const struct {
      const char *name;
      std::size_t offset;
    } fields[] = {{"reserved0", 0},        {"flags", 136},        {"kind", 140},        {"no margins", 144},
                  {"width", 148},          {"length", 152},       {"printable width", 156}, {"printable length", 160},
                  {"top", 164},            {"bottom", 168},       {"left", 172},        {"right", 176},
                  {"gap", 180},            {"left offset", 184},  {"right offset", 188}, {"unit", 192}};
    std::printf("  record %u: id %u %s\n", index, p.u32(4), text(p.sub(8, 128)).c_str());
    std::string line = "   ";
    for (const auto &f : fields) {
      char buf[48];
      // Offset 136 holds the flags, the one field printed in hex.
      std::snprintf(buf, sizeof buf, f.offset == 136 ? " %s 0x%X" : " %s %u", f.name, p.u32(f.offset));
      line += buf;
    }
    std::printf("%s\n", line.c_str());
  }

  bool print_papers(std::uint32_t k, Span sec, bool full) const {
    if (sec.size < 4) return missing(3000 + k, "no paper table");
    std::uint32_t n = sec.u32(0);
    // Id 3000 stands for the whole table, so record 0 is seen through the list; 3001 and up pick
    // the record of that index.
    if (k == 0) {
      std::printf("3000 paper table: %u records\n", n);
      // The list walks the records as one block behind the offset words. With 10 records the block
      // starts at 44 and record 2 at 492.
      std::uint64_t start = 4 + std::uint64_t{n} * 4;
      for (std::uint32_t i = 0; i < n; ++i) {
        Span p = sec.sub(static_cast<std::size_t>(start + std::uint64_t{i} * 224), 224);
        if (!p.data) {
          std::printf("  record %u: outside the section\n", i);
          // Positions only grow from here, so once one record is outside, the later ones are too.
          break;
        }
        if (full) print_paper(i, p);
        else std::printf("  record %u: id %u %s\n", i, p.u32(4), text(p.sub(8, 128)).c_str());
      }
      return true;
    }
    if (k >= n || !sec.has(4 + std::size_t{k} * 4, 4)) return missing(3000 + k, "past the table");
    // A single record is found through its offset word, counted from the start of the section.
    Span p = sec.sub(sec.u32(4 + 4 * k), 224);
    if (!p.data) return missing(3000 + k, "record outside the section");
    std::printf("%u paper (table record %u):\n", 3000 + k, k);
    print_paper(k, p);
    return true;
  }

  bool print_media(std::uint32_t k, Span sec) const {
    if (sec.size < 4) return missing(8000 + k, "no media table");
    std::uint32_t n = sec.u32(0);
    std::printf("%u media table: %u records%s\n", 8000 + k, n, k ? " (every id past 8000 names the first)" : "");
    std::uint64_t words = (sec.size - 4) / 4; // offsets the section can hold
    if (n > words) std::printf("  (only %llu offsets fit in the section)\n", static_cast<unsigned long long>(words));
    // The stated count is bounded by the offsets the section has room for, so a damaged count
    // cannot keep the loop running: a 24-byte section stops after 5. With k above 0 the loop ends
    // after the first record.
    for (std::uint64_t i = 0; i < n && i < words && (k == 0 || i == 0); ++i) {
      Span m = sec.sub(sec.u32(static_cast<std::size_t>(4 + 4 * i)), 180);
      unsigned index = static_cast<unsigned>(i);
      if (!m.data) {
        std::printf("  record %u: outside the section\n", index);
        // Goes on where the paper list stops, because every media record has its own offset and a
        // later one may still be readable.
        continue;
      }
      if (!m.u32(0)) {
        std::printf("  record %u: empty\n", index);
        continue;
      }
      std::printf("  record %u: id %u %s class %u ink limit %u%% dry %u ms speed %u mm/s max page parameter %u\n",
                  index, m.u32(0), text(m.sub(4, 128)).c_str(), m.u32(132), m.u32(136), m.u32(140), m.u32(144), m.u32(148));
    }
    return true;
  }

  // Must stay declared before file_, which the constructor points into this vector's buffer;
  // members are initialised in declaration order.
  Bytes bytes_;
  Span file_;
};

std::optional<std::uint32_t> as_id(const std::string &s) {
  // Five digits at most, so the conversion cannot overflow; signs, spaces and empty text are
  // refused.
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoul(s));
}

int run(const qr770cli::Args &args) {
  std::string path = std::string(QrDriverDirectory()) + "/QR770DI.dif";
  std::size_t first_id = 0;
  // The first argument is taken as an id when it is a number and no file has that name; otherwise
  // it is the path. Thus "3001" asks the default file for a record unless a file called 3001
  // exists.
  if (!args.empty() && !(as_id(args[0]) && !std::filesystem::exists(args[0]))) {
    path = args[0];
    first_id = 1;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return qr770cli::fail("cannot read " + path);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 68 bytes are word 0 and the eight size and offset pairs, so every header read is inside the
  // file.
  if (bytes.size() < 68) return qr770cli::fail(path + " is not a device file (" + std::to_string(bytes.size()) + " bytes)");
  DeviceFile file(std::move(bytes));
  std::vector<std::uint32_t> ids;
  for (std::size_t i = first_id; i < args.size(); ++i) {
    std::optional<std::uint32_t> id = as_id(args[i]);
    if (!id) return qr770cli::fail("'" + args[i] + "' is not a record id");
    ids.push_back(*id);
  }
  if (ids.empty()) {
    file.print_header();
    file.print_all();
    return 0;
  }
  bool all_found = true;
  // &= still calls print_record after a miss, so all requested ids are printed; && would stop at
  // the first failure.
  for (std::uint32_t id : ids) all_found &= file.print_record(id, true);
  return all_found ? 0 : 1;
}

qr770cli::Registrar registrar({"dif", "dif [FILE] [ID...]",
                               "print a device file's header, identification and records", run});

} // namespace
