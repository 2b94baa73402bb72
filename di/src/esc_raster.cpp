// Builders of the raster commands: the plane block announcement (u), short and
// long raster data headers (f, F), and the skip (E) and feed (e) counts.
#include "esc_writer.h"

using difm::esc::build;
using difm::esc::Writer;

// Types by plane layout: 1 "K", 2 "K" + knock-out, 3 "CMYK", 4 "CMYK" +
// knock-out, 5 "CMYKcm", 6 "CMYKcm" + knock-out.
QR770_EXPORT DWORD DifmGetEsc_u(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD byteCount, DWORD type) {
  static constexpr std::uint32_t kTemplate[7] = {0, 6006, 6009, 6005, 6008, 6004, 6007};
  if (type < 1 || type > 6) return 0;
  return build(h, kTemplate[type], capacity, dst, length, 4, true, [byteCount](Writer &w) { w.be32(byteCount); });
}

// The length of a short raster command is 16 bits: a longer block goes out as F.
QR770_EXPORT DWORD DifmGetEsc_f(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD dataLength) {
  if (dataLength > 0xFFFF) return 0;
  return build(h, 6010, capacity, dst, length, 2, true, [dataLength](Writer &w) { w.le16(dataLength); });
}

QR770_EXPORT DWORD DifmGetEsc_F(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD dataLength) {
  return build(h, 6011, capacity, dst, length, 6, true, [dataLength](Writer &w) {
    w.le32(dataLength);
    w.zeros(2);
  });
}

QR770_EXPORT DWORD DifmGetEsc_E(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, WORD count) {
  return build(h, 6012, capacity, dst, length, 4, false, [count](Writer &w) {
    w.be16(count);
    w.zeros(2);
  });
}

QR770_EXPORT DWORD DifmGetEsc_e(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, WORD count) {
  return build(h, 6003, capacity, dst, length, 4, false, [count](Writer &w) {
    w.be16(count);
    w.zeros(2);
  });
}
