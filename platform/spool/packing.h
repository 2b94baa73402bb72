// Packing of variable-size spooler results the Windows way: fixed records
// first, then the strings and records they point to, all in the caller's
// buffer. A first pass measures; the second writes when the buffer is large
// enough.
#pragma once
#include "win/types.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qrspool {

class Packer {
 public:
  // base null: measuring only.
  Packer(LPBYTE base, size_t capacity) : base_(base), cap_(capacity) {}

  size_t size() const { return off_; }
  bool writing() const { return base_ != nullptr; }

  // Room for n bytes aligned to align; the pointer, or null while measuring.
  void *reserve(size_t n, size_t align) {
    off_ = (off_ + align - 1) / align * align;
    // The writing pass lays out exactly what the measuring pass counted.
    if (base_ && off_ + n > cap_) throw std::logic_error("packed result outgrew its measured size");
    void *p = base_ ? base_ + off_ : nullptr;
    off_ += n;
    return p;
  }
  // A fixed record, copied in whole (the caller's buffer may be unaligned).
  template <class T> void *record(const T &value) {
    void *p = reserve(sizeof(T), alignof(T));
    if (p) std::memcpy(p, &value, sizeof(T));
    return p;
  }
  void *bytes(const std::vector<uint8_t> &data, size_t align = 8) {
    void *p = reserve(data.size(), align);
    if (p && !data.empty()) std::memcpy(p, data.data(), data.size());
    return p;
  }
  // A NUL-terminated UTF-16 copy of a UTF-8 string; none stays null.
  WCHAR *wide(const std::optional<std::string> &s);
  // A NUL-terminated UTF-16 list: each item NUL-terminated, one more NUL at the end.
  WCHAR *wide_list(const std::vector<std::string> &items);
  // A NUL-terminated UTF-8 copy.
  char *narrow(const std::optional<std::string> &s) {
    if (!s) return nullptr;
    char *p = static_cast<char *>(reserve(s->size() + 1, 1));
    if (p) std::memcpy(p, s->c_str(), s->size() + 1);
    return p;
  }

 private:
  LPBYTE base_;
  size_t cap_;
  size_t off_ = 0;
};

// Runs fill(packer) to measure, sets *pcbNeeded, and again to write when cbBuf
// is enough. Throws ERROR_INSUFFICIENT_BUFFER / ERROR_INVALID_PARAMETER.
template <class F> void pack_result(LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded, F &&fill);

} // namespace qrspool

#include "store.h"
#include "win/text.h"

namespace qrspool {

inline WCHAR *Packer::wide(const std::optional<std::string> &s) {
  if (!s) return nullptr;
  std::u16string w = win::widen(*s);
  WCHAR *p = static_cast<WCHAR *>(reserve((w.size() + 1) * sizeof(WCHAR), alignof(WCHAR)));
  if (p) std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
  return p;
}

inline WCHAR *Packer::wide_list(const std::vector<std::string> &items) {
  std::u16string all;
  for (const auto &item : items) {
    all += win::widen(item);
    all.push_back(u'\0');
  }
  all.push_back(u'\0');
  WCHAR *p = static_cast<WCHAR *>(reserve(all.size() * sizeof(WCHAR), alignof(WCHAR)));
  if (p) std::memcpy(p, all.data(), all.size() * sizeof(WCHAR));
  return p;
}

template <class F> void pack_result(LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded, F &&fill) {
  if (!pcbNeeded) fail(ERROR_INVALID_PARAMETER, "no size argument");
  Packer measure(nullptr, 0);
  fill(measure);
  if (measure.size() > 0xFFFFFFFFu) fail(ERROR_NOT_ENOUGH_MEMORY, "result too large");
  *pcbNeeded = static_cast<DWORD>(measure.size());
  if (cbBuf < measure.size()) fail(ERROR_INSUFFICIENT_BUFFER, "buffer too small: " + std::to_string(measure.size()) + " bytes needed");
  if (measure.size() == 0) return; // an empty list needs no buffer
  if (!buf) fail(ERROR_INVALID_PARAMETER, "no buffer");
  Packer write(buf, cbBuf);
  fill(write);
}

} // namespace qrspool
