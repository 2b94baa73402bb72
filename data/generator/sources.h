// Readers of the device file's readable sources. Each adds what it reads to a
// dif::Writer and throws SourceError (file, line, reason) on a malformed line.
#pragma once
#include "dif_writer.h"

#include <stdexcept>
#include <string>

namespace difgen {

struct SourceError : std::runtime_error {
  SourceError(const std::string &file, int line, const std::string &reason)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + reason) {}
};

// Block files of value records ("[ID] comment", "type = ...", "value = ...").
void read_values(const std::string &path, dif::Writer &out);
// Paper blocks ("[paper]", one "field = value" per line); returns the papers
// in file order (the caller checks them and adds them).
std::vector<std::pair<int, dif::PaperRecord>> read_papers(const std::string &path);
// Media blocks ("[media]").
void read_media(const std::string &path, dif::Writer &out);
// ID<TAB>hex bytes<TAB>comment, ids 6000..7999.
void read_templates(const std::string &path, dif::Writer &out);
// ID<TAB>A<TAB>B<TAB>TEXT1<TAB>TEXT2, ids 4000..4331.
void read_messages(const std::string &path, dif::Writer &out);
// ID<TAB>TEXT, ids 4332..5999.
void read_strings(const std::string &path, dif::Writer &out);

// Text of the sources with its escapes (\n, \r, \t, \\) resolved, as UTF-16.
std::u16string unescape(const std::string &text, const std::string &file, int line);

// Why a paper would not survive the user-defined size check of the job
// settings (empty when it passes).
std::string paper_limit_violation(const dif::PaperRecord &p);

} // namespace difgen
