// Record lookup by id: directory sections (1, 2, 4, 5, 6) index a 12-byte
// entry by (id - first id) whose third word is the record's offset; the paper
// and media tables start with a count and an offset array.
#include "records.h"

#include "record_access.h"

namespace difm {
namespace {

constexpr IdRange kRanges[] = {
    {1000, 1999, Section::Capabilities}, {2000, 2999, Section::Defaults}, {3000, 3999, Section::Papers},
    {4000, 5999, Section::Texts},        {6000, 6999, Section::Commands}, {7000, 7999, Section::Items},
    {8000, 8999, Section::Media},
};

// Offset of the record of directory entry `index`, if the entry is inside.
std::optional<std::size_t> directory_offset(std::span<const std::uint8_t> sec, std::uint32_t index) {
  std::uint64_t entry = std::uint64_t{index} * kDirectoryEntrySize;
  if (entry + kDirectoryEntrySize > sec.size()) return std::nullopt;
  std::uint32_t offset = read_u32(sec, static_cast<std::size_t>(entry) + 8);
  if (offset >= sec.size()) return std::nullopt;
  return offset;
}

// `length` bytes at `offset`, if wholly inside.
std::optional<std::span<const std::uint8_t>> slice(std::span<const std::uint8_t> sec, std::uint64_t offset,
                                                   std::uint64_t length) {
  if (offset > sec.size() || length > sec.size() - offset) return std::nullopt;
  return sec.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

std::optional<Record> make(RecordKind kind, std::uint32_t count, std::uint32_t size,
                           std::optional<std::span<const std::uint8_t>> data) {
  if (count == 0 || size == 0 || !data) return std::nullopt;
  return Record{kind, count, size, *data};
}

std::optional<Record> value_record(std::span<const std::uint8_t> sec, std::size_t at) {
  if (!slice(sec, at, 12)) return std::nullopt;
  std::uint32_t count = read_u32(sec, at), size = read_u32(sec, at + 4);
  return make(RecordKind::Value, count, size, slice(sec, at + 12, std::uint64_t{count} * size));
}

std::optional<Record> text_record(std::span<const std::uint8_t> sec, std::size_t at, std::uint32_t id) {
  if (!slice(sec, at, 8)) return std::nullopt;
  std::uint32_t count = read_u32(sec, at), size = read_u32(sec, at + 4);
  if (id <= 4331) return make(RecordKind::Message, count, size, slice(sec, at + 8, std::uint64_t{size} * 2 + 8));
  if (id <= 5471) return make(RecordKind::Text, count, size, slice(sec, at + 8, size));
  // Nothing of it is read, but its length must still lie inside the section:
  // callers size their buffers from it.
  std::optional<std::span<const std::uint8_t>> declared = slice(sec, at + 8, size);
  return make(RecordKind::EmptyText, count, size, declared ? std::optional(declared->first(0)) : std::nullopt);
}

std::optional<Record> template_record_at(std::span<const std::uint8_t> sec, std::size_t at) {
  if (!slice(sec, at, 4)) return std::nullopt;
  std::uint32_t size = read_u32(sec, at);
  return make(RecordKind::Template, 1, size, slice(sec, at + 4, size));
}

// The offset array of a table section: entry `index` (0-based), if the table
// has that many entries and the word is inside the section.
std::optional<std::uint32_t> table_offset(std::span<const std::uint8_t> sec, std::uint32_t index) {
  if (sec.size() < 4) return std::nullopt;
  std::uint32_t n = read_u32(sec, 0);
  if (index >= n) return std::nullopt;
  std::uint64_t word = 4 + std::uint64_t{index} * 4;
  if (word + 4 > sec.size()) return std::nullopt;
  return read_u32(sec, static_cast<std::size_t>(word));
}

std::optional<Record> paper_record(std::span<const std::uint8_t> sec, std::uint32_t k) {
  if (k == 0) return make(RecordKind::PaperTable, 1, kPaperValueSize, slice(sec, 0, kPaperValueSize));
  // Record k counted from 0; record 0 is reached only by the paper queries.
  std::optional<std::uint32_t> offset = table_offset(sec, k);
  if (!offset) return std::nullopt;
  return make(RecordKind::Paper, 1, kPaperValueSize, slice(sec, *offset, kPaperValueSize));
}

std::optional<Record> media_record(std::span<const std::uint8_t> sec, std::uint32_t k) {
  if (k == 0) return make(RecordKind::MediaTable, 1, kMediaRecordSize, slice(sec, 0, kMediaRecordSize));
  std::optional<std::uint32_t> offset = table_offset(sec, 0);
  if (!offset) return std::nullopt;
  return make(RecordKind::Media, 1, kMediaRecordSize, slice(sec, *offset, kMediaRecordSize));
}

} // namespace

std::optional<IdRange> range_of(std::uint32_t id) {
  for (const IdRange &r : kRanges)
    if (id >= r.first && id <= r.last) return r;
  return std::nullopt;
}

std::optional<Record> find_record(const Handle *handle, std::uint32_t id) {
  if (!handle) return std::nullopt;
  std::optional<IdRange> range = range_of(id);
  if (!range || !handle->has_section(range->section)) return std::nullopt;
  std::span<const std::uint8_t> sec = handle->section(range->section);
  std::uint32_t index = id - range->first;
  switch (range->section) {
  case Section::Papers: return paper_record(sec, index);
  case Section::Media: return media_record(sec, index);
  default: break;
  }
  std::optional<std::size_t> at = directory_offset(sec, index);
  if (!at) return std::nullopt;
  switch (range->section) {
  case Section::Capabilities:
  case Section::Defaults: return value_record(sec, *at);
  case Section::Texts: return text_record(sec, *at, id);
  default: return template_record_at(sec, *at);
  }
}

std::span<const std::uint8_t> template_record(const Handle *handle, std::uint32_t id) {
  if (id < 6000 || id > 7999) return {};
  std::optional<Record> r = find_record(handle, id);
  if (!r) return {};
  return r->data;
}

} // namespace difm
