// Internal access to the records of an opened device file, shared by the
// files of the device information library (not exported).
#pragma once
#include <cstdint>
#include <span>

namespace difm {

struct Handle; // the opened device file; DIFM_HANDLE points to one

// The bytes of template record `id` (command templates 6000..6999, item
// templates 7000..7999: a 32-bit size, then that many bytes). Empty when the
// handle is null, the section is not loaded, the record is missing, its size
// is 0, or it does not lie wholly inside its section.
std::span<const std::uint8_t> template_record(const Handle *handle, std::uint32_t id);

} // namespace difm
