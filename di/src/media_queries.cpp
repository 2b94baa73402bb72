// The media table queries: the 180-byte records named by the table's offset
// array, of which those whose first word (the media id) is 0 are empty.
#include "QR770DI.h"
#include "handle.h"

#include <cstring>

namespace difm {
namespace {

// Calls `visit` with each non-empty record that lies wholly in the section.
template <class Visit> void for_each_media(DIFM_HANDLE h, Visit visit) {
  const Handle *handle = from(h);
  if (!handle || !handle->has_section(Section::Media)) return;
  std::span<const std::uint8_t> sec = handle->section(Section::Media);
  if (sec.size() < 4) return;
  std::uint64_t n = read_u32(sec, 0);
  std::uint64_t words = (sec.size() - 4) / 4;
  if (n > words) n = words;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t at = read_u32(sec, static_cast<std::size_t>(4 + 4 * i));
    if (at > sec.size() || sec.size() - at < kMediaRecordSize) continue;
    std::span<const std::uint8_t> record = sec.subspan(static_cast<std::size_t>(at), kMediaRecordSize);
    if (read_u32(record, 0) != 0) visit(record);
  }
}

} // namespace
} // namespace difm

using namespace difm;

QR770_EXPORT DWORD DifmGetMediaDataCnt(DIFM_HANDLE h) {
  DWORD count = 0;
  for_each_media(h, [&](std::span<const std::uint8_t>) { ++count; });
  return count;
}

QR770_EXPORT DWORD DifmGetMediaData(DIFM_HANDLE h, void *dst) {
  if (!dst) return 0;
  DWORD count = 0;
  for_each_media(h, [&](std::span<const std::uint8_t> r) {
    std::memcpy(static_cast<std::uint8_t *>(dst) + std::size_t{count} * kMediaRecordSize, r.data(), r.size());
    ++count;
  });
  return count;
}
