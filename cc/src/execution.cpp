// MCC4Execution: one raster line through the stages in order (translation,
// decoding, logs, vivid, mono tone, sharpen, lookup table, conversion) and
// then halftoning, or the raw ink bytes when the device flags ask for them.
// The record is read again for every line and checked against the context.
#include "diagnostics.h"
#include "halftone.h"
#include "lifetime.h"
#include "stages.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mcc4 {
namespace {

bool valid_format(uint32_t f) {
  uint32_t low = f & 3u, high = f & ~3u;
  return (low == 1 || low == 2) && (high == 0 || high == MCC4_IN_INK || high == MCC4_IN_3BYTE);
}

bool white_input(const uint8_t *in, uint32_t w, uint32_t format) {
  if ((format & 3u) == MCC4_IN_PLANAR || (format & MCC4_IN_3BYTE)) {
    size_t n = static_cast<size_t>(w) * 3;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t v;
      std::memcpy(&v, in + i, 8);
      if (v != ~0ull) return false;
    }
    for (; i < n; ++i)
      if (in[i] != 255) return false;
    return true;
  }
  // 4-byte pixels: the fourth byte is not looked at. Thirty-two pixels at a time.
  uint32_t x = 0;
#ifdef __SSE2__
  const __m128i fourth = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 32 <= w; x += 32) {
    const __m128i *v = reinterpret_cast<const __m128i *>(in + 4 * x);
    __m128i a = _mm_and_si128(_mm_and_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                              _mm_and_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
    __m128i b = _mm_and_si128(_mm_and_si128(_mm_loadu_si128(v + 4), _mm_loadu_si128(v + 5)),
                              _mm_and_si128(_mm_loadu_si128(v + 6), _mm_loadu_si128(v + 7)));
    __m128i all = _mm_or_si128(_mm_and_si128(a, b), fourth);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1))) != 0xFFFF) return false;
  }
#endif
  for (; x + 2 <= w; x += 2) {
    uint64_t v;
    std::memcpy(&v, in + 4 * x, 8);
    if ((v | 0xFF000000FF000000ull) != ~0ull) return false;
  }
  for (; x < w; ++x)
    if ((in[4 * x] & in[4 * x + 1] & in[4 * x + 2]) != 255) return false;
  return true;
}

// A white line gives no ink and leaves no state behind unless a stage keeps
// state from it, writes diagnostics, or could turn white into a colour.
bool white_line_has_no_effect(const MCC4_CONTEXT &ctx, bool lut_stage) {
  const MCC4_PARAM &p = *ctx.param;
  const COLOR_BLOCK &c = p.color;
  if (ctx.icm || c.nFilter != 0 || (c.dwReplace & 1u)) return false;
  if (p.dwDevFlag & (MCC4_DEV_DUMP_RGB | MCC4_DEV_LOG_INPUT | MCC4_DEV_LOG_TABLE | MCC4_DEV_LOG_INK)) return false;
  if (lut_stage && (c.dwColorMode & 1u)) return false; // the quantiser keeps errors
  // Plain diffusion runs on empty planes too; with no error stored it
  // produces nothing and stores nothing, so only its line counter moves.
  return ctx.halftone != halftone_error_diffusion || ctx.halftone_error_clear;
}

} // namespace

bool execute(MCC4_CONTEXT &ctx, uint8_t *in, uint8_t *out) {
  MCC4_PARAM &p = *ctx.param;
  const COLOR_BLOCK &c = p.color;
  uint32_t w = p.dwWidth;
  uint32_t format = p.dwInFormat;
  // What the buffers were made for at init bounds what a line may ask.
  if (w > ctx.width || !valid_format(format) || ink_planes(p) != ctx.planes ||
      (c.nPlanes != 1 && c.nPlanes != 4))
    return false;
  uint32_t planes = ctx.planes;
  bool raw_ink = p.dwDevFlag == MCC4_DEV_NO_HALFTONE;

  if (format & MCC4_IN_INK) {
    ink_input(ctx, in, w, format);
  } else {
    bool lut_stage = planes != 1 && c.bNoLut == 0 && !(p.dwDevFlag & (MCC4_DEV_NO_LUT | MCC4_DEV_TEST_PATTERN)) &&
                     c.nMatching != 6 && !ctx.icm && ctx.lut;
    if (white_line_has_no_effect(ctx, lut_stage) && white_input(in, w, format)) {
      ctx.ink_mask = 0;
      if (raw_ink) std::memset(out, 0, static_cast<size_t>(planes) * w);
      else if (ctx.halftone == halftone_error_diffusion) {
        // What the diffusion would have done: zero planes written, line counted.
        std::memset(out, 0, static_cast<size_t>(planes) * plane_bytes(w));
        ctx.last_line = p.nLine;
      }
      return true;
    }
    if (ctx.icm && (format & 1u)) translate_input(ctx, in, w, format);
    decode_input(ctx, in, w, format);
    if (p.dwDevFlag & MCC4_DEV_LOG_INPUT) log_rgb_line(ctx, LogKind::Input, w);
    if (p.dwDevFlag & MCC4_DEV_DUMP_RGB) dump_rgb_line(ctx, w);
    if (planes != 1 && c.bVivid == 1) vivid_line(ctx, w);
    if (planes != 1 && c.bMonoTone == 1) mono_tone_line(ctx, w);
    if (c.nFilter != 0 && !sharpen_line(ctx, w)) return false;
    if (lut_stage) {
      if (!(c.dwColorMode & 1u)) lookup_interpolated(ctx, w);
      else if (!lookup_quantised(ctx, w)) return false;
    }
    if (p.dwDevFlag & MCC4_DEV_LOG_TABLE) log_rgb_line(ctx, LogKind::Table, w);
    ctx.ink_mask = 0;
    if (!ctx.convert(ctx)) return false;
  }
  if (p.dwDevFlag & MCC4_DEV_LOG_INK) log_ink_line(ctx, w);
  if (raw_ink) {
    std::memcpy(out, ctx.ink.data(), static_cast<size_t>(planes) * w);
  } else if (!ctx.halftone(ctx, ctx.ink.data(), out)) {
    return false;
  }
  // The work lines are written in full by every line before they are read,
  // so they are not cleared here.
  return true;
}

} // namespace mcc4
