// Choice of profiles for the ICM path: the printer profile for media and
// resolution as destination, and as source the user's profile file or one of
// the system profiles "vt305" + media letter + choice letter in the colour folder.
#include "icm.h"
#include "lifetime.h"
#include "resources.h"

#include "win/color.h"
#include "win/text.h"

#include <string>

namespace mcc4 {
namespace {

int destination_id(int32_t media, int resolution) {
  int base = media == 1 ? 140 : media == 2 ? 142 : media == 4 ? 144 : 0;
  if (!base) return 0;
  return resolution == 1200 ? base + 1 : base;
}

std::u16string colour_folder() {
  DWORD size = 0;
  GetColorDirectoryW(nullptr, nullptr, &size);
  if (size < sizeof(WCHAR)) return {};
  std::u16string dir(size / sizeof(WCHAR), u'\0');
  if (!GetColorDirectoryW(nullptr, dir.data(), &size)) return {};
  dir.resize(win::wcslen16(dir.c_str()));
  return dir;
}

// The source profile's name, empty when the settings name none.
std::u16string source_path(const MCC4_PARAM &p) {
  const COLOR_BLOCK &c = p.color;
  if (c.nMatchingSub == 3) {
    std::u16string path;
    for (int i = 0; i < 260 && p.pProfile->szPath[i]; ++i) path += p.pProfile->szPath[i];
    return path;
  }
  if (c.nMatching == 2 && c.nMatchingSub >= 0 && c.nMatchingSub <= 2) {
    char16_t media = c.nMedia == 1 ? u'c' : c.nMedia == 2 ? u'g' : u's';
    static const char16_t choice[3] = {u'x', u'c', u'v'};
    std::u16string dir = colour_folder();
    if (dir.empty()) return {};
    return dir + u"/vt305" + media + choice[c.nMatchingSub] + u".icm";
  }
  return {};
}

// Absolute as the settings require: a drive ("X:"), a leading backslash, or
// a leading slash on this platform.
bool absolute(const std::u16string &path) {
  if (path.size() < 2) return false;
  return path[0] == u'/' || path[1] == u':' || path[1] == u'\\';
}

} // namespace

bool setup_icm(MCC4_CONTEXT &ctx) {
  const MCC4_PARAM &p = *ctx.param;
  const MCC4_PROFILE_INFO *info = p.pProfile;
  if (!info || info->nSize != 536 || (info->nResolution != 1200 && info->nResolution != 600)) return false;
  int id = destination_id(p.color.nMedia, info->nResolution);
  if (!id) return false;
  std::span<const uint8_t> destination = find_resource("PROFILE", id);
  if (destination.empty()) return false;
  std::u16string path = source_path(p);
  if (!absolute(path)) return false;
  // This platform has no drives: such a path cannot name a file here.
  if (path[1] == u':') return false;
  for (char16_t &ch : path)
    if (ch == u'\\') ch = u'/';
  ctx.icm = ColorTransform::create(win::narrow(path), destination, true);
  return ctx.icm != nullptr;
}

} // namespace mcc4
