// The colour correction context: what MCC4Init builds from the parameter
// record (routines, tables, work lines, error buffers, logs, the colour
// transform) and the per-line settings read back from the record.
#pragma once
#include "QR770CC.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct MCC4_CONTEXT;

namespace mcc4 {

class ColorTransform; // icm.h

using ConvertRoutine = bool (*)(MCC4_CONTEXT &ctx);
using HalftoneRoutine = bool (*)(MCC4_CONTEXT &ctx, const uint8_t *ink, uint8_t *out);

// A diagnostic bitmap being collected: one 24-bit row per line number.
struct LineLog {
  std::vector<uint8_t> rows;
  uint32_t capacity_rows = 0;
  uint32_t stride = 0;
  uint32_t width = 0;
};

// Widest line a context accepts; larger records are refused rather than
// allocating without bound.
constexpr uint32_t kMaxWidth = 1u << 18;
// Width and plane count used for buffers when the record gives 0.
constexpr uint32_t kDefaultWidth = 10240;

// Exact cache of earlier conversion results (pixel -> four inks), valid for
// one set of settings; see convert_cache.h.
struct ConversionCache;
struct ConversionMisses;

// Work lines of the four-plane paired diffusion: per pixel four values and
// four ink bytes in, four errors and the dots out; the errors by lane.
struct WideScratch {
  std::vector<int32_t> base, errors, plane;
  std::vector<uint8_t> inks, dots;
};

// The add-back tables packed per index (U0 | U1 << 8 | U2 << 16 | U3 << 24),
// read once per pixel by the eight-pixel separation.
struct WideTables {
  uint32_t ucabg4[256];
};

} // namespace mcc4

struct MCC4_CONTEXT {
  MCC4_PARAM *param = nullptr;

  mcc4::ConvertRoutine convert = nullptr;
  mcc4::HalftoneRoutine halftone = nullptr;

  // Resources, read in place.
  const uint8_t *gamma = nullptr;
  const uint8_t *lut = nullptr;
  std::array<const uint8_t *, 4> ucabg{};
  double black_ratio[256]{}; // UCABG black curve over k (0 for k = 0)
  std::array<const uint8_t *, 4> trc{};
  std::array<const uint8_t *, 4> dither{};

  // Sizes fixed at init: everything below is allocated for them.
  uint32_t width = 0;        // pixels the buffers hold
  uint32_t planes = 0;       // ink planes the buffers hold
  uint32_t error_stride = 0; // entries per plane in each error buffer

  // Owned buffers.
  std::vector<uint8_t> rgb;  // 3 planes of width (4 x width for 4-byte pixels)
  std::vector<uint8_t> ink;  // planes x width
  std::array<std::vector<uint8_t>, 3> filter; // next, current, previous
  uint8_t density[4][256]{};
  uint8_t brightness[256]{};
  bool has_brightness = false;
  int32_t weight[4][256]{};
  std::vector<int32_t> halftone_error;
  bool halftone_error_clear = true; // every entry of halftone_error is 0
  mcc4::WideScratch wide;            // paired method on four planes only
  std::vector<int32_t> quantiser_error;

  int8_t tone[3]{};
  uint8_t ink_mask = 0; // bit 0 C, 1 M, 2 Y, 3 K

  std::array<mcc4::LineLog, 3> logs; // input, post-table, ink

  int32_t last_line_plane[4]{};
  int32_t last_line = 0;

  std::unique_ptr<mcc4::ColorTransform> icm;
  std::unique_ptr<mcc4::ConversionCache> cache;
  std::unique_ptr<mcc4::ConversionMisses> misses;   // work lists of the four-ink conversion
  std::unique_ptr<mcc4::WideTables> wide_tables;    // processors with AVX2 only

  MCC4_CONTEXT();
  ~MCC4_CONTEXT();
};

namespace mcc4 {

inline uint8_t clamp_byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Planes of the ink line for the record's plane count (K alone for 1).
inline uint32_t ink_planes(const MCC4_PARAM &p) { return p.color.nPlanes == 1 ? 1u : 4u; }

} // namespace mcc4
