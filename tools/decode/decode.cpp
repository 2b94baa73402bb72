// Reading a command stream: the framing of every command (ESC, letter, 16-bit
// little-endian length; f and F with their data lengths; m with its items),
// the recorded form file around it, and each page rebuilt from its block
// announcements, feeds, skips and PackBits raster blocks.
#include "decode.h"

#include <cstdio>
#include <cstring>

namespace qr770decode {
namespace {

// Walks the bytes once, command by command: it checks the framing, records each command with its
// offset, size and a readable text, and hands page content to a builder that rebuilds every ink
// plane as a bitmap. A page set-up opens a page, an announcement fixes block size and ink order,
// raster blocks, skips and feeds move down the page, and an end command moves it into the job.
// Page and builder are created and dropped together. When decode reports an error it returns no
// job, even if earlier pages were complete.
constexpr std::uint8_t kFormMagic[8] = {0x92, 0x00, 0x8C, 0x00, 0x99, 0x00, 0x8C, 0x00};
constexpr std::size_t kFormHeader = 76;
// Bytes that follow each raster command in a form file; decode steps over them without reading
// them.
constexpr std::size_t kDotCountRecord = 10248;
// A page's plane may hold this much (a 1 m label at 1200 dpi needs 30 MB):
// larger announcements or feeds are refused rather than allocated.
constexpr std::uint64_t kMaxPlaneBytes = std::uint64_t{128} << 20;

std::string hex(std::size_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%zX", v);
  return b;
}

// Views the input without copying it, so the bytes must outlive the reader. The read methods do no
// bounds check: has() must have covered the range first.
struct Reader {
  std::span<const std::uint8_t> bytes;
  // Subtracting after the first test avoids at + n, which could wrap round for a huge n and pass.
  bool has(std::size_t at, std::size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
  unsigned le16(std::size_t at) const { return bytes[at] | bytes[at + 1] << 8; }
  unsigned be16(std::size_t at) const { return bytes[at] << 8 | bytes[at + 1]; }
  std::uint32_t le32(std::size_t at) const { return le16(at) | std::uint32_t{le16(at + 2)} << 16; }
  std::uint32_t be32(std::size_t at) const { return std::uint32_t{be16(at)} << 16 | be16(at + 2); }
};

// Unpacks PackBits (0x80 no-op) into exactly `out.size()` bytes; trailing
// no-ops (padding) are allowed, anything that overruns is not.
bool unpack(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::string *why) {
  std::size_t i = 0, o = 0;
  while (i < in.size()) {
    const std::uint8_t h = in[i++];
    if (h == 0x80) continue;
    // A header below 0x80 means h + 1 literal bytes, one above it 257 - h copies of the next byte:
    // 2 gives 3 literals, 0xFE gives 257 - 254 = 3 copies.
    const std::size_t n = h < 0x80 ? std::size_t{h} + 1 : 257 - std::size_t{h};
    // o never exceeds out.size(), so the subtraction cannot wrap, and this one test keeps both
    // branches inside out.
    if (n > out.size() - o) return *why = "packed data longer than its block", false;
    if (h < 0x80) {
      if (n > in.size() - i) return *why = "literal run past the end of the data", false;
      std::memcpy(out.data() + o, in.data() + i, n);
      i += n;
    } else {
      if (i >= in.size()) return *why = "repeat run without its byte", false;
      std::memset(out.data() + o, in[i++], n);
    }
    o += n;
  }
  // Too little data is refused too; otherwise the rest of the block would pass as blank dots.
  if (o != out.size()) return *why = "packed data shorter than its block (" + std::to_string(o) + " of " +
                                      std::to_string(out.size()) + " bytes)", false;
  return true;
}

// Reads as far as p + 37 without checking, so the caller must have tested the length; decode asks
// for 40 bytes.
PageSetup page_setup(const Reader &r, std::size_t p) {
  PageSetup s;
  s.kind = r.bytes[p];
  s.media_feed = r.bytes[p + 1];
  s.paper_length = r.be16(p + 2);
  s.paper_width = r.be16(p + 4);
  s.top = r.be16(p + 6);
  s.printable_length = r.be16(p + 8);
  s.left = r.be16(p + 10);
  s.printable_width = r.be16(p + 12);
  s.gap_gapped = r.be16(p + 14);
  s.gap_marked = r.be16(p + 16);
  s.line_bytes = r.be16(p + 18);
  s.source_media = r.bytes[p + 20];
  s.flags = r.bytes[p + 21];
  s.page_param = r.bytes[p + 22];
  s.job_end_param = r.bytes[p + 23];
  s.no_margins = r.bytes[p + 24];
  s.kind18 = r.bytes[p + 25];
  s.param26 = r.be16(p + 26);
  // The one little-endian number in this record; the other 16-bit fields are big-endian.
  s.form_page_id = r.le16(p + 28);
  s.x_resolution = r.be16(p + 30);
  s.y_resolution = r.be16(p + 32);
  s.head_x = r.be16(p + 34);
  s.head_y = r.be16(p + 36);
  return s;
}

// The page being rebuilt: block announcements set the block size and colour
// order, feeds and whole sets of blocks advance the line.
class PageBuilder {
public:
  // Keeps a reference, so the page must stay in place until the builder is gone.
  explicit PageBuilder(Page &page) : page_(page) {}

  // Prepares for blocks of bytes / line_bytes lines, one block per ink in order: 4800 bytes at 600
  // per line make 8 lines. It must come before raster or skip, which refuse to work without a
  // colour order.
  bool announce(std::uint32_t bytes, const std::string &order, std::string *why) {
    if (!page_.has_setup) return *why = "block announcement before the page set-up", false;
    const int lb = page_.setup.line_bytes;
    if (lb <= 0) return *why = "page set-up with no line bytes", false;
    if (bytes % lb) return *why = "block of " + std::to_string(bytes) + " bytes is not whole lines of " + std::to_string(lb), false;
    if (order.empty()) return *why = "block announcement without a colour order", false;
    // A new order adds planes only for inks not seen before and keeps the existing ones, so the
    // order can change within a page. An ink named twice still gets a single plane.
    if (page_.colour_order.empty() || page_.colour_order != order) {
      page_.colour_order = order;
      for (char ink : order)
        if (!page_.plane(ink)) page_.planes.push_back(Plane{ink, lb, 0, {}});
    }
    if (bytes > kMaxPlaneBytes) return *why = "block of " + std::to_string(bytes) + " bytes is larger than a page", false;
    block_lines_ = static_cast<int>(bytes / lb);
    // The next block belongs to the first ink again. If the previous set was unfinished, the line
    // has not advanced and the new set starts where that one did.
    index_ = 0;
    return true;
  }
  // Moves the line without touching index_, so the next ink stays the same. No plane grows here; a
  // later raster block or finish fills the gap with zeros.
  bool feed(unsigned lines, std::string *why) {
    if (!fits(lines, why)) return false;
    page_.lines += static_cast<int>(lines);
    return true;
  }
  bool skip(unsigned blocks, std::string *why) {
    if (page_.colour_order.empty()) return *why = "plane block before a block announcement", false;
    // Skipped blocks count like blank ones, and only whole sets move the line. With 4 inks, 8
    // lines per block and index_ 1, skipping 6 gives 7: one set, so 8 lines down, and index_
    // becomes 3.
    const std::uint64_t planes = page_.colour_order.size(), total = index_ + std::uint64_t{blocks};
    const std::uint64_t lines = total / planes * static_cast<std::uint64_t>(block_lines_);
    if (!fits(lines, why)) return false;
    page_.lines += static_cast<int>(lines);
    index_ = static_cast<int>(total % planes);
    return true;
  }
  // Puts one block at the current line in the plane of the ink at index_, then lets next()
  // advance. Packed data must fill the block exactly; unpacked data may be longer, and the excess
  // is ignored.
  bool raster(std::span<const std::uint8_t> data, bool packed, std::string *why) {
    if (page_.colour_order.empty()) return *why = "raster data before a block announcement", false;
    const int lb = page_.setup.line_bytes;
    if (!fits(static_cast<std::uint64_t>(block_lines_), why)) return false;
    const std::size_t size = static_cast<std::size_t>(block_lines_) * lb;
    // PackBits turns two bytes into at most 128: a block that its data
    // cannot fill is refused before it is allocated.
    if (packed ? size > data.size() * 64 : size > data.size())
      return *why = "raster data too short for its block of " + std::to_string(size) + " bytes", false;
    std::vector<std::uint8_t> block(size);
    if (packed) {
      if (!unpack(data, block, why)) return false;
    } else {
      if (data.size() < block.size()) return *why = "raw block shorter than its announcement", false;
      if (!block.empty()) std::memcpy(block.data(), data.data(), block.size());
    }
    Plane &plane = *find(page_.colour_order[index_]);
    // A plane grows only when a block reaches below its last line. resize fills the new bytes with
    // zeros, so lines passed over by feeds or skips stay blank.
    const int need = page_.lines + block_lines_;
    if (plane.height < need) {
      plane.bits.resize(static_cast<std::size_t>(need) * lb);
      plane.height = need;
    }
    std::uint8_t *dst = plane.bits.data() + static_cast<std::size_t>(page_.lines) * lb;
    // The block is merged with OR because the lines may already hold dots, as when a set is
    // restarted at the same line or an ink occurs twice in the order.
    for (std::size_t i = 0; i < block.size(); ++i) dst[i] |= block[i];
    return next(why);
  }
  void finish() {
    // Planes that got few or no blocks are padded to the page's line count. A plane can already be
    // taller if the last set was incomplete; it then keeps its height.
    for (Plane &p : page_.planes)
      if (p.height < page_.lines) p.bits.resize(static_cast<std::size_t>(page_.lines) * p.line_bytes), p.height = page_.lines;
  }

private:
  // Limits the page by lines times line bytes, calculated in 64 bits. At 600 bytes per line, 128
  // MiB allows 223696 lines.
  bool fits(std::uint64_t more, std::string *why) const {
    if ((static_cast<std::uint64_t>(page_.lines) + more) * static_cast<std::uint64_t>(page_.setup.line_bytes) > kMaxPlaneBytes)
      return *why = "page longer than " + std::to_string(kMaxPlaneBytes >> 20) + " MiB per plane", false;
    return true;
  }
  Plane *find(char ink) {
    for (Plane &p : page_.planes)
      if (p.ink == ink) return &p;
    return nullptr;
  }
  bool next(std::string *why) {
    if (page_.colour_order.empty()) return *why = "plane block before a block announcement", false;
    if (!fits(static_cast<std::uint64_t>(block_lines_), why)) return false;
    // The inks of a set cover the same lines, so the line advances only after the last of them;
    // earlier blocks just move index_.
    if (++index_ == static_cast<int>(page_.colour_order.size())) {
      index_ = 0;
      page_.lines += block_lines_;
    }
    return true;
  }
  Page &page_;
  // Lines in each block, from the latest announcement; 0 before the first.
  int block_lines_ = 0;
  // Position in colour_order of the next block. It stays below the order's length, which raster
  // relies on when it indexes the order.
  int index_ = 0;
};

} // namespace

bool Plane::dot(int x, int y) const {
  // Positions outside the plane read as blank, so callers may ask beyond its edges.
  if (x < 0 || y < 0 || y >= height || x >= line_bytes * 8) return false;
  // The leftmost dot is the top bit of its byte: x = 10 lies in byte 1 and is shifted down by 7 -
  // 2 = 5.
  return bits[static_cast<std::size_t>(y) * line_bytes + x / 8] >> (7 - x % 8) & 1;
}

// Counts the set dots from x0, y0 up to but not including x1, y1. The rectangle is clipped to the
// plane, and an empty or reversed one gives 0.
std::size_t Plane::dots(int x0, int y0, int x1, int y1) const {
  std::size_t n = 0;
  if (y1 > height) y1 = height;
  if (x1 > line_bytes * 8) x1 = line_bytes * 8;
  for (int y = y0 < 0 ? 0 : y0; y < y1; ++y)
    for (int x = x0 < 0 ? 0 : x0; x < x1; ++x) n += dot(x, y);
  return n;
}

// Returns null for an ink the page does not have. The pointer leads into planes, so adding a plane
// can invalidate it.
const Plane *Page::plane(char ink) const {
  for (const Plane &p : planes)
    if (p.ink == ink) return &p;
  return nullptr;
}

std::optional<Job> decode(std::span<const std::uint8_t> bytes, std::string *error) {
  std::string scratch;
  // Gives the code below somewhere to write when the caller passes null, so no later line has to
  // test for it.
  if (!error) error = &scratch;
  Reader r{bytes};
  Job job;
  std::size_t at = 0;
  // Input without this magic, or shorter than it, is read as a plain command stream from offset 0.
  if (r.has(0, 8) && std::memcmp(bytes.data(), kFormMagic, 8) == 0) {
    if (!r.has(0, kFormHeader)) return *error = "form file shorter than its 76-byte header", std::nullopt;
    job.form = true;
    // The name has up to 32 UTF-16 units and ends at the first zero; each unit outside ASCII
    // becomes one question mark.
    for (std::size_t i = 0; i < 32; ++i) {
      unsigned ch = r.le16(8 + 2 * i);
      if (!ch) break;
      if (ch < 0x80) job.form_name += static_cast<char>(ch);
      else job.form_name += '?';
    }
    if (r.le32(72) != 5124) return *error = "form file for a head of " + std::to_string(r.le32(72)) + " dots", std::nullopt;
    at = kFormHeader;
  }

  // These two are set and cleared together, so testing page is enough before using builder.
  std::optional<Page> page;
  std::optional<PageBuilder> builder;
  auto fail = [&](std::size_t where, const std::string &why) {
    *error = "offset " + hex(where) + ": " + why;
    return std::nullopt;
  };
  // The builder refers to the page, so it finishes and goes before the page is moved away. With no
  // page open this does nothing, which lets callers use it without a test.
  auto end_page = [&] {
    if (!page) return;
    builder->finish();
    builder.reset();
    job.pages.push_back(std::move(*page));
    page.reset();
  };

  while (at < bytes.size()) {
    // A zero command letter ends a recorded form.
    if (job.form && bytes[at] == 0x1B && at + 1 < bytes.size() && bytes[at + 1] == 0) break;
    if (bytes[at] != 0x1B) return fail(at, "expected ESC, found " + hex(bytes[at]));
    if (!r.has(at, 4)) return fail(at, "command cut short");
    const char letter = static_cast<char>(bytes[at + 1]);
    Command cmd;
    cmd.offset = at;
    cmd.letter = letter;
    std::string why;
    std::size_t size;
    // Raster commands have their own framing: f has a 16-bit length in a 4-byte head, F a 32-bit
    // length and two zero bytes in an 8-byte head.
    if (letter == 'f' || letter == 'F') {
      std::size_t head = letter == 'f' ? 4 : 8;
      if (!r.has(at, head)) return fail(at, "raster command cut short");
      std::size_t length = letter == 'f' ? r.le16(at + 2) : r.le32(at + 2);
      if (letter == 'F' && r.le16(at + 6) != 0) return fail(at, "long raster command without its two zero bytes");
      if (!r.has(at + head, length)) return fail(at, "raster data of " + std::to_string(length) + " bytes past the end");
      size = head + length;
      cmd.text = std::string(letter == 'f' ? "raster data" : "long raster data") + ", " + std::to_string(length) + " bytes";
      if (!page) return fail(at, "raster data outside a page");
      if (!builder->raster(bytes.subspan(at + head, length), job.packed, &why)) return fail(at, why);
      // The dot-count record is not part of the command's length. Unless it is added to size, the
      // next command would be looked for inside it.
      if (job.form) {
        if (!r.has(at + size, kDotCountRecord)) return fail(at, "raster command without its dot-count record");
        size += kDotCountRecord;
      }
    } else if (letter == 'm') {
      // Here the field after the letter counts items instead of bytes, so the command's size is
      // known only after walking them. Each item has a 4-byte head, code and length in big-endian
      // order, and then its data.
      const unsigned items = r.le16(at + 2);
      std::size_t p = at + 4;
      cmd.text = "multi-item command, " + std::to_string(items) + " item(s)";
      for (unsigned i = 0; i < items; ++i) {
        if (!r.has(p, 4)) return fail(at, "item " + std::to_string(i + 1) + " cut short");
        const unsigned code = r.be16(p), length = r.be16(p + 2);
        if (!r.has(p + 4, length)) return fail(at, "item " + std::to_string(i + 1) + " longer than the data");
        char name[16];
        std::snprintf(name, sizeof name, "%04X", code);
        cmd.text += std::string("; ") + name + " (" + std::to_string(length) + " bytes)";
        if (code == 0x4402 && length >= 4) { // peak dot counts per block and plane
          const unsigned n = r.be16(p + 4);
          // The item holds a 2-byte count, six 32-bit values per block and 2 more bytes, so 2
          // blocks need 24 * 2 + 4 = 52. This check also keeps the reads below inside the item.
          if (length != 24 * n + 4) return fail(at, "peak dot item of " + std::to_string(n) + " blocks has length " + std::to_string(length));
          cmd.text += " peak dots, " + std::to_string(n) + " blocks";
          if (page) {
            page->peak_blocks = static_cast<int>(n);
            page->peak.resize(6 * n);
            for (unsigned v = 0; v < 6 * n; ++v) page->peak[v] = r.be32(p + 6 + 4 * v);
          }
        }
        p += 4 + length;
      }
      size = p - at;
    } else {
      const std::size_t length = r.le16(at + 2);
      if (!r.has(at + 4, length)) return fail(at, std::string("command ") + letter + " of " + std::to_string(length) + " bytes past the end");
      size = 4 + length;
      const std::size_t p = at + 4;
      auto need = [&](std::size_t n) { return length >= n; };
      switch (letter) {
      case 'K': cmd.text = "start of job"; break;
      case 'b':
        if (!need(1)) return fail(at, "raster mode without its flag");
        // Holds for the raster commands that follow, across pages, until another b changes it.
        job.packed = bytes[p] != 0;
        cmd.text = std::string("raster mode: ") + (job.packed ? "packed" : "unpacked");
        break;
      case 'p': {
        if (!need(40)) return fail(at, "page set-up shorter than 40 bytes");
        // A page still open is saved first, because emplace would destroy it while the old builder
        // still referred to it.
        end_page();
        page.emplace();
        builder.emplace(*page);
        page->setup = page_setup(r, p);
        page->has_setup = true;
        const PageSetup &s = page->setup;
        cmd.text = "page set-up: kind " + std::to_string(s.kind) + ", " + std::to_string(s.x_resolution) + " x " +
                   std::to_string(s.y_resolution) + " dpi, paper " + std::to_string(s.paper_width) + " x " +
                   std::to_string(s.paper_length) + ", printable " + std::to_string(s.printable_width) + " x " +
                   std::to_string(s.printable_length) + " at " + std::to_string(s.left) + ", " + std::to_string(s.top) +
                   ", line " + std::to_string(s.line_bytes) + " bytes";
        break;
      }
      case 'n':
        if (!need(2)) return fail(at, "copies without a count");
        if (page) page->copies = static_cast<int>(r.be16(p));
        cmd.text = "copies: " + std::to_string(r.be16(p));
        break;
      case 'u': {
        if (!need(12)) return fail(at, "block announcement shorter than 12 bytes");
        std::string order;
        // Takes up to 8 ink letters and stops at a zero byte; the block size always follows at
        // offset 8.
        for (std::size_t i = 0; i < 8 && bytes[p + i]; ++i) order += static_cast<char>(bytes[p + i]);
        const std::uint32_t n = r.be32(p + 8);
        cmd.text = "block size: " + std::to_string(n) + " bytes, " + (order.empty() ? "?" : order);
        if (!page) return fail(at, "block announcement outside a page");
        if (!builder->announce(n, order, &why)) return fail(at, why);
        break;
      }
      case 'e':
        if (!need(2)) return fail(at, "feed without a count");
        cmd.text = "feed: " + std::to_string(r.be16(p)) + " lines";
        if (!page) return fail(at, "feed outside a page");
        builder->feed(r.be16(p), &why);
        break;
      case 'E':
        if (!need(2)) return fail(at, "skip without a count");
        cmd.text = "skip: " + std::to_string(r.be16(p)) + " blocks";
        if (!page) return fail(at, "skip outside a page");
        if (!builder->skip(r.be16(p), &why)) return fail(at, why);
        break;
      case 's': {
        if (!need(4)) return fail(at, "end command shorter than 4 bytes");
        const int value = static_cast<int>(r.be16(p)), kind = bytes[p + 2], flags = bytes[p + 3];
        char f[8];
        std::snprintf(f, sizeof f, "0x%02X", flags);
        if (kind == 1) {
          cmd.text = "page end: value " + std::to_string(value) + ", flags " + f;
          if (!page) return fail(at, "page end outside a page");
          page->ended = true, page->end_value = value, page->end_flags = flags;
          end_page();
        } else if (kind == 2) {
          cmd.text = "job end: value " + std::to_string(value) + ", flags " + f;
          // A job end also closes a page that had no page end of its own; that page is kept
          // without end values.
          end_page();
          job.job_ended = true, job.job_end_value = value, job.job_end_flags = flags;
        } else {
          cmd.text = "end command of kind " + std::to_string(kind);
        }
        break;
      }
      case 'c': cmd.text = "maintenance operation"; break;
      case 'z': cmd.text = "utility print"; break;
      // An unfamiliar letter is no error: its length is enough to step over it, and it is still
      // listed.
      default: cmd.text = std::string("command ") + letter + ", " + std::to_string(length) + " bytes"; break;
      }
    }
    cmd.size = size;
    job.commands.push_back(std::move(cmd));
    at += size;
    // A form stops at its job end. A plain stream is read on, and a later job end replaces the
    // stored values.
    if (job.form && job.job_ended) break;
  }
  // Input that stops between commands in the middle of a page still yields the lines rebuilt so
  // far.
  end_page();
  return job;
}

} // namespace qr770decode
