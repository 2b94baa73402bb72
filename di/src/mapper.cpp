// Opening and releasing the device file: DifmMapper finds QR770DI.dif beside
// the library's own module file and loads the requested sections into a new
// handle; DifmUnMapper frees it.
#include "QR770DI.h"
#include "handle.h"

#include "win/module.h"
#include "win/text.h"
#include "win/user.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace difm {
namespace {

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class FileSource final : public ByteSource {
public:
  FileSource(std::FILE *f, std::uint64_t size) : file_(f), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> dst) override {
    if (offset > size_ || dst.size() > size_ - offset) return false;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(dst.data(), 1, dst.size(), file_) == dst.size();
  }

private:
  std::FILE *file_;
  std::uint64_t size_;
};

// The library's own file with its extension replaced by "dif". The path is
// used as it is, however long: a deep install directory is legitimate.
std::string device_file_path() {
  static const char anchor = 0; // an address inside this module
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&anchor), &self))
    return {};
  std::u16string buffer(MAX_PATH, u'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    if (buffer.size() >= (1u << 16)) return {};
    buffer.resize(buffer.size() * 2);
  }
  std::size_t slash = buffer.find_last_of(u"/\\");
  std::size_t dot = buffer.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  buffer.replace(dot + 1, std::u16string::npos, u"dif");
  return win::narrow(buffer);
}

void show_identification_error() {
  static const char16_t text[] =
      u"プリンタードライバー情報の読み込み、または書き込みに失敗しました。Windows の再起動をして下さい。";
  MessageBoxW(nullptr, text, u"Korvo QM-R7700", MB_OK | MB_ICONERROR);
}

Handle *open_device_file(DWORD flags) {
  std::string path = device_file_path();
  if (path.empty()) return nullptr;
  std::FILE *raw = std::fopen(path.c_str(), "rb");
  if (!raw) return nullptr;
  File file(raw);
  struct stat st {};
  if (fstat(fileno(raw), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  FileSource source(raw, static_cast<std::uint64_t>(st.st_size));
  LoadResult loaded = load(source, flags & 0xFFFFu);
  if (std::fclose(file.release()) != 0) return nullptr;
  if (loaded.status == LoadStatus::BadIdentification) show_identification_error();
  return loaded.status == LoadStatus::Ok ? loaded.handle.release() : nullptr;
}

} // namespace
} // namespace difm

QR770_EXPORT DIFM_HANDLE DifmMapper(DWORD flags, LPCWSTR name) {
  if (!name || !*name) return nullptr;
  try {
    return difm::open_device_file(flags);
  } catch (...) {
    return nullptr;
  }
}

QR770_EXPORT DWORD DifmUnMapper(DWORD flags, DIFM_HANDLE h) {
  if (!h) return 0;
  std::unique_ptr<difm::Handle> handle(static_cast<difm::Handle *>(h));
  difm::release_sections(*handle, flags);
  // Whatever the flags left is freed with the handle, so nothing leaks.
  return 1;
}
