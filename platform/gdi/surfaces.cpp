// Engine bitmaps and device surfaces: creation with the row layout the driver
// asks for, association with a device and its hooks, banding marks, locking
// and deletion.
#include "device.h"
#include "engine_objects.h"

#include <cstdlib>
#include <atomic>
#include <cstring>
#include <new>

namespace qrgdi {

// A static inside the function is built on first call, so the registry is ready even for a caller
// that runs during static initialisation elsewhere.
Registry<Surface> &surfaces() {
  static Registry<Surface> r;
  return r;
}

// Holds only memory that create_bitmap allocated; pixels passed in by a caller never get into
// owned_bits and stay the caller's to free.
Surface::~Surface() { std::free(owned_bits); }

// A handle is the Surface's own address, so the registry lookup has to come before the cast: it
// turns away null, deleted and foreign handles without touching their memory.
Surface *surface_from_handle(HSURF h) {
  return h && surfaces().contains(h) ? reinterpret_cast<Surface *>(h) : nullptr;
}

// The cast works only while so is the first member of Surface, because the SURFOBJ address is
// looked up as the Surface address.
Surface *surface_from_object(SURFOBJ *so) {
  return so && surfaces().contains(so) ? reinterpret_cast<Surface *>(so) : nullptr;
}

unsigned bits_per_pixel(ULONG format) {
  switch (format) {
  case BMF_1BPP: return 1;
  case BMF_4BPP: return 4;
  case BMF_8BPP: return 8;
  case BMF_16BPP: return 16;
  case BMF_24BPP: return 24;
  case BMF_32BPP: return 32;
  default: return 0;
  }
}

// A stride of 0 picks rows padded to 32 bits: 5 pixels at 24 bits need 15 bytes and get 16. An
// explicit stride need only hold the 15. Returns null on bad sizes or failed allocation.
Surface *create_bitmap(SIZEL size, LONG stride, ULONG format, bool zero, void *bits) {
  unsigned bpp = bits_per_pixel(format);
  if (!bpp || size.cx <= 0 || size.cy <= 0 || stride < 0) return nullptr;
  uint64_t row_bytes = (uint64_t(size.cx) * bpp + 7) / 8;
  uint64_t min_stride = ((uint64_t(size.cx) * bpp + 31) / 32) * 4;
  uint64_t row = stride ? uint64_t(stride) : min_stride;
  if (row < row_bytes || row > 0x7FFFFFFF) return nullptr;
  uint64_t total = row * uint64_t(size.cy);
  if (total > 0xFFFFFFFFull) return nullptr; // cjBits is 32 bits
  auto *s = new (std::nothrow) Surface;
  if (!s) return nullptr;
  if (!bits) {
    s->owned_bits = zero ? std::calloc(1, size_t(total)) : std::malloc(size_t(total));
    if (!s->owned_bits) {
      delete s;
      return nullptr;
    }
    bits = s->owned_bits;
  }
  s->so.hsurf = reinterpret_cast<HSURF>(s);
  s->so.sizlBitmap = size;
  s->so.cjBits = ULONG(total);
  s->so.pvBits = bits;
  s->so.pvScan0 = bits;
  s->so.lDelta = LONG(row);
  s->so.iBitmapFormat = format;
  s->so.iType = STYPE_BITMAP;
  s->so.fjBitmap = BMF_TOPDOWN;
  static std::atomic<ULONG> uniq{1};
  s->so.iUniq = uniq++;
  // Registered last, so a handle resolves only once its fields are filled in.
  surfaces().add(s);
  return s;
}

void delete_surface(Surface *s) {
  if (!s) return;
  // Unregistered before the memory goes, so no lookup can return a freed surface.
  surfaces().remove(s);
  delete s;
}

} // namespace qrgdi

using namespace qrgdi;

QR770_EXTERN_C HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  Surface *s = create_bitmap(sizl, lWidth, iFormat, !(fl & BMF_NOZEROINIT), pvBits);
  if (!s) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(fl & BMF_TOPDOWN)) {
    // A bottom-up bitmap: the first row in memory is the bottom one.
    s->so.pvScan0 = static_cast<uint8_t *>(s->so.pvBits) + size_t(s->so.lDelta) * size_t(sizl.cy - 1);
    // The offset above needs the positive stride, so the sign flips afterwards. With 3 rows of 16
    // bytes, pvScan0 is pvBits + 32 and lDelta is -16, which brings row 2 back to pvBits.
    s->so.lDelta = -s->so.lDelta;
    s->so.fjBitmap = 0;
  }
  return reinterpret_cast<HBITMAP>(s);
}

// Allocates no pixels: the surface carries the driver's dhsurf, and STYPE_DEVICE tells it apart
// from a bitmap.
QR770_EXTERN_C HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (sizl.cx <= 0 || sizl.cy <= 0 || !bits_per_pixel(iFormatCompat)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *s = new (std::nothrow) Surface;
  if (!s) return nullptr;
  s->so.dhsurf = dhsurf;
  s->so.hsurf = reinterpret_cast<HSURF>(s);
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = iFormatCompat;
  s->so.iType = STYPE_DEVICE;
  surfaces().add(s);
  return reinterpret_cast<HSURF>(s);
}

QR770_EXTERN_C BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  Surface *s = surface_from_handle(hsurf);
  Device *d = device_from_handle(hdev);
  // Both handles are checked before anything is written, so a failed call leaves the surface as it
  // was.
  if (!s || !d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  s->device = d;
  s->hooks = flHooks;
  s->so.hdev = hdev;
  s->so.dhpdev = d->dhpdev;
  return TRUE;
}

QR770_EXTERN_C BOOL EngMarkBandingSurface(HSURF hsurf) {
  Surface *s = surface_from_handle(hsurf);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  s->banding = true;
  return TRUE;
}

// Keeps no lock count. The pointer leads into the Surface itself and is good until the surface is
// deleted, which is why unlocking has nothing to do.
QR770_EXTERN_C SURFOBJ *EngLockSurface(HSURF hsurf) {
  Surface *s = surface_from_handle(hsurf);
  if (!s) SetLastError(ERROR_INVALID_HANDLE);
  return s ? &s->so : nullptr;
}

QR770_EXTERN_C void EngUnlockSurface(SURFOBJ *) {}

QR770_EXTERN_C BOOL EngDeleteSurface(HSURF hsurf) {
  Surface *s = surface_from_handle(hsurf);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete_surface(s);
  return TRUE;
}
