// The engine's view of one loaded graphics driver instance: the driver's
// function table, its PDEV, the device description it returned and the
// surface it enabled. The HDEV handed to the driver points at it.
#pragma once
#include "engine_objects.h"

#include <array>

namespace qrgdi {

struct Device {
  HMODULE module = nullptr;
  std::array<PFN, INDEX_LAST + 1> table{};
  DHPDEV dhpdev = nullptr;
  GDIINFO gdi{};
  DEVINFO dev{};
  HSURF hsurf = nullptr;
  HANDLE printer = nullptr;
  Palette rgb_palette; // used when the driver names no palette

  template <class F>
  F driver_function(ULONG index) const {
    return index <= INDEX_LAST ? reinterpret_cast<F>(table[index]) : nullptr;
  }
  const Palette &palette() const {
    Palette *p = palette_from_handle(dev.hpalDefault);
    return p ? *p : rgb_palette;
  }
  HDEV handle() { return reinterpret_cast<HDEV>(this); }
};

Registry<Device> &devices();
inline Device *device_from_handle(HDEV h) {
  return h && devices().contains(h) ? reinterpret_cast<Device *>(h) : nullptr;
}

} // namespace qrgdi
