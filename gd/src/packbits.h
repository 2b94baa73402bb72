// PackBits, as the printer's raster commands carry it: a header byte n in
// 0..127 is followed by n + 1 literal bytes, a header byte -n (n in 1..127)
// by one byte repeated n + 1 times, and 0x80 is a no-op.
#pragma once
#include "win/types.h"

#include <cstddef>
#include <optional>
#include <span>

namespace gd {

// Encodes `in` into `out`. A repeat run starts at two equal bytes, any run
// ends at 128 bytes, and a single pending byte goes out as a one-byte literal.
// The encoded length, or nothing when `out` is too small.
std::optional<std::size_t> packbits_encode(std::span<const BYTE> in, std::span<BYTE> out);

// Decodes `in` into `out` (no-op headers skipped); the bytes written, or
// nothing when the data runs past either buffer.
std::optional<std::size_t> packbits_decode(std::span<const BYTE> in, std::span<BYTE> out);

} // namespace gd
