// What the rendering handlers share: the form mode of the job, the one place
// where the print path's commands leave the library (printer, form file or
// held-back header), a buffer that builds commands from the device file's
// templates, the band geometry and work memory, and the colour set-up.
#pragma once
#include "QR770GD.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace gd {

// --- Form modes -----------------------------------------------------------
// 0 when the job uses no form, else the low 4 bits of a negative nFormMode:
// 1 record, 2 print with a driver-side merge, 3 print with the form sent first.
DWORD form_mode(const JOB_SETTINGS &settings);
// Mode 3 with sub-mode 2: every band carries one more plane, the knock-out mask.
bool knockout_plane(const JOB_SETTINGS &settings);

// --- Output ---------------------------------------------------------------
// The role of a command in the job decides where it goes in the form modes.
enum class Role {
  JobHeader, // K and b
  PageSetup, // p and n
  BlockSize, // u: the first of a page sends the held-back header first
  Raster,    // f or F with its data: recorded forms add a dot-count record
  Other,     // e, E, m, s
};
// Sends `command` (and `data` after it) where the job's commands go now. False
// when a write fails.
bool emit(COMMAND_CONTEXT *c, Role role, std::span<const BYTE> command, std::span<const BYTE> data = {});

// Commands built back to back from the device file's templates.
class Commands {
public:
  // `build(capacity, dst, &length)` is one of the DifmGetEsc_ builders bound
  // to its parameters. False (and every later add fails) when it fails.
  template <typename Build>
  bool add(Build build) {
    if (!ok_) return false;
    const std::size_t at = bytes_.size();
    DWORD capacity = kCapacity, length = 0;
    bytes_.resize(at + capacity);
    DWORD built = build(capacity, bytes_.data() + at, &length);
    if (!built && length > capacity && length <= kMaxCommand) { // sized by the builder
      capacity = length, length = 0;
      bytes_.resize(at + capacity);
      built = build(capacity, bytes_.data() + at, &length);
    }
    if (!built || length > capacity) {
      bytes_.resize(at);
      return ok_ = false;
    }
    bytes_.resize(at + length);
    return true;
  }
  std::span<const BYTE> bytes() const { return bytes_; }
  std::span<BYTE> bytes() { return bytes_; }
  bool ok() const { return ok_; }
  void clear() { bytes_.clear(), ok_ = true; }

private:
  static constexpr DWORD kCapacity = 4096, kMaxCommand = 1u << 20;
  std::vector<BYTE> bytes_;
  bool ok_ = true;
};

// Feed (e) and skip (E) counts are 16 bits: a larger count goes out as
// several commands. Nothing is sent for 0.
bool send_feed(COMMAND_CONTEXT *c, DWORD lines);
bool send_pending_skip(COMMAND_CONTEXT *c);
// u with `bytes` and the job's block type (1, 3 or 5; one more with the
// knock-out plane).
bool send_block_size(COMMAND_CONTEXT *c, DWORD bytes);

// --- Band geometry and work memory -----------------------------------------
struct BandGeometry {
  bool landscape = false;
  bool mono = false;     // 1-bit surface, 1 = white
  DWORD full_lines = 0;  // raster lines of a full band
  DWORD pixels = 0;      // pixels of one raster line (dwWidth)
  DWORD line_width = 0;  // pixels rounded up to a multiple of 64
  DWORD line_bytes = 0;  // line_width / 8
  DWORD line_buffer = 0; // size of the line buffer
};
// Null when the PDEV's band is unusable (no size, a stride too small).
std::optional<BandGeometry> band_geometry(const APPDEV &pdev);
// Raster lines of band k (1-based) of the page: the last takes what is left.
DWORD band_lines(const APPDEV &pdev, const BandGeometry &g, DWORD k);
// Sizes and allocates the band work memory of a page (replacing the last).
bool allocate_band_memory(COMMAND_CONTEXT *c);
void free_band_memory(COMMAND_CONTEXT *c);
// The counter slot of plane i: a one-plane job counts as black (slot 3).
inline DWORD plane_slot(const COMMAND_CONTEXT *c, DWORD plane) {
  return c->pSettings->color.nPlanes == 1 ? 3 : plane;
}
inline DWORD *column_dots(COMMAND_CONTEXT *c, DWORD slot) { return c->pColumnDots + std::size_t{slot} * GD_HEAD_WIDTH_DOTS; }

// RasterGeometry words.
enum : DWORD { kGeoStart = 0, kGeoCounted = 6, kGeoLineWidth = 7, kGeoLineBytes = 8, kGeoMonoLine = 9 };

// --- Colour library -------------------------------------------------------
// Loads QR770CC from the driver's directory into the PDEV (once per PDEV).
bool bind_colour_library(COMMAND_CONTEXT *c);
// The printer data the colour conversion reads at the start of a job.
bool read_colour_printer_data(COMMAND_CONTEXT *c);
// Refills the colour library's record from the settings and the band.
void fill_colour_param(COMMAND_CONTEXT *c);

// --- Dots -----------------------------------------------------------------
// Adds the dots of one plane block (lines x line_bytes, MSB first) to the
// column counters starting at head column `start`; also to the 16-bit
// dot-count record when one is given. Zero words are skipped.
void count_block_dots(std::span<const BYTE> block, DWORD line_bytes, DWORD start, DWORD *columns, WORD *record);
// Largest column counter of each peak block over `columns` head columns.
void peak_block_maxima(const DWORD *counters, DWORD columns, DWORD block_width, DWORD blocks, DWORD *maxima);

// --- Blocks ---------------------------------------------------------------
bool all_zero(std::span<const BYTE> bytes);
// A plane block of the page: skipped when blank (with block skip on; the
// page's last block sends the pending count at once), else counted into the
// column counters of `slot` from head column `start`, packed and sent.
bool send_block(COMMAND_CONTEXT *c, DWORD slot, DWORD start, std::span<const BYTE> block, bool last_of_page);
// Packs (or copies) a block into the pack buffer, pads it to a multiple of 4
// and sends it as f, or F when longer than 0xFFFF bytes.
bool send_raster(COMMAND_CONTEXT *c, std::span<const BYTE> block);

// --- Page end -------------------------------------------------------------
DWORD end_page(COMMAND_CONTEXT *c);

} // namespace gd
