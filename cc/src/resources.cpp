// Lookup over the table of embedded resources that the build generates
// (embedded_resources.cpp in the build tree). A resource of the wrong size is
// treated as missing, so a damaged table can never be read past its end.
#include "resources.h"

#include <cstddef>

namespace mcc4 {

struct EmbeddedResource {
  const char *type;
  int id;
  const uint8_t *begin;
  const uint8_t *end;
};
extern const EmbeddedResource kEmbeddedResources[];
extern const size_t kEmbeddedResourceCount;

size_t resource_size(std::string_view type) {
  if (type == "LUT") return 12288;
  if (type == "UCABG") return 1024;
  if (type == "TRC") return 1536;
  if (type == "GAMMA") return 256;
  if (type == "DITHER") return 1024;
  return 0;
}

std::span<const uint8_t> find_resource(std::string_view type, int id) {
  for (size_t i = 0; i < kEmbeddedResourceCount; ++i) {
    const EmbeddedResource &r = kEmbeddedResources[i];
    if (r.id != id || type != r.type) continue;
    std::span<const uint8_t> bytes(r.begin, static_cast<size_t>(r.end - r.begin));
    size_t want = resource_size(type);
    if (want != 0 && bytes.size() != want) return {};
    if (bytes.empty()) return {};
    return bytes;
  }
  return {};
}

} // namespace mcc4
