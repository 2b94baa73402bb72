// A scoped handle on the device file: opened with all sections under the
// model name, released when it goes away or when release() asks for the
// result of the release.
#pragma once
#include "QR770DI.h"
#include "job_settings_ops.h"

namespace jobsettings {

class DeviceFile {
public:
  DeviceFile() : handle_(DifmMapper(DIFM_ALL_SECTIONS, kModelName)) {}
  ~DeviceFile() { release(); }
  DeviceFile(const DeviceFile &) = delete;
  DeviceFile &operator=(const DeviceFile &) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  DIFM_HANDLE get() const { return handle_; }
  // 1 when the release succeeded; 0 when it failed or nothing was open.
  DWORD release() {
    DWORD result = handle_ ? DifmUnMapper(DIFM_ALL_SECTIONS, handle_) : 0;
    handle_ = nullptr;
    return result;
  }

private:
  DIFM_HANDLE handle_;
};

} // namespace jobsettings
