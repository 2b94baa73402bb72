// The command-stream reader: a print job (or a recorded form file) as the
// printer would take it. It checks the framing of every command, names each
// one, decodes the page set-up, rebuilds every page's ink planes from the
// raster commands and composites them into an image of what would print.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qr770decode {

struct Command {
  std::size_t offset = 0; // of its ESC byte
  std::size_t size = 0;   // the whole command, data included
  char letter = 0;
  std::string text;       // its name and fields, one line
};

// The 40 payload bytes of the page set-up command, field by field.
struct PageSetup {
  int kind = 0, media_feed = 0;
  int paper_length = 0, paper_width = 0, top = 0, printable_length = 0, left = 0, printable_width = 0;
  int gap_gapped = 0, gap_marked = 0, line_bytes = 0;
  int source_media = 0, flags = 0, page_param = 0, job_end_param = 0, no_margins = 0, kind18 = 0;
  int param26 = 0, x_resolution = 0, y_resolution = 0, head_x = 0, head_y = 0;
  int form_page_id = 0; // little-endian at payload bytes 28..29, set in recorded forms
};

// One ink plane of a page: `height` raster lines of `line_bytes` bytes, most
// significant bit first, 1 = a dot.
struct Plane {
  char ink = 0; // 'C', 'M', 'Y', 'K', 'c', 'm' or 'X' (the form knock-out plane)
  int line_bytes = 0;
  int height = 0;
  std::vector<std::uint8_t> bits;
  bool dot(int x, int y) const;
  // Dots in the rectangle [x0, x1) x [y0, y1) (the whole plane by default).
  std::size_t dots(int x0 = 0, int y0 = 0, int x1 = 1 << 30, int y1 = 1 << 30) const;
};

struct Page {
  PageSetup setup;
  bool has_setup = false;
  int copies = 0;
  std::string colour_order; // of the last block announcement
  std::vector<Plane> planes;
  int lines = 0;            // raster lines the page advanced (feeds included)
  int peak_blocks = 0;
  std::vector<std::uint32_t> peak; // 6 x peak_blocks, plane by plane
  bool ended = false;
  int end_value = 0, end_flags = 0;
  const Plane *plane(char ink) const;
};

struct Job {
  bool form = false;        // a recorded form file
  std::string form_name;    // UTF-8
  bool packed = false;      // the b command's flag
  std::vector<Command> commands;
  std::vector<Page> pages;
  bool job_ended = false;
  int job_end_value = 0, job_end_flags = 0;
};

// Decodes a command stream or a form file. Nothing, with the reason (and the
// offset) in `error`, when its framing is broken.
std::optional<Job> decode(std::span<const std::uint8_t> bytes, std::string *error);

// The listing a person reads: the commands in order, one line each, and each
// page's set-up fields.
std::string listing(const Job &job);

// What the page would print: ink dots over white, C, M, Y and K (and light
// cyan and magenta) composited subtractively, as an 8-bit RGB PNG.
bool write_png(const Page &page, const std::string &path, std::string *error);

} // namespace qr770decode
