// Finding a record of an opened device file by its id: the section it lives
// in, its count and value size, and its payload, all checked to lie wholly
// inside the section's bytes.
#pragma once
#include "handle.h"

#include <optional>

namespace difm {

enum class RecordKind {
  Value,      // sections 1, 2: count, value size, unused word, count values
  Message,    // 4000..4331: two texts of `size` bytes, then A (u32), B (u16), 2 bytes
  Text,       // 4332..5471: one text of `size` bytes
  EmptyText,  // 5472..5999: a head with a size, no readable payload
  Template,   // 6000..7999: size, then the bytes
  PaperTable, // 3000: the paper table as a whole, read as one paper value
  Paper,      // 3001..3999: record k of the paper table
  MediaTable, // 8000: the media table as a whole
  Media,      // 8001..8999: the first media record
};

struct Record {
  RecordKind kind;
  std::uint32_t count;                // number of values (1 for every kind but Value)
  std::uint32_t size;                 // value size, text length L, template size
  std::span<const std::uint8_t> data; // the payload as laid out for the kind
};

// The record `id` names, or nothing when the handle is null, its section is
// not loaded, the id is outside every range, or the record is unusable
// (count or size 0, or any part of it outside its section).
std::optional<Record> find_record(const Handle *handle, std::uint32_t id);

// The id range of each section.
struct IdRange {
  std::uint32_t first, last;
  Section section;
};
std::optional<IdRange> range_of(std::uint32_t id);

} // namespace difm
