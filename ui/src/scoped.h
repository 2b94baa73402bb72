// Scoped handles of the interface driver: a spooler printer handle and a
// device file handle opened under the model name, each closed on scope exit.
#pragma once
#include "QR770DI.h"
#include "win/spool.h"

namespace ui {

inline constexpr WCHAR kModelName[] = u"Korvo QM-R7700";

class Printer {
public:
  Printer() = default;
  // access 0: default access.
  bool open(LPCWSTR name, DWORD access) {
    close();
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    return OpenPrinterW(name, &handle_, access ? &defaults : nullptr) && handle_;
  }
  ~Printer() { close(); }
  Printer(const Printer &) = delete;
  Printer &operator=(const Printer &) = delete;
  void close() {
    if (handle_) ClosePrinter(handle_);
    handle_ = nullptr;
  }
  HANDLE get() const { return handle_; }

private:
  HANDLE handle_ = nullptr;
};

class DeviceFile {
public:
  DeviceFile() : handle_(DifmMapper(DIFM_ALL_SECTIONS, kModelName)) {}
  ~DeviceFile() { release(); }
  DeviceFile(const DeviceFile &) = delete;
  DeviceFile &operator=(const DeviceFile &) = delete;
  explicit operator bool() const { return handle_ != nullptr; }
  DIFM_HANDLE get() const { return handle_; }
  // 1 when the release succeeded.
  DWORD release() {
    DWORD r = handle_ ? DifmUnMapper(DIFM_ALL_SECTIONS, handle_) : 0;
    handle_ = nullptr;
    return r;
  }

private:
  DIFM_HANDLE handle_;
};

} // namespace ui
