// difgen: builds the device file QR770DI.dif from the readable sources.
//   difgen OUTPUT SOURCE_DIR
// Reads capabilities.txt, defaults.txt, papers.txt, media.txt (required) and
// templates.tsv, messages.tsv, strings.tsv (each optional), checks the papers
// against the job settings' size limits and the records that count them, and
// writes the file atomically. A malformed line stops it with file:line: reason.
#include "dif_writer.h"
#include "sources.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

std::uint32_t first_u32(const dif::Bytes &file, std::uint32_t id) {
  // Reads value 0 of a value record back from the built file.
  int s = dif::section_of(id);
  std::uint32_t size = dif::get_u32(file, dif::section_size_word(s));
  std::uint32_t off = dif::get_u32(file, dif::section_offset_word(s));
  std::uint32_t entry = (id - dif::first_id(s)) * 12;
  if (entry + 12 > size) return 0;
  std::uint32_t rec = off + dif::get_u32(file, off + entry + 8);
  return dif::get_u32(file, rec + 12);
}

void check_papers(const std::string &file, const std::vector<std::pair<int, dif::PaperRecord>> &papers) {
  if (papers.empty()) throw difgen::SourceError(file, 0, "no paper");
  std::set<std::uint32_t> ids;
  for (const auto &[line, p] : papers) {
    if (p.id == 0) throw difgen::SourceError(file, line, "paper id 0 marks an empty record");
    if (!ids.insert(p.id).second) throw difgen::SourceError(file, line, "paper id " + std::to_string(p.id) + " given twice");
    if (std::string why = difgen::paper_limit_violation(p); !why.empty())
      throw difgen::SourceError(file, line, "paper " + std::to_string(p.id) + ": " + why);
  }
  if (papers.back().second.id != 256)
    throw difgen::SourceError(file, papers.back().first, "the last paper must be the custom size (id 256)");
}

int run(const fs::path &output, const fs::path &dir) {
  dif::Writer writer;
  difgen::read_values((dir / "capabilities.txt").string(), writer);
  difgen::read_values((dir / "defaults.txt").string(), writer);
  std::string paper_file = (dir / "papers.txt").string();
  auto papers = difgen::read_papers(paper_file);
  check_papers(paper_file, papers);
  for (const auto &[line, p] : papers) writer.add_paper(dif::encode_paper(p));
  difgen::read_media((dir / "media.txt").string(), writer);
  struct Optional {
    const char *name;
    void (*read)(const std::string &, dif::Writer &);
  };
  for (const Optional &o : {Optional{"templates.tsv", difgen::read_templates},
                            Optional{"messages.tsv", difgen::read_messages},
                            Optional{"strings.tsv", difgen::read_strings}})
    if (fs::exists(dir / o.name)) o.read((dir / o.name).string(), writer);

  dif::Bytes file = writer.build();
  // The counts the interface driver copies into printer data must agree
  // with the table it copies.
  std::string defaults = (dir / "defaults.txt").string();
  struct Count {
    std::uint32_t id;
    const char *what;
  };
  for (const Count &c : {Count{2024, "standard paper count"}, Count{2026, "stored paper count"}})
    if (first_u32(file, c.id) != papers.size())
      throw difgen::SourceError(defaults, 0,
                                "record " + std::to_string(c.id) + " (" + c.what + ") is " +
                                    std::to_string(first_u32(file, c.id)) + ", the paper table holds " +
                                    std::to_string(papers.size()));
  std::uint32_t default_paper = first_u32(file, 2030);
  bool found = false;
  for (const auto &[line, p] : papers) found |= p.id == default_paper;
  if (!found)
    throw difgen::SourceError(defaults, 0, "record 2030 names paper " + std::to_string(default_paper) +
                                               ", which is not in the paper table");

  fs::path tmp = output;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, output);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: difgen OUTPUT SOURCE_DIR\n");
    return 2;
  }
  try {
    return run(argv[1], argv[2]);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "difgen: %s\n", e.what());
    return 1;
  }
}
