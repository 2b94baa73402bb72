// A writer of the device file layout: the 68-byte header, the identification
// block, the directory sections of value, text and template records, and the
// paper and media tables. The generator builds QR770DI.dif with it; tests and
// fuzz seeds use it to craft valid files and, with the patch helpers, hostile
// ones.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dif {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kHeaderSize = 68;
inline constexpr std::size_t kPaperRecordSize = 224;
inline constexpr std::size_t kMediaRecordSize = 180;

// Section numbers 1..7 as the file header counts them.
enum Section : int { Capabilities = 1, Defaults, Papers, Texts, Commands, Items, Media };

// First id of each directory section's range (sections 1, 2, 4, 5, 6).
std::uint32_t first_id(int section);
// The section a record id belongs to, or 0.
int section_of(std::uint32_t id);

// The 180-byte media record of this device file:
//   0   u32       media id (0 = empty record)
//   4   WCHAR[64] media name, NUL-terminated
//   132 u32       colour class handed to the colour library (1, 2, 4 or 5)
//   136 u32       ink limit, percent of one full dot of one ink
//   140 u32       drying pause between labels, milliseconds
//   144 u32       print speed, millimetres per second
//   148 u32       largest page parameter (nPageParam) the media allows
//   152 28 bytes  reserved, zero
struct MediaRecord {
  std::uint32_t id = 0;
  std::u16string name;
  std::uint32_t colour_class = 0;
  std::uint32_t ink_limit = 0;
  std::uint32_t dry_time = 0;
  std::uint32_t speed = 0;
  std::uint32_t max_page_param = 0;
};
Bytes encode_media(const MediaRecord &m);

// The fields of a PAPER_INFO the file stores (sizes in 0.1 mm); the printable
// sizes and bNoMargins are derived when encoding.
struct PaperRecord {
  std::uint32_t reserved0 = 0;
  std::uint32_t id = 0;
  std::u16string name;
  std::uint32_t flags = 0;
  std::uint32_t kind = 0;
  std::uint32_t width = 0, length = 0;
  std::uint32_t top = 0, bottom = 0, left = 0, right = 0;
  std::uint32_t gap = 0;
  std::uint32_t left_offset = 0, right_offset = 0;
  std::uint32_t unit = 0;
};
Bytes encode_paper(const PaperRecord &p);

// UTF-16LE bytes of a text (no terminator).
Bytes utf16le(std::u16string_view text);

class Writer {
public:
  Writer();

  // The identification block, by default "QR770", three NULs, "Version 1.13", NUL.
  void set_identification(Bytes block);

  // Value record: `values` holds count values of `value_size` bytes each.
  void add_values(std::uint32_t id, std::uint32_t value_size, std::span<const std::uint8_t> values);
  void add_u32(std::uint32_t id, std::initializer_list<std::uint32_t> values);
  // Two-text record (4000..4331): both texts padded to one length L (bytes,
  // even, at least the longer text's; `length` forces a larger L).
  void add_message(std::uint32_t id, std::u16string_view text, std::u16string_view second, std::uint32_t a,
                   std::uint16_t b, std::optional<std::uint32_t> length = std::nullopt);
  // One-text record (4332..5999): L is the text's byte length (or `length`).
  void add_text(std::uint32_t id, std::u16string_view text, std::optional<std::uint32_t> length = std::nullopt);
  // Template record (6000..7999).
  void add_template(std::uint32_t id, std::span<const std::uint8_t> bytes);
  // Any record of a directory section, written verbatim at its directory slot.
  void add_raw(std::uint32_t id, Bytes record);

  // Paper and media tables, in order.
  void add_paper(Bytes record224);
  void add_media(Bytes record180);
  // Leaves a section out of the file (size 0), or writes raw section bytes.
  void omit_section(int section);
  void set_section_bytes(int section, Bytes bytes);

  bool has_record(std::uint32_t id) const;
  Bytes build() const;

private:
  Bytes identification_;
  std::map<std::uint32_t, Bytes> records_; // directory sections, by id
  std::vector<Bytes> papers_, media_;
  std::map<int, std::optional<Bytes>> overrides_; // section -> raw bytes (nullopt: omitted)
};

// Patch helpers for crafting hostile files.
void put_u32(Bytes &file, std::size_t offset, std::uint32_t value);
std::uint32_t get_u32(std::span<const std::uint8_t> file, std::size_t offset);
// Header words of section 1..7: its size at 4 + 8 * section, its offset at 8 + 8 * section.
inline std::size_t section_size_word(int section) { return 4 + 8 * static_cast<std::size_t>(section); }
inline std::size_t section_offset_word(int section) { return 8 + 8 * static_cast<std::size_t>(section); }

} // namespace dif
