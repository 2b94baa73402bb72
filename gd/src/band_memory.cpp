// The band geometry of the PDEV (raster lines, line width rounded up to 64
// pixels) and the band work memory of a page: one zero-filled allocation
// holding the line buffer, the plane blocks, the pack buffer, the column dot
// counters, the peak block maxima and, with the knock-out plane, the form
// plane's counters.
#include "print_path.h"

#include <cstdint>
#include <cstdlib>

namespace gd {

std::optional<BandGeometry> band_geometry(const APPDEV &pdev) {
  if (pdev.nBandWidth <= 0 || pdev.nBandHeight <= 0 || pdev.nBandStride <= 0) return std::nullopt;
  BandGeometry g;
  g.landscape = pdev.dwOrientation == 2;
  g.mono = pdev.Settings.bMonochrome == 1;
  const DWORD width = static_cast<DWORD>(pdev.nBandWidth), height = static_cast<DWORD>(pdev.nBandHeight);
  const DWORD stride = static_cast<DWORD>(pdev.nBandStride);
  if (stride < (g.mono ? (width + 7) / 8 : width * 4ull)) return std::nullopt;
  g.full_lines = g.landscape ? width : height;
  g.pixels = g.landscape ? height : width;
  g.line_width = (g.pixels + 63) / 64 * 64;
  g.line_bytes = g.line_width / 8;
  if (!g.landscape) g.line_buffer = stride;
  else g.line_buffer = g.mono ? (height + 7) / 8 : height * 4;
  return g;
}

DWORD band_lines(const APPDEV &pdev, const BandGeometry &g, DWORD k) {
  if (k != pdev.dwBandCount) return g.full_lines;
  const long long rest = static_cast<long long>(pdev.nPageExtent) -
                         static_cast<long long>(pdev.dwBandCount - 1) * g.full_lines;
  if (rest <= 0) return 0;
  return rest < g.full_lines ? static_cast<DWORD>(rest) : g.full_lines;
}

void free_band_memory(COMMAND_CONTEXT *c) {
  std::free(c->pBandMemory);
  c->pBandMemory = nullptr;
  c->pLineBuffer = c->pPackBuffer = nullptr;
  for (BYTE *&p : c->pPlanes) p = nullptr;
  c->pColumnDots = c->pPeakMaxima = c->pFormColumnDots = c->pFormPeakMaxima = nullptr;
  c->pFormMaskLine = nullptr;
  c->dwLineBufferSize = c->dwAllPlanesSize = c->dwPlaneSize = c->dwPackBufferSize = 0;
}

bool allocate_band_memory(COMMAND_CONTEXT *c) {
  free_band_memory(c);
  auto g = band_geometry(*c->pPdev);
  const INT planes = c->pSettings->color.nPlanes;
  if (!g || planes < 1 || planes > static_cast<INT>(GD_PLANE_SLOTS)) return false;
  const std::uint64_t h = std::uint64_t{g->full_lines} * g->line_bytes;
  // The colour library writes one line's planes (and, with raw ink output,
  // one byte per pixel and plane) into the pack buffer before they are
  // copied out: it is never smaller than that, even for bands of one line.
  std::uint64_t pack = 2 * h;
  const std::uint64_t line_out = std::uint64_t{GD_PLANE_SLOTS} * g->line_width;
  if (pack < line_out) pack = line_out;
  const bool knockout = knockout_plane(*c->pSettings);
  const std::uint64_t counters = std::uint64_t{GD_HEAD_WIDTH_DOTS} * GD_PLANE_SLOTS * 4;
  const std::uint64_t maxima = std::uint64_t{c->nPeakBlocks} * GD_PLANE_SLOTS * 4;
  const std::uint64_t form = knockout ? std::uint64_t{GD_HEAD_WIDTH_DOTS} * 4 + std::uint64_t{c->nPeakBlocks} * 4 : 0;
  // The knock-out mask is one more plane block.
  const std::uint64_t mask = knockout ? h : 0;
  auto align = [](std::uint64_t v) { return (v + 7) & ~std::uint64_t{7}; };
  const std::uint64_t line = align(g->line_buffer), planes_size = align(planes * h), pack_size = align(pack);
  const std::uint64_t total = line + planes_size + pack_size + counters + align(maxima) + form + 8 + mask;
  if (h > 0xFFFFFFFFu || pack > 0xFFFFFFFFu || total > (std::uint64_t{1} << 40)) return false;
  auto *base = static_cast<BYTE *>(std::calloc(1, static_cast<std::size_t>(total)));
  if (!base) return false;

  c->pBandMemory = base;
  BYTE *at = base;
  c->dwLineBufferSize = g->line_buffer;
  c->pLineBuffer = at, at += line;
  c->dwPlaneSize = static_cast<DWORD>(h);
  c->dwAllPlanesSize = static_cast<DWORD>(planes * h);
  for (INT i = 0; i < planes; ++i) c->pPlanes[i] = at + i * h;
  at += planes_size;
  c->dwPackBufferSize = static_cast<DWORD>(pack);
  c->pPackBuffer = at, at += pack_size;
  c->pColumnDots = reinterpret_cast<DWORD *>(at), at += counters;
  c->pPeakMaxima = reinterpret_cast<DWORD *>(at), at += align(maxima);
  if (knockout) {
    c->pFormColumnDots = reinterpret_cast<DWORD *>(at), at += GD_HEAD_WIDTH_DOTS * 4;
    c->pFormPeakMaxima = reinterpret_cast<DWORD *>(at), at += align(std::uint64_t{c->nPeakBlocks} * 4);
    c->pFormMaskLine = at;
  }
  c->RasterGeometry[kGeoCounted] = g->pixels;
  c->RasterGeometry[kGeoLineWidth] = g->line_width;
  c->RasterGeometry[kGeoLineBytes] = g->line_bytes;
  c->RasterGeometry[kGeoMonoLine] = 0;
  return true;
}

} // namespace gd
