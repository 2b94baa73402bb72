// Helpers of the device library tests: the generated device file, and a
// private copy of QR770DI.so in a temporary directory beside a crafted
// QR770DI.dif, loaded with dlopen so that it finds that file.
#pragma once
#include "QR770DI.h"
#include "dif_writer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ditest {

std::vector<std::uint8_t> read_file(const std::filesystem::path &path);
std::vector<std::uint8_t> generated_file(); // the build's QR770DI.dif

// A copy of the library with the given device file beside it (or none).
class PrivateLibrary {
public:
  explicit PrivateLibrary(const std::vector<std::uint8_t> *dif, const std::string &dir_name = "lib");
  ~PrivateLibrary();
  PrivateLibrary(const PrivateLibrary &) = delete;
  PrivateLibrary &operator=(const PrivateLibrary &) = delete;

  bool loaded() const { return module_ != nullptr; }
  void *symbol(const char *name) const;
  template <class F> F *fn(const char *name) const { return reinterpret_cast<F *>(symbol(name)); }
  const std::filesystem::path &dir() const { return dir_; }

  DIFM_HANDLE map(DWORD flags = DIFM_ALL_SECTIONS, const char16_t *name = u"Korvo QM-R7700") const;
  DWORD unmap(DIFM_HANDLE h, DWORD flags = DIFM_ALL_SECTIONS) const;

private:
  std::filesystem::path root_, dir_;
  void *module_ = nullptr;
};

} // namespace ditest
