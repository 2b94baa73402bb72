// The listing of a decoded job: one line per command, then each page's
// set-up fields and what its planes hold.
#include "decode.h"

#include <cstdio>

namespace qr770decode {

// Turns a decoded Job into the text a person reads, built up in one string. The form name comes
// first when there is one, then the commands in stream order, then a block for each page with its
// set-up fields, its planes and its page end, and last the job end. It decodes nothing itself: it
// formats what the job already holds, and counts dots through Plane::dots.
std::string listing(const Job &job) {
  std::string out;
  char line[160];
  if (job.form) out += "form file \"" + job.form_name + "\"\n";
  for (const Command &c : job.commands) {
    std::snprintf(line, sizeof line, "%08zX  %c  ", c.offset, c.letter);
    // The text is appended as a string, so a long one is not cut at the 160 bytes of the buffer.
    out += line + c.text + "\n";
  }
  int n = 0;
  for (const Page &p : job.pages) {
    const PageSetup &s = p.setup;
    std::snprintf(line, sizeof line, "\npage %d\n", ++n);
    out += line;
    // Pads names to 22 characters so the values line up; the longer rows below match this column
    // by hand.
    auto field = [&](const char *name, long v) {
      std::snprintf(line, sizeof line, "  %-22s %ld\n", name, v);
      out += line;
    };
    field("paper kind", s.kind);
    field("paper length (dots)", s.paper_length);
    field("paper width (dots)", s.paper_width);
    field("top (dots)", s.top);
    field("printable length", s.printable_length);
    field("left (dots)", s.left);
    field("printable width", s.printable_width);
    field("gap (gapped labels)", s.gap_gapped);
    field("gap (marked labels)", s.gap_marked);
    field("line bytes", s.line_bytes);
    field("source and media", s.source_media);
    field("flags", s.flags);
    field("page parameter", s.page_param);
    field("job end parameter", s.job_end_param);
    field("no margins", s.no_margins);
    field("kind 18", s.kind18);
    field("parameter 26", s.param26);
    if (job.form) field("form page id", s.form_page_id);
    field("resolution x", s.x_resolution);
    field("resolution y", s.y_resolution);
    field("copies", p.copies);
    field("raster lines", p.lines);
    out += "  colour order           " + (p.colour_order.empty() ? std::string("-") : p.colour_order) + "\n";
    for (const Plane &pl : p.planes) {
      std::snprintf(line, sizeof line, "  plane %c                %zu dots\n", pl.ink, pl.dots());
      out += line;
    }
    // A page without an end command gets no row, rather than misleading zeros.
    if (p.ended) {
      std::snprintf(line, sizeof line, "  page end               value %d, flags 0x%02X\n", p.end_value, p.end_flags);
      out += line;
    }
  }
  if (job.job_ended) {
    std::snprintf(line, sizeof line, "\njob end: value %d, flags 0x%02X\n", job.job_end_value, job.job_end_flags);
    out += line;
  }
  return out;
}

} // namespace qr770decode
