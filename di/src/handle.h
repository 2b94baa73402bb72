// The opened device file: the handle behind DIFM_HANDLE, the file layout
// constants, and the loader that builds a handle from the file's bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace difm {

inline constexpr std::size_t kHeaderSize = 68;
inline constexpr std::size_t kSectionCount = 7;
inline constexpr std::size_t kDirectoryEntrySize = 12;
inline constexpr std::size_t kPaperRecordSize = 224;
inline constexpr std::size_t kPaperValueSize = 212; // what the loader reads of a paper record
inline constexpr std::size_t kMediaRecordSize = 180;
inline constexpr std::uint32_t kAllSections = 127;

// Section index 0..6 for section flag bit (1 << index).
enum class Section : std::uint8_t { Capabilities, Defaults, Papers, Texts, Commands, Items, Media };

// The seven section buffers ("section table"); an absent optional is a section
// that was not requested or has been freed.
struct Sections {
  std::array<std::optional<std::vector<std::uint8_t>>, kSectionCount> buffers;
};

struct Handle {
  std::uint32_t paper_count = 0;
  std::unique_ptr<Sections> sections = std::make_unique<Sections>();

  // The bytes of a loaded section; empty when it is not loaded.
  std::span<const std::uint8_t> section(Section s) const;
  bool has_section(Section s) const;
};

// Reads `size` bytes at `offset` of the device file into `dst`; false when
// they are not all there. Lets the loader work on a file or on memory.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> dst) = 0;
};

class MemorySource final : public ByteSource {
public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> dst) override;

private:
  std::span<const std::uint8_t> bytes_;
};

enum class LoadStatus { Ok, Unreadable, BadIdentification, OutOfMemory };

struct LoadResult {
  LoadStatus status = LoadStatus::Unreadable;
  std::unique_ptr<Handle> handle; // set only with Ok
};

// Checks the header and identification and copies the sections selected by
// `flags` (bit 0x01 section 1 .. 0x40 section 7). Never throws.
LoadResult load(ByteSource &source, std::uint32_t flags) noexcept;
inline LoadResult load_memory(std::span<const std::uint8_t> bytes, std::uint32_t flags) noexcept {
  MemorySource source(bytes);
  return load(source, flags);
}

// True when the identification block names this driver and version.
bool identification_matches(std::span<const std::uint8_t> block);

// Frees what `flags` names, as the unmapper does: each section of a set bit
// 0x01..0x40, and the section table itself when flags is exactly 127 or 48.
// Returns true when the section table was freed.
bool release_sections(Handle &handle, std::uint32_t flags);

// The paper records laid one after another after the offset array, cut to
// the whole records that the table's count names and the section holds.
std::span<const std::uint8_t> paper_records(std::span<const std::uint8_t> paper_section);

// Counts the paper records with a nonzero paper id (the handle's paper count).
std::uint32_t count_papers(std::span<const std::uint8_t> paper_section);

// Little-endian reads that never go past the span (0 when out of range).
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset);

// Handles come in as the opaque export type.
inline const Handle *from(const void *h) { return static_cast<const Handle *>(h); }

} // namespace difm
