// Run-time loading of the package's libraries. A name such as "QR770CC.dll"
// (with or without a directory) is looked for as "QR770CC.so": in the given
// directory, or in the driver directory when no directory is given.
#include "win/module.h"
#include "win/text.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>

namespace {

// Backslashes become slashes first, so both styles of path split alike. "QR770CC.DLL" ends up as
// "QR770CC.so" in the driver directory, while "sub\QR770CC.dll" becomes "sub/QR770CC.so" and keeps
// its own directory.
std::string to_shared_object_path(std::string name) {
  for (char &c : name)
    if (c == '\\') c = '/';
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  // A dot counts as an extension only after the last slash: "dir.v2/QR770CC" has none and gets
  // ".so" appended.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string ext = name.substr(dot);
    // The cast matters because tolower is undefined for negative values, which UTF-8 bytes can be
    // in a plain char.
    for (char &c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (ext == ".dll" || ext == ".exe" || ext == ".drv") name = name.substr(0, dot) + ".so";
  } else {
    name += ".so";
  }
  // Without a slash dlopen would search the system's library path, so a bare name is tied to the
  // driver directory.
  if (name.find('/') == std::string::npos) name = std::string(QrDriverDirectory()) + "/" + name;
  return name;
}

std::string module_path(HMODULE module) {
  if (!module) {
    char buf[PATH_MAX];
    // readlink writes no terminator; the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
  }
  Dl_info info{};
  // Our handles are dlopen handles; find a symbol address inside to resolve the file.
  struct link_map *map = nullptr;
  // The main program's link map has an empty name, hence the test of the first character.
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && map->l_name[0])
    return map->l_name;
  if (dladdr(module, &info) && info.dli_fname) return info.dli_fname;
  return {};
}

} // namespace

// Settled on the first call: later changes to the environment variable have no effect, and the
// string is not modified afterwards.
QR770_EXTERN_C const char *QrDriverDirectory(void) {
  static std::once_flag once;
  static std::string dir;
  std::call_once(once, [] {
    const char *env = getenv("QR770_DRIVER_DIR");
    if (env && *env) {
      dir = env;
    } else {
      Dl_info info{};
      if (dladdr(reinterpret_cast<void *>(&QrDriverDirectory), &info) && info.dli_fname) {
        char resolved[PATH_MAX];
        // Symbolic links are followed, so a linked library yields the folder of the real file.
        std::string file = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
        dir = file.substr(0, file.rfind('/'));
      } else {
        dir = ".";
      }
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  });
  return dir.c_str();
}

QR770_EXTERN_C HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = to_shared_object_path(win::narrow(name));
  // RTLD_NOW makes unresolved symbols fail the load here rather than at a first call later.
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
  return h;
}

QR770_EXTERN_C BOOL FreeLibrary(HMODULE module) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return dlclose(module) == 0 ? TRUE : FALSE;
}

QR770_EXTERN_C FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module || !name) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void *sym = dlsym(module, name);
  if (!sym) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(sym);
}

QR770_EXTERN_C DWORD GetModuleFileNameW(HMODULE module, LPWSTR out, DWORD size) {
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string path = module_path(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::u16string w = win::widen(path);
  // The terminator needs room too: 10 units with size 10 copy 9 plus a null and return 10, so a
  // result equal to size means truncation.
  if (w.size() >= size) {
    // Windows truncates and terminates, reporting the buffer size.
    memcpy(out, w.data(), (size - 1) * sizeof(WCHAR));
    out[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(out, w.data(), w.size() * sizeof(WCHAR));
  out[w.size()] = 0;
  return static_cast<DWORD>(w.size());
}

QR770_EXTERN_C BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE *out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = nullptr;
  // With this flag name is not a string but an address inside the wanted module.
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void *>(name), &info) || !info.dli_fname) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    // RTLD_NOLOAD gives a handle to the already loaded object.
    void *h = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!h) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    // The lookup above added a reference. Giving it back leaves the handle valid only while
    // another holder keeps the library loaded; without the flag the caller owes a FreeLibrary.
    if (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) dlclose(h);
    *out = h;
    return TRUE;
  }
  if (!name) {
    *out = dlopen(nullptr, RTLD_NOW);
    return *out ? TRUE : FALSE;
  }
  std::string path = to_shared_object_path(win::narrow(name));
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) dlclose(h);
  *out = h;
  return TRUE;
}
