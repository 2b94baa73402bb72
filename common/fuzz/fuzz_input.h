// The layout of a settings fuzz input: a job settings record (cut or
// zero-padded to 1384 bytes), the 32-bit "APUI_PAPERNUM" value and the bytes
// of "APUI_PAPERINFO".
#pragma once
#include "job_settings.h"

#include <cstddef>

namespace settingsfuzz {

constexpr size_t kRecordBytes = JOB_SETTINGS_SIZE;
constexpr size_t kMaxPapers = 16;
constexpr size_t kMaxInput = kRecordBytes + 4 + kMaxPapers * PAPER_INFO_SIZE;

} // namespace settingsfuzz
