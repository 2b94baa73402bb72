// MCC4Init: builds a context from the parameter record in a fixed order of
// steps (routines, resources, buffers, duties, tone offsets, density and
// brightness tables, colour transform); the first step that fails gives null.
#include "convert_cache.h"
#include "diffusion_kernel.h"
#include "halftone.h"
#include "halftone_wide.h"
#include "icm.h"
#include "lifetime.h"
#include "resources.h"
#include "separation.h"
#include "stages.h"

#include <algorithm>
#include <cmath>

namespace mcc4 {
namespace {

bool valid_format(uint32_t f) {
  switch (f) {
  case 1: case 2: case 0x40000001u: case 0x40000002u: case 0x80000001u: case 0x80000002u:
    return true;
  default:
    return false;
  }
}

// Media 1, 2, 4 -> 0, 1, 2; anything else -1.
int media_slot(int media) { return media == 1 ? 0 : media == 2 ? 1 : media == 4 ? 2 : -1; }

// Drops the span's length: find_resource has already refused a table of the wrong size, so callers
// may index the fixed layout from the bare pointer. The bytes are never freed.
const uint8_t *load(std::string_view type, int id) {
  std::span<const uint8_t> r = find_resource(type, id);
  return r.empty() ? nullptr : r.data();
}

bool choose_routines(MCC4_CONTEXT &ctx) {
  const MCC4_PARAM &p = *ctx.param;
  const COLOR_BLOCK &c = p.color;
  if (c.nPlanes == 1) ctx.convert = convert_mono;
  else if (c.nPlanes == 4)
    ctx.convert = p.dwDevFlag == MCC4_DEV_TEST_PATTERN ? convert_test_pattern
                  : c.dwReplace != 0                    ? convert_replacing
                                                        : convert_plain;
  else return false;
  switch (c.nHalftone) {
  case 1: ctx.halftone = halftone_dither; break;
  case 2: ctx.halftone = halftone_error_diffusion; break;
  case 3: ctx.halftone = c.nPlanes == 1 ? halftone_error_diffusion : halftone_paired; break;
  default: return false;
  }
  return valid_format(p.dwInFormat);
}

bool load_tables(MCC4_CONTEXT &ctx) {
  const MCC4_PARAM &p = *ctx.param;
  const COLOR_BLOCK &c = p.color;
  // Gamma.
  if (c.nGamma < 1 || c.nGamma > 3) return false;
  if (!(ctx.gamma = load("GAMMA", 133 + c.nGamma - 1))) return false;
  // Lookup table.
  int media = c.nMedia & 0xFF;
  // Matching 2 and 6 do without the RGB table and also select another set of tone curves below;
  // bNoLut alone skips the table but keeps the usual curves.
  bool matching_none = c.nMatching == 2 || c.nMatching == 6;
  if (c.bNoLut == 0 && !matching_none) {
    if (c.nMatching != 0) return false;
    int id = 0;
    if (c.nMatchingSub == 1) id = media == 1 ? 101 : media == 2 ? 103 : media == 4 ? 105 : 0;
    else if (c.nMatchingSub == 2)
      id = media == 1 ? 102 : media == 2 ? 104 : media == 4 ? 106 : media == 5 ? 108 : media == 7 ? 110
           : media == 8 ? 112 : 0;
    if (!id || !(ctx.lut = load("LUT", id))) return false;
  }
  // Media other than 1, 2 and 4 have no slot. Media 5 can therefore pass the lookup step and still
  // fail here, unless MCC4_DEV_UCABG_123 and MCC4_DEV_TRC_IDENTITY are both set.
  int slot = media_slot(media);
  // Undercolour removal and black generation.
  int ucabg;
  if (p.dwDevFlag & MCC4_DEV_UCABG_123) ucabg = 123;
  else if (slot < 0) return false;
  else ucabg = (c.nHalftone == 1 ? 149 : 115) + slot;
  const uint8_t *u = load("UCABG", ucabg);
  if (!u) return false;
  // Four runs of 256 bytes indexed by black level: separate adds the first three to C, M and Y and
  // takes the remaining black from the fourth.
  for (int i = 0; i < 4; ++i) ctx.ucabg[i] = u + 256 * i;
  // Starts at 1 to avoid dividing by zero; separate counts on entry 0 being 0.
  for (int k = 1; k < 256; ++k) ctx.black_ratio[k] = static_cast<double>(ctx.ucabg[3][k]) / k;
  // Tone curves.
  int trc;
  if (p.dwDevFlag & MCC4_DEV_TRC_IDENTITY) trc = 132;
  else if (slot < 0) return false;
  else if (!matching_none) trc = (c.nHalftone == 1 ? 152 : 124) + slot;
  else trc = (c.nHalftone == 1 ? 155 : 146) + slot;
  const uint8_t *t = load("TRC", trc);
  if (!t) return false;
  for (int i = 0; i < 4; ++i) ctx.trc[i] = t + 256 * i;
  // Dither matrices.
  if (c.nHalftone == 1) {
    const uint8_t *d = load("DITHER", 136);
    if (!d) return false;
    for (int i = 0; i < 4; ++i) ctx.dither[i] = d + 256 * i;
  }
  return true;
}

// Must run after choose_routines, since the halftone routine decides whether the wide buffers are
// filled or stay empty.
void allocate_lines(MCC4_CONTEXT &ctx) {
  const MCC4_PARAM &p = *ctx.param;
  uint32_t w = p.dwWidth ? p.dwWidth : kDefaultWidth;
  ctx.width = w;
  ctx.planes = ink_planes(p);
  // Four bytes per pixel whatever the format: the line then holds one
  // interleaved input line too, and a format changed later cannot overrun it.
  ctx.rgb.assign(4u * w, 0);
  ctx.ink.assign(static_cast<size_t>(ctx.planes) * w, 0);
  if (p.color.nFilter != 0)
    for (auto &line : ctx.filter) line.assign(3u * w, 255);
  build_weight_table(ctx.weight);
  // The w + 4 term matters only for lines under 4 pixels: width 3 gives 7 rather than 6.
  ctx.error_stride = std::max(2 * w, w + 4);
  ctx.halftone_error.assign(static_cast<size_t>(ctx.planes) * ctx.error_stride, 0);
  if (ctx.halftone == halftone_paired && ctx.planes == 4 && avx2_available()) {
    ctx.wide.base.assign(4u * w, 0);
    ctx.wide.inks.assign(4u * w, 0);
    ctx.wide.errors.assign(4u * w, 0);
    ctx.wide.plane.assign(4u * (w + 4u), 0);
    ctx.wide.dots.assign(w, 0);
  }
  // The quantiser works on the three RGB planes whatever the ink planes.
  ctx.quantiser_error.assign(static_cast<size_t>(std::max(ctx.planes, 3u)) * ctx.error_stride, 0);
}

// Density is a percentage on each ink: +20 turns 100 into 120, and +50 turns 200 into 300, held at
// 255. The sum is widened to 64 bits so that an extreme setting cannot overflow.
void build_adjustment_tables(MCC4_CONTEXT &ctx) {
  const COLOR_BLOCK &c = ctx.param->color;
  const int32_t density[4] = {c.nDensityC, c.nDensityM, c.nDensityY, c.nDensityK};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i) {
      // Adjustments beyond -100 would give negative ink: held at none.
      int64_t v = (100 + static_cast<int64_t>(density[k])) * i / 100;
      ctx.density[k][i] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
    }
  if (c.nBrightness != 0) {
    ctx.has_brightness = true;
    // A positive setting gives an exponent below 1 and so more ink in the middle tones: at 50 the
    // exponent is 0.5 and level 64 becomes 127, while 0 and 255 stay put.
    double e = (100.0 - c.nBrightness) / 100.0;
    for (int i = 0; i < 256; ++i) {
      double v = std::pow(i / 255.0, e) * 255;
      // Exponents at or below zero would give 255 or infinity: held in range.
      ctx.brightness[i] = static_cast<uint8_t>(v >= 0 && v <= 255 ? static_cast<int>(v) : v > 255 ? 255 : 0);
    }
  }
}

} // namespace

// The record is kept by pointer, not copied, so it must outlive the context. Until the final
// release the unique_ptr owns the context, and each early return frees what was built so far.
MCC4_CONTEXT *init(MCC4_PARAM *param) {
  if (!param || param->color.nPlanes == 6) return nullptr;
  if (param->dwWidth > kMaxWidth) return nullptr;
  std::unique_ptr<MCC4_CONTEXT> ctx(new MCC4_CONTEXT());
  ctx->param = param;
  if (!choose_routines(*ctx)) return nullptr;
  if (!load_tables(*ctx)) return nullptr;
  allocate_lines(*ctx);
  set_duty(*param);
  tone_offsets(param->color.nTone, ctx->tone);
  build_adjustment_tables(*ctx);
  const COLOR_BLOCK &c = param->color;
  // Only formats with bit 0 set go through the transform. Matching 6 uses it just for sub-mode 3,
  // the user's own profile file; matching 2 also accepts the system profiles.
  if ((param->dwInFormat & 1u) && (c.nMatching == 2 || (c.nMatching == 6 && c.nMatchingSub == 3)))
    if (!setup_icm(*ctx)) return nullptr;
  ctx->cache = std::make_unique<ConversionCache>();
  if (ctx->planes == 4 && ctx->ucabg[0] && ctx->trc[0] && avx2_available()) {
    ctx->misses = std::make_unique<ConversionMisses>(ctx->width);
    ctx->wide_tables = std::make_unique<WideTables>();
    // Packs the four table bytes of one level into a word, C lowest and K highest, the same order
    // as the result of separate.
    for (int i = 0; i < 256; ++i)
      ctx->wide_tables->ucabg4[i] = static_cast<uint32_t>(ctx->ucabg[0][i] | ctx->ucabg[1][i] << 8 |
                                                          ctx->ucabg[2][i] << 16 | ctx->ucabg[3][i] << 24);
  }
  return ctx.release();
}

} // namespace mcc4
