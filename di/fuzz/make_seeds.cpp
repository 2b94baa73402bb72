// Writes the fuzzer's seed files into the given directory: a small file with
// one record of every kind, a file with command templates only, a file whose
// paper table holds an empty record, a text claiming more than its section,
// and a foreign identification.
#include "dif_writer.h"

#include <fstream>
#include <string>

namespace {

void save(const std::string &dir, const char *name, const dif::Bytes &b) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

dif::Bytes every_kind() {
  dif::Writer w;
  w.add_u32(1004, {999});
  w.add_u32(1006, {600, 600, 1200, 1200});
  w.add_u32(1009, {1200, 5000});
  w.add_u32(2030, {1});
  w.add_message(4000, u"Text", u"Caption", 0x30, 0x1);
  w.add_text(4400, u"One text");
  w.add_text(5500, u"Not readable");
  const std::uint8_t k[] = {0x1B, 'K', 4, 0, 0, 0, 0, 0};
  w.add_template(6000, k);
  const std::uint8_t m[] = {0x1B, 'm'};
  w.add_template(6024, m);
  const std::uint8_t item[] = {0x00, 0x01, 0x00, 0x04};
  w.add_template(7000, item);
  dif::PaperRecord p;
  p.id = 1, p.name = u"Label", p.kind = 8, p.width = 500, p.length = 300, p.left_offset = 50, p.right_offset = 50;
  w.add_paper(dif::encode_paper(p));
  p.id = 256, p.name = u"User Defined Size", p.kind = 1, p.top = p.bottom = 15, p.left = p.right = 27;
  w.add_paper(dif::encode_paper(p));
  dif::MediaRecord media;
  media.id = 1, media.name = u"Plain";
  w.add_media(dif::encode_media(media));
  return w.build();
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  std::string dir = argv[1];
  save(dir, "every_kind.dif", every_kind());

  dif::Writer templates;
  for (std::uint32_t id = 6000; id <= 6041; ++id) {
    const std::uint8_t t[] = {0x1B, static_cast<std::uint8_t>('A' + id % 26), 2, 0, 0, 0};
    templates.add_template(id, t);
  }
  save(dir, "templates_only.dif", templates.build());

  dif::Writer gaps;
  dif::PaperRecord p;
  p.id = 5, p.name = u"A", p.kind = 1, p.width = 500, p.length = 300;
  gaps.add_paper(dif::encode_paper(p));
  gaps.add_paper(dif::Bytes(224, 0));
  p.id = 9;
  gaps.add_paper(dif::encode_paper(p));
  dif::MediaRecord empty;
  gaps.add_media(dif::encode_media(empty));
  save(dir, "empty_records.dif", gaps.build());

  // Regression input: an unreadable text (5472..5999) claiming 2 GB.
  dif::Writer claim;
  claim.add_text(5500, u"x");
  dif::Bytes claimed = claim.build();
  std::size_t sec = dif::get_u32(claimed, dif::section_offset_word(dif::Texts));
  dif::put_u32(claimed, sec + dif::get_u32(claimed, sec + 1500 * 12 + 8) + 4, 0x7FFFFFF0u);
  save(dir, "unreadable_text_length.dif", claimed);

  dif::Writer foreign;
  foreign.set_identification(dif::Bytes{'Q', 'R', '7', '7', '0', 0, 'V', '1'});
  foreign.add_u32(1004, {1});
  save(dir, "foreign_identification.dif", foreign.build());
  return 0;
}
