// The band handler (code 3): a rendered band becomes one halftoned bit plane
// per ink (through the colour library, or directly from a 1-bit surface),
// white bands become feed, blank plane blocks become skip commands, every
// block sent is dot-counted per head column, packed with PackBits and sent as
// a raster command. After the last band the page end follows.
#include "form.h"
#include "handlers.h"
#include "packbits.h"
#include "print_path.h"

#include <cstdint>
#include <cstring>

namespace gd {

// Compares eight bytes at a time through memcpy, so the block needs no alignment, then finishes
// the tail bytewise. An empty span counts as zero.
bool all_zero(std::span<const BYTE> bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, bytes.data() + i, 8);
    if (v) return false;
  }
  for (; i < bytes.size(); ++i)
    if (bytes[i]) return false;
  return true;
}

namespace {

// Surface rows of a colour band: every 32-bit pixel white in its low 24 bits.
bool white_pixels(const BYTE *row, DWORD pixels) {
  DWORD x = 0;
  for (; x + 2 <= pixels; x += 2) {
    std::uint64_t v;
    std::memcpy(&v, row + 4 * x, 8);
    // The OR forces the top byte of both pixels to 0xFF, so its content is ignored: 0x00FFFFFF
    // counts as white, 0x00FFFFFE does not.
    if ((v | 0xFF000000FF000000ull) != ~0ull) return false;
  }
  for (; x < pixels; ++x) {
    std::uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    if ((v | 0xFF000000u) != 0xFFFFFFFFu) return false;
  }
  return true;
}

// 1-bit rows: the first `pixels` bits all 1.
bool white_bits(const BYTE *row, DWORD pixels) {
  const DWORD whole = pixels / 8;
  for (DWORD i = 0; i < whole; ++i)
    if (row[i] != 0xFF) return false;
  if (pixels % 8) {
    // The mask keeps the leading bits of the last byte: for 3 leftover pixels 0xFF00 >> 3 is
    // 0x1FE0, cut to 0xE0.
    const BYTE mask = static_cast<BYTE>(0xFF00 >> (pixels % 8));
    if ((row[whole] & mask) != mask) return false;
  }
  return true;
}

// The valid part of the band: `lines` rows (portrait) or the first `lines`
// columns of every row (landscape).
bool band_is_white(const APPDEV &pdev, const BandGeometry &g, DWORD lines) {
  const BYTE *bits = static_cast<const BYTE *>(pdev.pvBits);
  const std::size_t stride = static_cast<std::size_t>(pdev.nBandStride);
  const DWORD rows = g.landscape ? g.pixels : lines;
  const DWORD pixels = g.landscape ? lines : g.pixels;
  for (DWORD y = 0; y < rows; ++y) {
    const BYTE *row = bits + y * stride;
    if (!(g.mono ? white_bits(row, pixels) : white_pixels(row, pixels))) return false;
  }
  return true;
}

// Turns one band of the surface into the plane blocks that render_band sends or merges. It owns no
// band memory: planes, line buffer and pack buffer belong to the context, and the geometry it
// refers to must outlive it. The pack buffer doubles as the colour library's output, so conversion
// has to finish before send_raster packs into it.
class BandEncoder {
public:
  BandEncoder(COMMAND_CONTEXT *c, const BandGeometry &g, DWORD lines)
      : c_(c), pdev_(*c->pPdev), g_(g), lines_(lines), planes_(static_cast<DWORD>(c->pSettings->color.nPlanes)) {}

  bool convert() { return g_.mono ? convert_mono() : convert_colour(); }

  // Spans this band's lines, not the whole plane, so a short last band gives a shorter block.
  std::span<BYTE> block(DWORD plane) const { return {c_->pPlanes[plane], std::size_t{lines_} * g_.line_bytes}; }

private:
  const BYTE *surface() const { return static_cast<const BYTE *>(pdev_.pvBits); }
  std::size_t stride() const { return static_cast<std::size_t>(pdev_.nBandStride); }

  bool convert_colour() {
    MCC4_PARAM &param = c_->Mcc4Param;
    const DWORD plane_bytes = (param.dwWidth + 7) / 8;
    // The library's output is read as planes lying back to back, plane_bytes each; they must fit
    // the pack buffer, and each must fit a line of its plane.
    if (plane_bytes > g_.line_bytes || std::size_t{planes_} * plane_bytes > c_->dwPackBufferSize) return false;
    BYTE *line = c_->pLineBuffer;
    BYTE *out = c_->pPackBuffer;
    const std::size_t out_bytes = std::size_t{GD_PLANE_SLOTS} * g_.line_width;
    for (DWORD j = 0; j < lines_; ++j) {
      if (!g_.landscape) {
        std::memcpy(line, surface() + j * stride(), c_->dwLineBufferSize);
      } else {
        const DWORD column = lines_ - 1 - j; // rightmost column first, rows top down
        for (DWORD i = 0; i < g_.pixels; ++i) std::memcpy(line + 4 * i, surface() + i * stride() + 4 * column, 4);
      }
      std::memset(out, 0, out_bytes);
      if (!pdev_.pfnMCC4Execution(c_->hMcc4, line, out)) return false;
      for (DWORD p = 0; p < planes_; ++p)
        std::memcpy(c_->pPlanes[p] + std::size_t{j} * g_.line_bytes, out + std::size_t{p} * plane_bytes, plane_bytes);
      ++param.nLine;
      // A landscape line writes just 4 * pixels bytes, so whatever lies beyond them in the buffer
      // stays white for the next line.
      std::memset(line, 0xFF, c_->dwLineBufferSize);
    }
    return true;
  }

  // 1 = white in the surface; the planes take the line as it is and are
  // inverted at the end, so black pixels become dots.
  bool convert_mono() {
    BYTE *line = c_->pLineBuffer;
    const DWORD pixel_bytes = (g_.pixels + 7) / 8;
    std::vector<BYTE> raster(g_.line_bytes);
    for (DWORD j = 0; j < lines_; ++j) {
      std::memset(raster.data(), 0xFF, raster.size());
      if (!g_.landscape) {
        std::memcpy(line, surface() + j * stride(), pixel_bytes);
        std::memcpy(raster.data(), line, pixel_bytes);
      } else {
        const DWORD column = lines_ - 1 - j;
        for (DWORD i = 0; i < g_.pixels; ++i) {
          const BYTE bit = (surface()[i * stride() + column / 8] >> (7 - column % 8)) & 1;
          if (!bit) raster[i / 8] &= static_cast<BYTE>(~(0x80 >> (i % 8)));
        }
      }
      // Bits past the last pixel must be white, or the inversion below would print them as dots:
      // with 13 pixels the second byte has 5 valid bits and 0xFF >> 5 sets the low 3.
      if (g_.pixels % 8) raster[pixel_bytes - 1] |= static_cast<BYTE>(0xFF >> (g_.pixels % 8));
      c_->RasterGeometry[kGeoMonoLine] = j * g_.line_bytes;
      for (DWORD p = 0; p < planes_; ++p) std::memcpy(c_->pPlanes[p] + std::size_t{j} * g_.line_bytes, raster.data(), g_.line_bytes);
    }
    c_->Mcc4Param.nLine += static_cast<INT>(lines_);
    for (DWORD p = 0; p < planes_; ++p)
      for (BYTE &b : block(p)) b = static_cast<BYTE>(~b);
    return true;
  }

  COMMAND_CONTEXT *c_;
  const APPDEV &pdev_;
  const BandGeometry &g_;
  DWORD lines_;
  DWORD planes_;
};

} // namespace

// Blank blocks are just counted until a block with dots arrives, and the count goes out ahead of
// that block so it lands in its place. Dots are counted on the unpacked block; the extra record is
// filled only while a form is recorded.
bool send_block(COMMAND_CONTEXT *c, DWORD slot, DWORD start, std::span<const BYTE> block, bool last_of_page) {
  if (c->bBlockSkip && all_zero(block)) {
    ++c->nBlankBlocks;
    return last_of_page ? send_pending_skip(c) : true;
  }
  if (!send_pending_skip(c)) return false;
  WORD *record = form_mode(*c->pSettings) == 1 ? reinterpret_cast<WORD *>(c->pDotCountRecord) : nullptr;
  count_block_dots(block, c->RasterGeometry[kGeoLineBytes], start, column_dots(c, slot), record);
  return send_raster(c, block);
}

bool send_raster(COMMAND_CONTEXT *c, std::span<const BYTE> block) {
  BYTE *out = c->pPackBuffer;
  const std::size_t capacity = c->dwPackBufferSize;
  std::size_t length;
  BYTE fill;
  if (c->bCompress == 1) {
    // 0x80 is the PackBits no-op, so the padding decodes to nothing; uncompressed data is padded
    // with zero bytes, which carry no dots.
    fill = 0x80;
    auto packed = packbits_encode(block, {out, capacity});
    if (!packed) return false;
    length = *packed;
  } else {
    fill = 0;
    if (block.size() > capacity) return false;
    std::memcpy(out, block.data(), block.size());
    length = block.size();
  }
  // Rounds up to a multiple of 4: 5 bytes become 8, with 3 fill bytes.
  const std::size_t padded = (length + 3) & ~std::size_t{3};
  if (padded > capacity) return false;
  std::memset(out + length, fill, padded - length);
  Commands header;
  DIFM_HANDLE h = c->hDevInfo;
  const DWORD n = static_cast<DWORD>(padded);
  // The choice rests on the padded length, so 65532 is the longest block sent as f and 65536
  // already needs F.
  const bool ok = n <= 0xFFFF ? header.add([h, n](DWORD cap, BYTE *d, DWORD *l) { return DifmGetEsc_f(h, cap, d, l, n); })
                              : header.add([h, n](DWORD cap, BYTE *d, DWORD *l) { return DifmGetEsc_F(h, cap, d, l, n); });
  return ok && emit(c, Role::Raster, header.bytes(), {out, padded});
}

// Needs the colour context from start_job and the band memory from start_page, and fails without
// them. Feed lines and blank blocks carry over between calls in the context, so the bands of a
// page must come in order.
DWORD render_band(COMMAND_CONTEXT *c, ULONG_PTR) {
  APPDEV *pdev = c->pPdev;
  JOB_SETTINGS &s = *c->pSettings;
  if (!pdev || !c->pBandMemory || !pdev->pvBits || !c->hMcc4) return 0;
  auto g = band_geometry(*pdev);
  // The band must still be the one the page's memory was sized for.
  if (!g || g->line_bytes != c->RasterGeometry[kGeoLineBytes] || g->line_buffer != c->dwLineBufferSize ||
      std::size_t{g->full_lines} * g->line_bytes != c->dwPlaneSize)
    return 0;
  const DWORD n = pdev->dwBandCount, k = pdev->dwBandIndex;
  if (k == 0 || k > n) return 0;
  const bool first = n == 1 || k == 1, last = n == 1 || k == n;
  const DWORD lines = band_lines(*pdev, *g, k);
  const DWORD planes = static_cast<DWORD>(s.color.nPlanes);
  const DWORD mode = form_mode(s);
  // Colour conversion fills plane_bytes of each line; the clearing keeps the rest of line_bytes
  // free of dots left by the previous band.
  std::memset(c->pPlanes[0], 0, c->dwAllPlanesSize);

  const long long r = s.dm.dmYResolution;
  if (first && s.PaperInfo.dwTopMargin > 15) {
    // The margin, in tenths of a millimetre, is rounded up to thousandths of an inch, turned into
    // lines and shortened by 60 thousandths: 50 at 1200 dpi gives 197, then 236 - 72 = 164 lines.
    const long long top = r * ((static_cast<long long>(s.PaperInfo.dwTopMargin) * 1000 + 253) / 254) / 1000 - r * 60 / 1000;
    if (top > 0) {
      const DWORD t = static_cast<DWORD>(top);
      if (!send_block_size(c, t * g->line_bytes) || !send_feed(c, t)) return 0;
    }
  }
  // The last band may have fewer lines than the others, so the block size is announced again for
  // it; a one-band page announces it once here. Pending skips go out before the size changes.
  if (first || last) {
    if (!send_pending_skip(c) || !send_block_size(c, lines * g->line_bytes)) return 0;
  }

  if (c->bRasterSkip && band_is_white(*pdev, *g, lines)) {
    if ((mode == 1 || mode == 2) && !last) {
      // Feeds are not gathered across bands while a form is recorded or merged.
      if (!send_pending_skip(c) || !send_feed(c, c->nFeedLines)) return 0;
      c->nFeedLines = 0;
    }
    if (mode == 2 && !form_merge_white_band(c, lines)) return 0;
    // This band's own lines stay pending even in modes 1 and 2, where the feed sent above covers
    // the earlier ones. Otherwise white bands add up: three of 128 lines before an inked band
    // become one feed of 384.
    c->nFeedLines += lines;
    // No line of a white band reaches the converter, so the line count is moved on here to stay
    // level with converted bands.
    c->Mcc4Param.nLine += static_cast<INT>(lines);
    if (!last) return 1;
    const DWORD feed = c->nFeedLines;
    c->nFeedLines = 0;
    return send_feed(c, feed) ? end_page(c) : 0;
  }

  // The gathered feed must precede this band's blocks, or they would print too high on the page.
  if (c->nFeedLines) {
    const DWORD feed = c->nFeedLines;
    c->nFeedLines = 0;
    if (!send_feed(c, feed)) return 0;
  }
  BandEncoder band(c, *g, lines);
  if (!band.convert()) return 0;
  // With a matching form in mode 2 the merge takes over the sending of the planes, so send_block
  // is not called from here.
  if (mode == 2 && c->bFormMatch) {
    if (!form_merge_band(c, *g, lines, last)) return 0;
  } else {
    const bool mask = knockout_plane(s) && c->bFormMatch;
    // The last-of-page mark goes to the final plane of the last band, and is withheld when the
    // knock-out plane still follows. It makes a blank final block flush the pending skips, since
    // no later block would.
    for (DWORD p = 0; p < planes; ++p)
      if (!send_block(c, plane_slot(c, p), c->RasterGeometry[kGeoStart + p], band.block(p),
                      last && p + 1 == planes && !mask))
        return 0;
    if (mask && !form_send_knockout(c, *g, lines, last)) return 0;
  }
  c->dwBandLineCounter += lines;
  return last ? end_page(c) : 1;
}

} // namespace gd
