// The paper table queries: the records laid one after another after the
// offset array, read up to the handle's paper count (records with a nonzero
// paper id, counted at open), with the derived fields recomputed on copies.
#include "QR770DI.h"
#include "handle.h"
#include "job_settings.h"

#include <cstring>

namespace difm {
namespace {

struct PaperTable {
  std::span<const std::uint8_t> records; // paper_count whole records
  std::uint32_t count = 0;
  const std::uint8_t *record(std::uint32_t i) const { return records.data() + std::size_t{i} * kPaperRecordSize; }
  DWORD field(std::uint32_t i, std::size_t offset) const {
    return read_u32(records, std::size_t{i} * kPaperRecordSize + offset);
  }
};

std::optional<PaperTable> table(DIFM_HANDLE h) {
  const Handle *handle = from(h);
  if (!handle || !handle->has_section(Section::Papers)) return std::nullopt;
  PaperTable t;
  t.records = paper_records(handle->section(Section::Papers));
  // The count was taken from the same bytes, so it never exceeds the records.
  t.count = handle->paper_count;
  return t;
}

void derive(PAPER_INFO &p) {
  if ((p.dwTopMargin | p.dwBottomMargin | p.dwLeftMargin | p.dwRightMargin) == 0) p.bNoMargins = 1;
  p.dwPrintableWidth = p.dwPaperWidth - p.dwRightMargin - p.dwLeftMargin;
  p.dwPrintableLength = p.dwPaperLength - p.dwBottomMargin - p.dwTopMargin;
}

} // namespace
} // namespace difm

using namespace difm;

QR770_EXPORT DWORD DifmGetPaperCnt(DIFM_HANDLE h) {
  std::optional<PaperTable> t = table(h);
  return t ? t->count : 0;
}

QR770_EXPORT DWORD DifmGetPaperInfo(DIFM_HANDLE h, void *dst, WORD paperId) {
  std::optional<PaperTable> t = table(h);
  if (!t) return 0;
  if (!dst) return t->count;
  auto *out = static_cast<PAPER_INFO *>(dst);
  if (paperId == 0) {
    std::memset(out, 0, std::size_t{t->count} * sizeof(PAPER_INFO));
    for (std::uint32_t i = 0; i < t->count; ++i) {
      std::memcpy(&out[i], t->record(i), sizeof(PAPER_INFO));
      derive(out[i]);
    }
    return t->count;
  }
  // One by one into the destination: an unknown id leaves the last record.
  for (std::uint32_t i = 0; i < t->count; ++i) {
    std::memcpy(out, t->record(i), sizeof(PAPER_INFO));
    if (out->dwPaperId == paperId) {
      derive(*out);
      break;
    }
  }
  return t->count;
}

QR770_EXPORT DWORD DifmGetPaperNamesInf(DIFM_HANDLE h, void *dst) {
  std::optional<PaperTable> t = table(h);
  if (!t) return 0;
  if (dst)
    for (std::uint32_t i = 0; i < t->count; ++i)
      std::memcpy(static_cast<std::uint8_t *>(dst) + std::size_t{i} * 128, t->record(i) + 8, 128);
  return t->count;
}

QR770_EXPORT DWORD DifmGetPapersInf(DIFM_HANDLE h, void *dst) {
  std::optional<PaperTable> t = table(h);
  if (!t) return 0;
  if (dst)
    for (std::uint32_t i = 0; i < t->count; ++i) static_cast<WORD *>(dst)[i] = static_cast<WORD>(t->field(i, 4));
  return t->count;
}

QR770_EXPORT DWORD DifmGetPaperSizeInf(DIFM_HANDLE h, void *dst) {
  std::optional<PaperTable> t = table(h);
  if (!t) return 0;
  if (dst)
    for (std::uint32_t i = 0; i < t->count; ++i) {
      static_cast<DWORD *>(dst)[2 * i] = t->field(i, 148);
      static_cast<DWORD *>(dst)[2 * i + 1] = t->field(i, 152);
    }
  return t->count;
}

QR770_EXPORT DWORD DifmGetPaperIndex(DIFM_HANDLE h, WORD paperId) {
  std::optional<PaperTable> t = table(h);
  if (!t) return 0;
  for (std::uint32_t i = 0; i < t->count; ++i)
    if (t->field(i, 4) == paperId) return i;
  return 0;
}
