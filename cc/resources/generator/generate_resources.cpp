// The colour library's resource generator. "resources DIR" writes every
// resource as DIR/TYPE_ID.bin (only the ids the library knows), "tables DIR"
// all but the printer profiles; "source-profiles
// DIR" writes the sRGB-like source profiles vt305??.icm into a colour folder.
#include "profiles.h"
#include "tables.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace {

// Writes to a temporary name beside the target, then renames it into place, so a failed write
// leaves an earlier file at path untouched. The .tmp file may remain after a failure.
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::string tmp = path + ".tmp";
  std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  // Closing first flushes the buffered bytes, so this one stream test catches a failed open, write
  // or close before the rename.
  if (!f || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "qr770_ccgen: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Stops at the first file that fails and keeps those already written. Unlike
// write_source_profiles, it doesn't create dir, which must exist.
bool write_resources(const std::string &dir, bool with_profiles) {
  struct Set {
    const char *type;
    std::vector<int> ids;
    std::function<ccgen::Bytes(int)> make;
  };
  const Set sets[] = {
      {"LUT", {101, 102, 103, 104, 105, 106}, ccgen::make_lut},
      {"UCABG", {115, 116, 117, 123, 149, 150, 151}, ccgen::make_ucabg},
      {"TRC", {124, 125, 126, 132, 146, 147, 148, 152, 153, 154, 155, 156, 157}, ccgen::make_trc},
      {"GAMMA", {133, 134, 135}, ccgen::make_gamma},
      {"DITHER", {136}, [](int) { return ccgen::make_dither(); }},
      {"PROFILE", {140, 141, 142, 143, 144, 145}, ccgen::make_printer_profile},
  };
  for (const Set &s : sets)
    for (int id : s.ids) {
      if (!with_profiles && std::string(s.type) == "PROFILE") continue;
      // For example, type LUT with id 101 becomes DIR/LUT_101.bin.
      if (!write_file(dir + "/" + s.type + "_" + std::to_string(id) + ".bin", s.make(id))) return false;
    }
  return true;
}

bool write_source_profiles(const std::string &dir) {
  // The result is ignored because an existing folder also makes mkdir fail; an unusable one shows
  // up in the first write_file. Parent folders aren't created.
  mkdir(dir.c_str(), 0755);
  for (char media : {'c', 'g', 's'})
    for (char choice : {'x', 'c', 'v'}) {
      // Media 'c' with choice 'x' gives vt305cx.icm; the loops make nine names.
      std::string name = std::string("vt305") + media + choice + ".icm";
      if (!write_file(dir + "/" + name, ccgen::make_source_profile(media, choice))) return false;
    }
  return true;
}

} // namespace

// Exits with 0 on success, 1 when a file can't be written and 2 on wrong arguments.
int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "resources") == 0) return write_resources(argv[2], true) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "tables") == 0) return write_resources(argv[2], false) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "source-profiles") == 0) return write_source_profiles(argv[2]) ? 0 : 1;
  std::fprintf(stderr, "usage: qr770_ccgen resources DIR | tables DIR | source-profiles DIR\n");
  return 2;
}
