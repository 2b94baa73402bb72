// The record loaders (DifmLoadRegData, DifmLoadDefValues, DifmLoadValues) and
// the typed capability queries over the value records of sections 1 and 2,
// in their three modes: all values, the first value, and the list copy.
#include "QR770DI.h"
#include "records.h"

#include <cstring>

namespace difm {
namespace {

// The loaders look up only the low 16 bits, so 0x103E8 names the same record as 1000 (0x3E8).
std::uint32_t id16(DWORD id) { return id & 0xFFFFu; }

// What the loaders copy of a record: value 0, the payload of a text or
// template record, the 212 bytes of a paper, a media record.
std::span<const std::uint8_t> loadable(const Record &r) {
  switch (r.kind) {
  // The payload holds count * size bytes back to back, and make() refuses a zero count or size, so
  // one whole value is present here.
  case RecordKind::Value: return r.data.first(r.size);
  // A record of this kind copies no bytes, so load() returns 0 for it just as it does for a
  // missing record.
  case RecordKind::EmptyText: return {};
  default: return r.data;
  }
}

// The shorter length wins: 10 bytes into a len of 4 copy 4 and return 4. The test on n keeps
// memcpy away from the null pointer an empty span may hold.
DWORD copy_out(std::span<const std::uint8_t> bytes, void *dst, DWORD len) {
  std::size_t n = bytes.size() < len ? bytes.size() : len;
  if (n) std::memcpy(dst, bytes.data(), n);
  return static_cast<DWORD>(n);
}

DWORD load(DIFM_HANDLE h, DWORD id, void *dst, DWORD len) {
  if (!dst) return 0;
  // Clearing comes before the lookup, so a failed lookup still leaves len zero bytes and a short
  // record ends in zeros. dst must be writable for the whole of len.
  std::memset(dst, 0, len);
  std::optional<Record> r = find_record(from(h), id16(id));
  return r ? copy_out(loadable(*r), dst, len) : 0;
}

// The id is used unmasked because the callers below pass constants. Ids 1000..2999 are the ones
// that yield Value records.
std::optional<Record> values(DIFM_HANDLE h, std::uint32_t id) {
  std::optional<Record> r = find_record(from(h), id);
  if (!r || r->kind != RecordKind::Value) return std::nullopt;
  return r;
}

// "all": count values copied; a null destination only counts.
DWORD all_values(DIFM_HANDLE h, std::uint32_t id, void *dst) {
  std::optional<Record> r = values(h, id);
  if (!r) return 0;
  // No length is passed in, so dst must hold count * size bytes. The count can be had first with a
  // null dst; the size of one value is not reported.
  if (dst) std::memcpy(dst, r->data.data(), r->data.size());
  return r->count;
}

// "first": value 0 as an unsigned number of at most 4 bytes.
DWORD first_value(DIFM_HANDLE h, std::uint32_t id) {
  std::optional<Record> r = values(h, id);
  if (!r) return 0;
  DWORD v = 0;
  // Little-endian: the bytes 34 12 give 0x1234. A value shorter than 4 bytes is zero-extended, and
  // bytes after the fourth are ignored. A result of 0 can also mean that the record is missing.
  for (std::uint32_t i = 0; i < r->size && i < 4; ++i) v |= DWORD{r->data[i]} << (8 * i);
  return v;
}

// "list": the count without a destination; with one, the values and 0.
DWORD list_values(DIFM_HANDLE h, std::uint32_t id, void *dst) {
  std::optional<Record> r = values(h, id);
  if (!r) return 0;
  if (!dst) return r->count;
  // A finished copy returns 0, the same as a missing record, so the count has to come from a call
  // with a null dst.
  std::memcpy(dst, r->data.data(), r->data.size());
  return 0;
}

// The first (x, y) pair of an extent record as x + (y << 16).
DWORD packed_extent(DIFM_HANDLE h, std::uint32_t id) {
  std::optional<Record> r = values(h, id);
  // Both 32-bit reads below need 8 payload bytes, whether they come from one value or several.
  if (!r || r->data.size() < 8) return 0;
  // x = 0x0100 and y = 0x0200 give 0x02000100. The shift drops the upper half of y, and an x above
  // 0xFFFF would carry into the y half.
  return read_u32(r->data, 0) + (read_u32(r->data, 4) << 16);
}

} // namespace
} // namespace difm

using namespace difm;

// Both loaders take an id of either section: the id selects the section, not the function called.
QR770_EXPORT DWORD DifmLoadRegData(DIFM_HANDLE h, DWORD id, void *dst, DWORD len) { return load(h, id, dst, len); }
QR770_EXPORT DWORD DifmLoadDefValues(DIFM_HANDLE h, DWORD id, void *dst, DWORD len) { return load(h, id, dst, len); }

QR770_EXPORT DWORD DifmLoadValues(DIFM_HANDLE h, DWORD id, DWORD index, void *dst, DWORD len) {
  if (!dst) return 0;
  std::memset(dst, 0, len);
  std::optional<Record> r = find_record(from(h), id16(id));
  // The index is checked before the subspan, which would otherwise run past the payload. With
  // count 3 and size 4, index 2 copies bytes 8..11.
  if (!r || r->kind != RecordKind::Value || index >= r->count) return 0;
  return copy_out(r->data.subspan(std::size_t{index} * r->size, r->size), dst, len);
}

QR770_EXPORT DWORD DifmGetBinNamesInf(DIFM_HANDLE h, void *dst) { return all_values(h, 1000, dst); }
QR770_EXPORT DWORD DifmGetBinsInf(DIFM_HANDLE h, void *dst) { return all_values(h, 1001, dst); }
QR770_EXPORT DWORD DifmGetCollateInf(DIFM_HANDLE h) { return first_value(h, 1002); }
QR770_EXPORT DWORD DifmGetColorDeviceInf(DIFM_HANDLE h) { return first_value(h, 1003); }
QR770_EXPORT DWORD DifmGetCopiesInf(DIFM_HANDLE h) { return first_value(h, 1004); }
QR770_EXPORT DWORD DifmGetDuplexInf(DIFM_HANDLE h) { return first_value(h, 1005); }
QR770_EXPORT DWORD DifmGetEnumResolutionsInf(DIFM_HANDLE h, void *dst) { return all_values(h, 1006, dst); }
QR770_EXPORT DWORD DifmGetFileDependenciesInf(DIFM_HANDLE h, void *dst) { return list_values(h, 1007, dst); }
QR770_EXPORT DWORD DifmGetManufacturerInf(DIFM_HANDLE h) { return first_value(h, 1008); }
QR770_EXPORT DWORD DifmGetMaxExtentInf(DIFM_HANDLE h, void *dst) { return all_values(h, 1009, dst); }
QR770_EXPORT DWORD DifmGetMediaReadyInf(DIFM_HANDLE h, void *dst) { return all_values(h, 1010, dst); }
QR770_EXPORT DWORD DifmGetMinExtentInf(DIFM_HANDLE h, void *dst) { return all_values(h, 1011, dst); }
QR770_EXPORT DWORD DifmGetNupInf(DIFM_HANDLE h, void *dst) { return all_values(h, 1012, dst); }
QR770_EXPORT DWORD DifmGetOrientationInf(DIFM_HANDLE h) { return first_value(h, 1013); }
QR770_EXPORT DWORD DifmGetTrueTypeInf(DIFM_HANDLE h) { return first_value(h, 1014); }
QR770_EXPORT DWORD DifmGetStapleInf(DIFM_HANDLE h) { return first_value(h, 1015); }
QR770_EXPORT DWORD DifmGetPrintRateUnitInf(DIFM_HANDLE h) { return first_value(h, 1016); }
QR770_EXPORT DWORD DifmGetPrintRateInf(DIFM_HANDLE h) { return first_value(h, 1017); }
QR770_EXPORT DWORD DifmGetPrintRatePPMInf(DIFM_HANDLE h) { return first_value(h, 1018); }
QR770_EXPORT DWORD DifmGetPersonalityInf(DIFM_HANDLE h, void *dst) { return all_values(h, 1019, dst); }
QR770_EXPORT DWORD DifmGetPrinterMemInf(DIFM_HANDLE h) { return first_value(h, 1020); }
// From here on the ids are in 2000..2999, so these queries return 0 when the Defaults section is
// not loaded.
QR770_EXPORT DWORD DifmGetColorMophingInf(DIFM_HANDLE h, void *dst) { return all_values(h, 2032, dst); }
QR770_EXPORT DWORD DifmGetColorMophingMcc3Inf(DIFM_HANDLE h, void *dst) { return all_values(h, 2033, dst); }
QR770_EXPORT DWORD DifmGetTargetTypeInf(DIFM_HANDLE h, void *dst) { return all_values(h, 2034, dst); }
QR770_EXPORT DWORD DifmGetGammaMcc3Inf(DIFM_HANDLE h, void *dst) { return all_values(h, 2035, dst); }
QR770_EXPORT DWORD DifmGetCurveMcc3Inf(DIFM_HANDLE h, void *dst) { return all_values(h, 2036, dst); }
QR770_EXPORT DWORD DifmGetMatchingMcc3Inf(DIFM_HANDLE h, void *dst) { return all_values(h, 2037, dst); }
QR770_EXPORT DWORD DifmGetGammaInf(DIFM_HANDLE h, void *dst) { return all_values(h, 2038, dst); }
QR770_EXPORT DWORD DifmGetResolutionInf(DIFM_HANDLE h, void *dst) { return all_values(h, 2039, dst); }
// Packs the first pair of the same record that DifmGetMaxExtentInf copies in full.
QR770_EXPORT DWORD DifmGetDeviceCapsMaxExtentInf(DIFM_HANDLE h) { return packed_extent(h, 1009); }
QR770_EXPORT DWORD DifmGetDeviceCapsMinExtentInf(DIFM_HANDLE h) { return packed_extent(h, 1011); }
