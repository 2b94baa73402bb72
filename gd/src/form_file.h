// The form file: its header (magic, form name, head width) and a reader that
// walks its commands with every length checked, used by the start of a job
// printed with a form and by its fuzz target.
#pragma once
#include "QR770GD.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gd {

inline constexpr BYTE kFormMagic[8] = {0x92, 0x00, 0x8C, 0x00, 0x99, 0x00, 0x8C, 0x00};
inline constexpr std::size_t kFormHeaderSize = 76;

// The form path of the settings as a file name of this system; nothing when
// it is empty or not terminated.
std::optional<std::string> form_file_path(const JOB_SETTINGS &s);

} // namespace gd
