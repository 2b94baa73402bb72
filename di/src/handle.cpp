// Building a handle from the device file's bytes: the 68-byte header, the
// identification check, the copy of each requested section and the paper
// count; and the unmapper's rules for freeing sections.
#include "handle.h"

#include <cstring>
#include <new>
#include <string_view>

namespace difm {

// Testing the offset before subtracting keeps the unsigned difference from wrapping. A 0 result
// can also be a stored zero, so callers that must tell them apart check the size first.
std::uint32_t read_u32(std::span<const std::uint8_t> b, std::size_t at) {
  if (at > b.size() || b.size() - at < 4) return 0;
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

std::uint16_t read_u16(std::span<const std::uint8_t> b, std::size_t at) {
  if (at > b.size() || b.size() - at < 2) return 0;
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The table pointer is tested first because release_sections can drop the whole table while the
// handle lives on.
bool Handle::has_section(Section s) const {
  return sections && sections->buffers[static_cast<std::size_t>(s)].has_value();
}

// The span views the handle's own buffer, so it dangles once that section is released.
std::span<const std::uint8_t> Handle::section(Section s) const {
  if (!has_section(s)) return {};
  return *sections->buffers[static_cast<std::size_t>(s)];
}

bool MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> dst) {
  if (offset > bytes_.size() || dst.size() > bytes_.size() - offset) return false;
  if (!dst.empty()) std::memcpy(dst.data(), bytes_.data() + offset, dst.size());
  return true;
}

namespace {

// The NUL-terminated text starting at `from`, cut at the end of the block.
std::string_view text_at(std::span<const std::uint8_t> block, std::size_t from) {
  // The scan in identification_matches can stop at the block's end, which yields an empty text
  // here.
  if (from >= block.size()) return {};
  const char *p = reinterpret_cast<const char *>(block.data()) + from;
  return std::string_view(p, strnlen(p, block.size() - from));
}

} // namespace

bool identification_matches(std::span<const std::uint8_t> block) {
  if (text_at(block, 0).find("QR770") == std::string_view::npos) return false;
  // The second text is sought from byte 5, just past the five letters of "QR770", after skipping
  // the NUL padding.
  std::size_t at = 5;
  while (at < block.size() && block[at] == 0) ++at;
  return text_at(block, at).find("Version 1.13") != std::string_view::npos;
}

std::span<const std::uint8_t> paper_records(std::span<const std::uint8_t> sec) {
  if (sec.size() < 4) return {};
  std::uint64_t n = read_u32(sec, 0);
  // 64-bit arithmetic keeps a huge stored count from wrapping. With n = 3 in a 500-byte section,
  // start is 16, two whole records fit in the remaining 484 bytes, and the result is 448 bytes
  // long.
  std::uint64_t start = 4 + n * 4;
  if (start >= sec.size()) return {};
  std::uint64_t fit = (sec.size() - start) / kPaperRecordSize;
  std::uint64_t count = n < fit ? n : fit;
  return sec.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(count * kPaperRecordSize));
}

// Records with a zero id stay in paper_records, so this count can be lower than the number of
// records there.
std::uint32_t count_papers(std::span<const std::uint8_t> sec) {
  std::span<const std::uint8_t> records = paper_records(sec);
  std::uint32_t count = 0;
  for (std::size_t at = 0; at < records.size(); at += kPaperRecordSize)
    if (read_u32(records, at + 4) != 0) ++count;
  return count;
}

// The result starts as Unreadable, so each bare return reports that, and the partly filled handle
// is freed on the way out.
LoadResult load(ByteSource &source, std::uint32_t flags) noexcept {
  LoadResult result;
  try {
    std::uint64_t file_size = source.size();
    std::array<std::uint8_t, kHeaderSize> header{};
    if (file_size < kHeaderSize || !source.read(0, header)) return result;
    std::uint32_t id_length = read_u32(header, 4), id_offset = read_u32(header, 8);
    // A block that is not in the file fails the check like a wrong one.
    if (std::uint64_t{id_offset} + id_length > file_size) {
      result.status = LoadStatus::BadIdentification;
      return result;
    }
    // The check above bounds this allocation by the file size.
    std::vector<std::uint8_t> id_block(id_length);
    if (!source.read(id_offset, id_block)) return result;
    if (!identification_matches(id_block)) {
      result.status = LoadStatus::BadIdentification;
      return result;
    }
    auto handle = std::make_unique<Handle>();
    for (std::size_t i = 0; i < kSectionCount; ++i) {
      if (!(flags & (1u << i))) continue;
      // Size and offset pairs start at byte 12, 8 bytes apart; the seventh pair sits at 60 and 64
      // and ends exactly at the 68-byte header's end.
      std::uint32_t size = read_u32(header, 12 + i * 8), offset = read_u32(header, 16 + i * 8);
      // Every requested section must be read in full; a short one fails the open.
      if (std::uint64_t{offset} + size > file_size) return result;
      std::vector<std::uint8_t> bytes(size);
      if (!source.read(offset, bytes)) return result;
      // A section of size 0 is stored as an empty buffer, so has_section still reports it as
      // loaded.
      handle->sections->buffers[i] = std::move(bytes);
    }
    // Without the papers section the span is empty and the count is 0.
    handle->paper_count = count_papers(handle->section(Section::Papers));
    result.status = LoadStatus::Ok;
    result.handle = std::move(handle);
  } catch (const std::bad_alloc &) {
    result = LoadResult{LoadStatus::OutOfMemory, nullptr};
  } catch (...) {
    result = LoadResult{LoadStatus::Unreadable, nullptr};
  }
  return result;
}

bool release_sections(Handle &handle, std::uint32_t flags) {
  if (handle.sections)
    for (std::size_t i = 0; i < kSectionCount; ++i)
      if (flags & (1u << i)) handle.sections->buffers[i].reset();
  // 48 names only sections 4 and 5, yet dropping the table frees the other loaded sections too.
  if (flags == 127 || flags == 48) {
    handle.sections.reset();
    return true;
  }
  return false;
}

} // namespace difm
