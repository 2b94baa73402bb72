// Scoped handles of the interface driver: a spooler printer handle, and the
// device file handle of the job settings code, each closed on scope exit.
#pragma once
#include "QR770DI.h"
#include "device_file.h"
#include "win/spool.h"

namespace ui {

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

using DeviceFile = jobsettings::DeviceFile;

} // namespace ui
