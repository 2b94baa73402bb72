// Temporary library copies for the device library tests.
#include "test_support.h"

#include <dlfcn.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace ditest {

// A file that can't be opened gives an empty vector, just as an empty file does.
std::vector<std::uint8_t> read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> generated_file() { return read_file(fs::path(QR770_DRIVER_DIR) / "QR770DI.dif"); }

// A null dif leaves no device file beside the library, while an empty vector creates one of zero
// bytes.
PrivateLibrary::PrivateLibrary(const std::vector<std::uint8_t> *dif, const std::string &dir_name) {
  std::random_device rd;
  root_ = fs::temp_directory_path() / ("qr770di-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
  dir_ = root_ / dir_name;
  fs::create_directories(dir_);
  fs::copy_file(fs::path(QR770_DRIVER_DIR) / "QR770DI.so", dir_ / "QR770DI.so");
  if (dif) {
    // The stream's scope ends before dlopen, so the bytes are flushed and the file closed by the
    // time the library loads.
    std::ofstream out(dir_ / "QR770DI.dif", std::ios::binary);
    out.write(reinterpret_cast<const char *>(dif->data()), static_cast<std::streamsize>(dif->size()));
  }
  // The fresh copy is a different file to the loader, so each object gets its own library globals.
  // A failed load leaves module_ null.
  module_ = dlopen((dir_ / "QR770DI.so").c_str(), RTLD_NOW | RTLD_LOCAL);
}

PrivateLibrary::~PrivateLibrary() {
  if (module_) dlclose(module_);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root_, ec);
}

void *PrivateLibrary::symbol(const char *name) const { return module_ ? dlsym(module_, name) : nullptr; }

DIFM_HANDLE PrivateLibrary::map(DWORD flags, const char16_t *name) const {
  auto f = fn<DIFM_HANDLE(DWORD, LPCWSTR)>("DifmMapper");
  return f ? f(flags, name) : nullptr;
}

// The export takes the flags first, the reverse of this wrapper. 0 also results when the symbol
// can't be found.
DWORD PrivateLibrary::unmap(DIFM_HANDLE h, DWORD flags) const {
  auto f = fn<DWORD(DWORD, DIFM_HANDLE)>("DifmUnMapper");
  return f ? f(flags, h) : 0;
}

} // namespace ditest
