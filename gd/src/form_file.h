// The form file: its header (magic, form name, head width) and a reader that
// walks its commands with every length checked, used by the start of a job
// printed with a form, by the driver-side merge and by the fuzz target.
#pragma once
#include "QR770GD.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gd {

inline constexpr BYTE kFormMagic[8] = {0x92, 0x00, 0x8C, 0x00, 0x99, 0x00, 0x8C, 0x00};
inline constexpr std::size_t kFormHeaderSize = 76;
// Form files larger than this are refused (a page of raster data at 1200 dpi
// is far below it).
inline constexpr std::size_t kMaxFormFileSize = std::size_t{1} << 31;

// One command of a form file; raster commands are followed by their dot-count
// record, which is not part of `size`.
struct FormCommand {
  std::size_t offset = 0; // of the ESC
  std::size_t size = 0;   // the command as the printer takes it
  BYTE letter = 0;
  std::size_t data = 0, data_size = 0; // raster data (f, F)
  std::size_t record = 0;              // offset of the dot-count record (f, F)
};

// Walks the commands from `at` (a command start, at least the header size)
// to the end: on_command(command) returns false to stop early. The walk ends
// at a zero command letter, at the end of the data, or where on_command stops
// it. False when a command is broken: a byte other than ESC where a command
// starts, a length past the end, a raster command without its record.
template <typename OnCommand>
bool walk_form(std::span<const BYTE> d, std::size_t at, OnCommand on_command) {
  auto le16 = [&](std::size_t i) { return std::size_t{d[i]} | std::size_t{d[i + 1]} << 8; };
  auto be16 = [&](std::size_t i) { return std::size_t{d[i]} << 8 | d[i + 1]; };
  auto has = [&](std::size_t i, std::size_t n) { return i <= d.size() && n <= d.size() - i; };
  while (at < d.size()) {
    if (d[at] != 0x1B || !has(at, 2)) return false;
    FormCommand c;
    c.offset = at;
    c.letter = d[at + 1];
    if (c.letter == 0) return true;
    if (!has(at, 4)) return false;
    if (c.letter == 'F') {
      if (!has(at, 8)) return false;
      c.data_size = le16(at + 2) | le16(at + 4) << 16;
      c.data = at + 8;
    } else if (c.letter == 'f') {
      c.data_size = le16(at + 2);
      c.data = at + 4;
    }
    if (c.letter == 'f' || c.letter == 'F') {
      if (!has(c.data, c.data_size)) return false;
      c.size = c.data + c.data_size - at;
      c.record = c.data + c.data_size;
      if (!has(c.record, GD_DOT_COUNT_RECORD_SIZE)) return false;
    } else if (c.letter == 'm') {
      std::size_t items = le16(at + 2), p = at + 4;
      for (std::size_t i = 0; i < items; ++i) {
        if (!has(p, 4)) return false;
        const std::size_t length = be16(p + 2);
        if (!has(p + 4, length)) return false;
        p += 4 + length;
      }
      c.size = p - at;
    } else {
      const std::size_t length = le16(at + 2);
      if (!has(at + 4, length)) return false;
      c.size = 4 + length;
    }
    if (!on_command(c)) return true;
    at = c.record ? c.record + GD_DOT_COUNT_RECORD_SIZE : at + c.size;
  }
  return true;
}

// What the start of a job printed with a form learns from it.
struct FormPageEntry {
  WORD id = 0;           // little-endian at bytes 32..33 of its p command
  std::size_t offset = 0; // of its p command
  BYTE payload[40] = {};
  char order[8] = {};    // first u after it: "K", "CMYK" or "CMYKcm"
};
struct ParsedForm {
  std::vector<FormCommand> commands; // up to and including the job end
  std::vector<FormPageEntry> pages;
  WORD last_page = 0;
};
// Checks the header and walks the whole form; nothing when it is broken or foreign.
std::optional<ParsedForm> parse_form(std::span<const BYTE> data);

} // namespace gd
