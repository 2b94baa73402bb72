// Readers of the readable sources of the device file: value blocks, paper and
// media blocks, and the tab-separated templates, messages and strings.
#include "sources.h"

#include "win/text.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

namespace difgen {
namespace {

// A source line with its number counted from 1, kept together so that an error found later can
// still name the place.
struct Line {
  int number;
  std::string text;
};

std::vector<Line> read_lines(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(path, 0, "cannot be read");
  std::vector<Line> lines;
  std::string text;
  int n = 0;
  while (std::getline(in, text)) {
    ++n;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back({n, text});
  }
  return lines;
}

// Removes spaces and tabs at both ends; a text of nothing else becomes empty.
std::string trim(const std::string &s) {
  std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Keeps empty pieces, so n separators give n + 1 pieces: "a,,b" split at the comma gives "a", ""
// and "b". The field counts of the tab-separated files rely on this.
std::vector<std::string> split(const std::string &s, char sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

// A '#' starts a comment only as the first visible character; later in a line it is data. A line
// that passes has a nonempty trimmed text, which is why the readers may look at t[0] unchecked.
bool skippable(const std::string &text) {
  std::string t = trim(text);
  return t.empty() || t[0] == '#';
}

// An unsigned number, decimal or 0x hex, at most `max`.
std::uint64_t number(const std::string &text, std::uint64_t max, const std::string &file, int line,
                     const char *what) {
  std::string t = trim(text);
  if (t.empty()) throw SourceError(file, line, std::string(what) + " is missing");
  int base = 10;
  std::size_t from = 0;
  // Base 16 is taken only when something follows the prefix, so "0x" alone is read as decimal and
  // refused at the x. A leading zero does not mean octal: "010" is 10.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) base = 16, from = 2;
  char *end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  unsigned long long v = std::strtoull(t.c_str() + from, &end, base);
  // strtoull accepts a sign and would turn "-1" into a huge positive number, so signs are refused
  // explicitly. The test of *end refuses trailing characters such as the x in "12x".
  if (errno || *end || end == t.c_str() + from || t[from] == '-' || t[from] == '+')
    throw SourceError(file, line, std::string(what) + " '" + t + "' is not a number");
  if (v > max) throw SourceError(file, line, std::string(what) + " " + t + " is out of range");
  return v;
}

// Reads bytes as pairs of hex digits set apart by blanks: "1B 40" gives two bytes, while "1B40"
// and "B" are refused. Empty text gives an empty result, which the callers judge.
dif::Bytes hex_bytes(const std::string &text, const std::string &file, int line) {
  dif::Bytes out;
  std::string t = trim(text);
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] == ' ' || t[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < t.size() && t[j] != ' ' && t[j] != '\t') ++j;
    std::string tok = t.substr(i, j - i);
    // Both characters are checked because strtoul alone would accept a token such as "+5".
    if (tok.size() != 2 || !isxdigit(static_cast<unsigned char>(tok[0])) ||
        !isxdigit(static_cast<unsigned char>(tok[1])))
      throw SourceError(file, line, "'" + tok + "' is not a hex byte");
    out.push_back(static_cast<std::uint8_t>(std::strtoul(tok.c_str(), nullptr, 16)));
    i = j;
  }
  return out;
}

// Appends the low byte first: 0x1234 with width 2 becomes 34 12.
void append_le(dif::Bytes &b, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// "key = value" of a block line.
std::pair<std::string, std::string> key_value(const Line &l, const std::string &file) {
  // Splits at the first '=', so a value may itself contain that character. Blanks around the value
  // are lost.
  std::size_t eq = l.text.find('=');
  if (eq == std::string::npos) throw SourceError(file, l.number, "expected 'name = value'");
  return {trim(l.text.substr(0, eq)), trim(l.text.substr(eq + 1))};
}

void check_id(std::uint64_t id, std::uint32_t first, std::uint32_t last, const std::string &file, int line) {
  if (id < first || id > last)
    throw SourceError(file, line,
                      "id " + std::to_string(id) + " is outside " + std::to_string(first) + ".." + std::to_string(last));
}

// Asks the writer rather than a local set, so an id is also caught when an earlier source file
// defined it, as with capabilities.txt and defaults.txt, which share one id range.
void check_new(dif::Writer &out, std::uint32_t id, const std::string &file, int line) {
  if (out.has_record(id)) throw SourceError(file, line, "id " + std::to_string(id) + " is defined twice");
}

// The fields are returned untrimmed, so blanks at the ends of a text column are kept.
std::vector<std::string> tsv_fields(const Line &l, std::size_t min, std::size_t max, const std::string &file) {
  std::vector<std::string> f = split(l.text, '\t');
  if (f.size() < min || f.size() > max)
    throw SourceError(file, l.number,
                      "expected " + std::to_string(min) + (min == max ? "" : " to " + std::to_string(max)) +
                          " tab-separated fields, found " + std::to_string(f.size()));
  return f;
}

// A value type of the block files: unsigned numbers of 1, 2 or 4 bytes,
// groups of N 32-bit numbers, fixed-width UTF-16 texts, or raw bytes.
struct ValueType {
  enum Kind { Number, Text, Raw } kind = Number;
  int width = 4;     // bytes of one number
  int group = 1;     // numbers per value
  std::size_t chars = 0; // characters of a text value, with its terminator
  std::size_t bytes = 0; // bytes of a raw value
  // Bytes taken by one value: u32x3 gives 4 * 3 = 12 and wstr32 gives 64. encode_value must append
  // exactly this many for each value line, because the writer gets this size together with the
  // joined bytes.
  std::uint32_t size() const {
    switch (kind) {
    case Number: return static_cast<std::uint32_t>(width * group);
    case Text: return static_cast<std::uint32_t>(chars * 2);
    default: return static_cast<std::uint32_t>(bytes);
    }
  }
};

ValueType parse_type(const std::string &t, const std::string &file, int line) {
  ValueType v;
  // Reads the number behind a type's prefix. A missing one is an error, and the limit of 4096
  // keeps the products in size() small.
  auto count_after = [&](std::size_t prefix) {
    return static_cast<std::size_t>(number(t.substr(prefix), 4096, file, line, "type size"));
  };
  // The plain names are compared whole and the others by their start, so "u32x3" passes over "u32"
  // and becomes a group of three numbers with the default width of 4.
  if (t == "u8") v.width = 1;
  else if (t == "u16") v.width = 2;
  else if (t == "u32") v.width = 4;
  else if (t.rfind("u32x", 0) == 0) v.group = static_cast<int>(count_after(4));
  else if (t.rfind("wstr", 0) == 0) v.kind = ValueType::Text, v.chars = count_after(4);
  else if (t.rfind("bytes", 0) == 0) v.kind = ValueType::Raw, v.bytes = count_after(5);
  else throw SourceError(file, line, "unknown type '" + t + "' (u8, u16, u32, u32xN, wstrN, bytesN)");
  // Catches a count of zero, as in u32x0, wstr0 or bytes0.
  if (v.size() == 0) throw SourceError(file, line, "type '" + t + "' has no size");
  return v;
}

// Appends one value to out, so repeated value lines of a block become consecutive entries of one
// record.
void encode_value(const ValueType &type, const std::string &text, dif::Bytes &out, const std::string &file,
                  int line) {
  switch (type.kind) {
  case ValueType::Number: {
    std::vector<std::string> parts;
    // Several spaces in a row give empty pieces, which are dropped before the numbers are counted.
    for (std::string p : split(text, ' '))
      if (!trim(p).empty()) parts.push_back(p);
    if (parts.size() != static_cast<std::size_t>(type.group))
      throw SourceError(file, line, "expected " + std::to_string(type.group) + " number(s)");
    // The largest value that fits the width: (1 << 8) - 1 = 255 for u8 and 65535 for u16. Larger
    // input is refused instead of being cut off by append_le.
    std::uint64_t max = type.width == 4 ? 0xFFFFFFFFu : (1ull << (8 * type.width)) - 1;
    for (const std::string &p : parts) append_le(out, number(p, max, file, line, "value"), type.width);
    break;
  }
  case ValueType::Text: {
    std::u16string w = unescape(text, file, line);
    // One place is kept for the terminator, so wstr32 takes at most 31 characters. They are
    // counted in UTF-16 units, of which a character beyond U+FFFF needs two.
    if (w.size() >= type.chars)
      throw SourceError(file, line, "text is longer than " + std::to_string(type.chars - 1) + " characters");
    // Fills the rest with zeros, which also end the text, so all values of the record have the
    // same size.
    w.resize(type.chars, u'\0');
    for (char16_t c : w) append_le(out, c, 2);
    break;
  }
  case ValueType::Raw: {
    dif::Bytes b = hex_bytes(text, file, line);
    if (b.size() != type.bytes) throw SourceError(file, line, "expected " + std::to_string(type.bytes) + " bytes");
    out.insert(out.end(), b.begin(), b.end());
    break;
  }
  }
}

} // namespace

// Resolves the escapes first and converts the result to UTF-16 afterwards. In the tab-separated
// files a tab inside a text has to be written as \t, since a real one would end the field.
std::u16string unescape(const std::string &text, const std::string &file, int line) {
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      s += text[i];
      continue;
    }
    // Steps on to the escaped character, so that it is consumed here: two backslashes followed by
    // n give a backslash and an n, not a line break.
    if (++i == text.size()) throw SourceError(file, line, "text ends in a lone backslash");
    switch (text[i]) {
    case 'n': s += '\n'; break;
    case 'r': s += '\r'; break;
    case 't': s += '\t'; break;
    case '\\': s += '\\'; break;
    default: throw SourceError(file, line, std::string("unknown escape \\") + text[i]);
    }
  }
  std::u16string w = win::widen(s);
  // A replacement character in the result is taken as a sign of bad UTF-8, unless the source
  // spells that character itself as EF BF BD.
  if (w.find(u'\uFFFD') != std::u16string::npos && s.find("\xEF\xBF\xBD") == std::string::npos)
    throw SourceError(file, line, "text is not valid UTF-8");
  return w;
}

void read_values(const std::string &path, dif::Writer &out) {
  struct Block {
    int line;
    std::uint32_t id;
    std::optional<ValueType> type;
    dif::Bytes values;
  };
  std::optional<Block> block;
  // Hands the collected block to the writer. Blocks have no end mark, so this runs at each new
  // header and once after the last line; before the first block it does nothing.
  auto finish = [&] {
    if (!block) return;
    if (!block->type) throw SourceError(path, block->line, "record " + std::to_string(block->id) + " has no type");
    if (block->values.empty())
      throw SourceError(path, block->line, "record " + std::to_string(block->id) + " has no value");
    out.add_values(block->id, block->type->size(), block->values);
    block.reset();
  };
  for (const Line &l : read_lines(path)) {
    if (skippable(l.text)) continue;
    std::string t = trim(l.text);
    if (t[0] == '[') {
      // The previous block must reach the writer before check_new runs, otherwise two neighbouring
      // blocks with the same id would not be noticed.
      finish();
      std::size_t close = t.find(']');
      if (close == std::string::npos) throw SourceError(path, l.number, "'[' without ']'");
      std::uint64_t id = number(t.substr(1, close - 1), 0xFFFF, path, l.number, "record id");
      check_id(id, 1000, 2999, path, l.number);
      check_new(out, static_cast<std::uint32_t>(id), path, l.number);
      block = Block{l.number, static_cast<std::uint32_t>(id), std::nullopt, {}};
      continue;
    }
    if (!block) throw SourceError(path, l.number, "line outside a [ID] block");
    auto [key, value] = key_value(l, path);
    if (key == "type") {
      if (block->type) throw SourceError(path, l.number, "second type");
      block->type = parse_type(value, path, l.number);
    } else if (key == "value") {
      // The type decides how a value is encoded, so it has to come first. As a second type is
      // refused, all values of a block share one size.
      if (!block->type) throw SourceError(path, l.number, "value before type");
      encode_value(*block->type, value, block->values, path, l.number);
    } else {
      throw SourceError(path, l.number, "unknown field '" + key + "' (type, value)");
    }
  }
  finish();
}

std::vector<std::pair<int, dif::PaperRecord>> read_papers(const std::string &path) {
  std::vector<std::pair<int, dif::PaperRecord>> papers;
  std::set<std::string> seen;
  // Maps each numeric key to its member, so one branch below can store them all. The name is
  // handled apart because it is text.
  static const std::map<std::string, std::uint32_t dif::PaperRecord::*> fields = {
      {"reserved0", &dif::PaperRecord::reserved0}, {"id", &dif::PaperRecord::id},
      {"flags", &dif::PaperRecord::flags},         {"kind", &dif::PaperRecord::kind},
      {"width", &dif::PaperRecord::width},         {"length", &dif::PaperRecord::length},
      {"top", &dif::PaperRecord::top},             {"bottom", &dif::PaperRecord::bottom},
      {"left", &dif::PaperRecord::left},           {"right", &dif::PaperRecord::right},
      {"gap", &dif::PaperRecord::gap},             {"left_offset", &dif::PaperRecord::left_offset},
      {"right_offset", &dif::PaperRecord::right_offset}, {"unit", &dif::PaperRecord::unit},
  };
  // Checks that the required keys were given, not what they hold: a width of 0 passes here and is
  // refused by paper_limit_violation. Errors point to the block's header line.
  auto finish = [&] {
    if (papers.empty()) return;
    auto &[line, p] = papers.back();
    for (const char *required : {"id", "name", "kind", "width", "length"})
      if (!seen.count(required)) throw SourceError(path, line, std::string("paper has no ") + required);
  };
  for (const Line &l : read_lines(path)) {
    if (skippable(l.text)) continue;
    std::string t = trim(l.text);
    if (t[0] == '[') {
      if (t != "[paper]") throw SourceError(path, l.number, "expected [paper]");
      // Must run before the new record is added and seen is cleared, because it judges the last
      // paper by the keys collected for it.
      finish();
      papers.push_back({l.number, {}});
      seen.clear();
      continue;
    }
    if (papers.empty()) throw SourceError(path, l.number, "line outside a [paper] block");
    auto [key, value] = key_value(l, path);
    // One insertion both refuses a repeated key and records the key for the check in finish.
    if (!seen.insert(key).second) throw SourceError(path, l.number, "field '" + key + "' given twice");
    dif::PaperRecord &p = papers.back().second;
    if (key == "name") {
      p.name = unescape(value, path, l.number);
      // At most 63 characters, which leaves room for a terminator in a field of 64.
      if (p.name.empty() || p.name.size() >= 64) throw SourceError(path, l.number, "name must have 1 to 63 characters");
    } else if (auto f = fields.find(key); f != fields.end()) {
      p.*(f->second) = static_cast<std::uint32_t>(number(value, 0xFFFFFFFFu, path, l.number, key.c_str()));
    } else {
      throw SourceError(path, l.number, "unknown paper field '" + key + "'");
    }
  }
  finish();
  // Each paper goes back with its header line, so the caller's own checks can name the place. A
  // file without papers gives an empty list and no error here.
  return papers;
}

void read_media(const std::string &path, dif::Writer &out) {
  std::vector<std::pair<int, dif::MediaRecord>> media;
  std::set<std::string> seen;
  static const std::map<std::string, std::uint32_t dif::MediaRecord::*> fields = {
      {"id", &dif::MediaRecord::id},           {"class", &dif::MediaRecord::colour_class},
      {"ink_limit", &dif::MediaRecord::ink_limit}, {"dry_time", &dif::MediaRecord::dry_time},
      {"speed", &dif::MediaRecord::speed},     {"max_page_param", &dif::MediaRecord::max_page_param},
  };
  std::set<std::uint32_t> ids;
  // Unlike the papers, a media record is checked and written as soon as its block ends. Only id
  // and name are required.
  auto finish = [&] {
    if (media.empty()) return;
    auto &[line, m] = media.back();
    if (!seen.count("id") || !seen.count("name")) throw SourceError(path, line, "media needs an id and a name");
    if (m.id == 0) throw SourceError(path, line, "media id 0 marks an empty record");
    // This set lasts for the whole file, while seen is emptied for each block.
    if (!ids.insert(m.id).second) throw SourceError(path, line, "media id " + std::to_string(m.id) + " given twice");
    out.add_media(dif::encode_media(m));
  };
  for (const Line &l : read_lines(path)) {
    if (skippable(l.text)) continue;
    std::string t = trim(l.text);
    if (t[0] == '[') {
      if (t != "[media]") throw SourceError(path, l.number, "expected [media]");
      finish();
      media.push_back({l.number, {}});
      seen.clear();
      continue;
    }
    if (media.empty()) throw SourceError(path, l.number, "line outside a [media] block");
    auto [key, value] = key_value(l, path);
    if (!seen.insert(key).second) throw SourceError(path, l.number, "field '" + key + "' given twice");
    dif::MediaRecord &m = media.back().second;
    if (key == "name") {
      m.name = unescape(value, path, l.number);
      if (m.name.empty() || m.name.size() >= 64) throw SourceError(path, l.number, "name must have 1 to 63 characters");
    } else if (auto f = fields.find(key); f != fields.end()) {
      m.*(f->second) = static_cast<std::uint32_t>(number(value, 0xFFFFFFFFu, path, l.number, key.c_str()));
    } else {
      throw SourceError(path, l.number, "unknown media field '" + key + "'");
    }
  }
  finish();
}

void read_templates(const std::string &path, dif::Writer &out) {
  for (const Line &l : read_lines(path)) {
    if (skippable(l.text)) continue;
    // A line holds the id, the bytes and optionally a third field, which is accepted but not read.
    std::vector<std::string> f = tsv_fields(l, 2, 3, path);
    std::uint64_t id = number(f[0], 0xFFFF, path, l.number, "id");
    check_id(id, 6000, 7999, path, l.number);
    check_new(out, static_cast<std::uint32_t>(id), path, l.number);
    dif::Bytes bytes = hex_bytes(f[1], path, l.number);
    if (bytes.empty()) throw SourceError(path, l.number, "template has no bytes");
    out.add_template(static_cast<std::uint32_t>(id), bytes);
  }
}

void read_messages(const std::string &path, dif::Writer &out) {
  for (const Line &l : read_lines(path)) {
    if (skippable(l.text)) continue;
    // All five fields must be present, so an empty text still needs its tab. One of the two texts
    // may be empty, but not both.
    std::vector<std::string> f = tsv_fields(l, 5, 5, path);
    std::uint64_t id = number(f[0], 0xFFFF, path, l.number, "id");
    check_id(id, 4000, 4331, path, l.number);
    check_new(out, static_cast<std::uint32_t>(id), path, l.number);
    std::uint32_t a = static_cast<std::uint32_t>(number(f[1], 0xFFFFFFFFu, path, l.number, "value A"));
    std::uint16_t b = static_cast<std::uint16_t>(number(f[2], 0xFFFF, path, l.number, "value B"));
    std::u16string text = unescape(f[3], path, l.number), second = unescape(f[4], path, l.number);
    if (text.empty() && second.empty()) throw SourceError(path, l.number, "message has no text");
    out.add_message(static_cast<std::uint32_t>(id), text, second, a, b);
  }
}

void read_strings(const std::string &path, dif::Writer &out) {
  for (const Line &l : read_lines(path)) {
    if (skippable(l.text)) continue;
    std::vector<std::string> f = tsv_fields(l, 2, 2, path);
    std::uint64_t id = number(f[0], 0xFFFF, path, l.number, "id");
    // This range starts right after the last message id, 4331, so strings and messages cannot
    // claim the same id.
    check_id(id, 4332, 5999, path, l.number);
    check_new(out, static_cast<std::uint32_t>(id), path, l.number);
    std::u16string text = unescape(f[1], path, l.number);
    if (text.empty()) throw SourceError(path, l.number, "string is empty");
    out.add_text(static_cast<std::uint32_t>(id), text);
  }
}

// Returns the first broken rule as text, or an empty string when the paper passes. Sizes are in
// tenths of a millimetre, so 1084 means 108.4 mm. The general checks come first, then the limits
// of the kind, the side offsets and the gap.
std::string paper_limit_violation(const dif::PaperRecord &p) {
  struct Limits {
    std::uint32_t wmin, wmax, lmin, lmax, min_tb, min_lr, floor_lr, gmin, gmax;
    bool gap;
  };
  // Stays empty for kinds 8, 9 and 128 to 132, which therefore skip the size, margin and gap
  // limits but not the general checks above them.
  std::optional<Limits> lim;
  switch (p.kind) {
  case 0: case 16: lim = Limits{240, 1190, 60, 5000, 15, 15, 15, 25, 95, true}; break;
  case 1: case 3: case 17: case 18: case 19: lim = Limits{250, 1200, 60, 5000, 15, 27, 27, 30, 100, true}; break;
  case 2: case 7: lim = Limits{250, 1200, 60, 5000, 15, 27, 27, 0, 0, false}; break;
  case 8: case 9: case 128: case 129: case 130: case 131: case 132: break;
  default: return "unknown paper kind " + std::to_string(p.kind);
  }
  auto range = [](const char *what, std::int64_t v, std::int64_t lo, std::int64_t hi) -> std::string {
    if (v >= lo && v <= hi) return {};
    return std::string(what) + " " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi);
  };
  // Signed 64-bit copies let a difference such as w - p.right - 30 fall below zero instead of
  // wrapping round.
  const std::int64_t w = p.width, l = p.length;
  if (w == 0 || l == 0) return "width and length must be nonzero";
  if (p.left + p.right >= w || p.top + p.bottom >= l) return "margins leave no printable area";
  // Printable width cannot exceed the print head (5124 dots at 1200 dpi, 108.4 mm).
  if (w - p.left - p.right > 1084) return "printable width exceeds the 108.4 mm print head";
  std::string e;
  if (lim) {
    if (!(e = range("width", w, lim->wmin, lim->wmax)).empty()) return e;
    if (!(e = range("length", l, lim->lmin, lim->lmax)).empty()) return e;
    // The upper limit of a margin leaves 30 (3.0 mm) between it and the opposite one, but does not
    // drop below the floor. For kind 0, width 1016 and right margin 30 allow a left margin up to
    // 956; width 240 and right margin 220 give -10, so 15 applies.
    auto upper = [](std::int64_t v, std::int64_t floor) { return v > floor ? v : floor; };
    if (!(e = range("left margin", p.left, lim->min_lr, upper(w - p.right - 30, lim->floor_lr))).empty()) return e;
    if (!(e = range("right margin", p.right, lim->min_lr, upper(w - p.left - 30, lim->floor_lr))).empty()) return e;
    if (!(e = range("top margin", p.top, lim->min_tb, upper(l - p.bottom - 30, 15))).empty()) return e;
    if (!(e = range("bottom margin", p.bottom, lim->min_tb, upper(l - p.top - 30, 15))).empty()) return e;
  }
  // Side offsets count only with both flags set, and their ranges are checked for kinds 0 and 16.
  bool offsets = (p.flags & 0x1000) && (p.flags & 0x2000);
  if (offsets && (p.kind == 0 || p.kind == 16)) {
    if (!(e = range("left offset", p.left_offset, 5, 50)).empty()) return e;
    if (!(e = range("right offset", p.right_offset, 5, 955)).empty()) return e;
    if (p.left + p.left_offset < 27) return "left margin + left offset is below 27";
    if (p.right + p.right_offset < 27) return "right margin + right offset is below 27";
    if (!(e = range("width + offsets", w + p.left_offset + p.right_offset, 250, 1200)).empty()) return e;
    // Width plus left offset may exceed the right margin by at most 1087. Width 1150 with offset 5
    // makes 1155, so a right margin of 30 (1117) is refused and one of 70 (1157) passes.
    if (p.right + 1087 < w + p.left_offset) return "printable width beyond 1087 (right margin too small)";
  } else if ((p.left_offset || p.right_offset) && p.kind != 8) {
    return "side offsets need flags 0x1000 and 0x2000 and kind 0, 8 or 16";
  }
  bool gap_kind = p.kind == 1 || p.kind == 3 || p.kind == 9 || (p.kind >= 17 && p.kind <= 19);
  // The gap is checked only when flag 0x800 is set and the kind has gap limits; otherwise its
  // value is ignored.
  if ((p.flags & 0x800) && lim && lim->gap) {
    if (!(e = range("gap", p.gap, lim->gmin, lim->gmax)).empty()) return e;
    // At least 30 of the length must remain beside the gap: a length of 60 allows a gap of 30 but
    // not 31.
    if (gap_kind && p.gap + 30 > l) return "gap exceeds length - 3.0 mm";
  }
  return {};
}

} // namespace difgen
