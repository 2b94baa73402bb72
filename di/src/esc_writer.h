// The pieces every printer command builder shares: looking up a template,
// copying it into the caller's buffer without passing its capacity, and
// appending big- and little-endian numbers behind it.
#pragma once
#include "QR770DI.h"
#include "record_access.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace difm::esc {

// The template record `id` of the handle, empty when missing or empty.
inline std::span<const std::uint8_t> find_template(DIFM_HANDLE handle, std::uint32_t id) {
  if (!handle) return {};
  return template_record(static_cast<const Handle *>(handle), id);
}

// Writes a command into [dst, dst + capacity). Every put is bounds checked;
// once one does not fit, the writer stays failed and writes nothing more.
class Writer {
public:
  Writer(BYTE *dst, DWORD capacity) : dst_(dst), capacity_(dst ? capacity : 0) {}

  void bytes(std::span<const std::uint8_t> b) {
    if (!room(b.size())) return;
    for (std::size_t i = 0; i < b.size(); ++i) dst_[pos_ + i] = b[i];
    pos_ += b.size();
  }
  void byte(std::uint32_t v) {
    if (!room(1)) return;
    dst_[pos_++] = static_cast<std::uint8_t>(v);
  }
  void zeros(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) byte(0);
  }
  void be16(std::uint32_t v) { byte(v >> 8), byte(v); }
  void le16(std::uint32_t v) { byte(v), byte(v >> 8); }
  void be32(std::uint32_t v) { byte(v >> 24), byte(v >> 16), byte(v >> 8), byte(v); }
  void le32(std::uint32_t v) { byte(v), byte(v >> 8), byte(v >> 16), byte(v >> 24); }

  bool ok() const { return ok_; }
  std::size_t size() const { return pos_; }
  // The byte at `offset` of what has been written (or of the rest of the
  // buffer), when it lies inside the capacity.
  bool peek(std::size_t offset, std::uint8_t &out) const {
    if (offset >= capacity_) return false;
    out = dst_[offset];
    return true;
  }
  BYTE *data() { return dst_; }

private:
  bool room(std::size_t n) {
    if (!ok_ || n > capacity_ - pos_) {
      ok_ = false;
      return false;
    }
    return true;
  }
  BYTE *dst_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The common shape of a builder: template `id` followed by `appended` bytes
// that `append` writes. Fails without writing when the template is missing or
// the whole command does not fit; with `report_needed` the needed size is
// reported through `length` in that case.
template <typename Append>
DWORD build(DIFM_HANDLE handle, std::uint32_t id, DWORD capacity, BYTE *dst, DWORD *length,
            std::size_t appended, bool report_needed, Append append) {
  if (!handle || !length) return 0;
  std::span<const std::uint8_t> tpl = find_template(handle, id);
  if (tpl.empty()) return 0;
  const std::size_t needed = tpl.size() + appended;
  if (!dst || needed > capacity) {
    if (report_needed) *length = static_cast<DWORD>(needed);
    return 0;
  }
  Writer w(dst, capacity);
  w.bytes(tpl);
  append(w);
  if (!w.ok() || w.size() != needed) return 0;
  *length = static_cast<DWORD>(w.size());
  return 1;
}

// The local date "yyyyMMdd" and time "HHmm" as 12 ASCII digits. The clock can
// be pinned with QR770_FIXED_CLOCK=YYYYMMDDHHMM (tests, reproducible jobs).
void local_stamp(std::uint8_t out[12]);

} // namespace difm::esc
