// The library's data resources, embedded at build time from cc/resources:
// looked up by type string and numeric id, read in place, never freed.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace mcc4 {

// The bytes of resource (type, id), or an empty span when there is none.
std::span<const uint8_t> find_resource(std::string_view type, int id);

// Sizes every resource of a type must have (0: any size, as for profiles).
size_t resource_size(std::string_view type);

} // namespace mcc4
