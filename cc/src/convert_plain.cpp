// The four-ink conversion routines, plain and replacement-aware: white gives
// no ink, runs of one colour reuse the last result, other colours come from
// the cache of earlier results or the separation.
#include "convert_cache.h"
#include "replacement.h"
#include "separation.h"
#include "stages.h"

namespace mcc4 {
namespace {

bool convert_four(MCC4_CONTEXT &ctx, bool replacing) {
  const MCC4_PARAM &p = *ctx.param;
  uint32_t w = p.dwWidth;
  std::span<const RECEIPTCOL_ENTRY> entries;
  if (replacing && (p.color.dwReplace & 1u) && (p.color.nMatching == 2 || p.color.nMatching == 6))
    entries = replacement_entries(p);
  SeparationSettings s = separation_settings(ctx);
  // Large replacement tables are read per pixel anyway; the cache is only kept
  // while comparing the settings costs little.
  ConversionCache *cache = entries.size() <= 256 ? ctx.cache.get() : nullptr;
  if (cache) cache->begin(p, entries);

  const uint8_t *r = ctx.rgb.data(), *g = r + w, *b = g + w;
  uint8_t *oc = ctx.ink.data(), *om = oc + w, *oy = om + w, *ok = oy + w;
  uint32_t last_in = 0xFFFFFF, last_out = 0; // white -> no ink
  uint32_t used = 0;
  for (uint32_t x = 0; x < w; ++x) {
    uint32_t rgb = r[x] | g[x] << 8 | b[x] << 16;
    if (rgb != last_in) {
      last_in = rgb;
      uint8_t R = r[x], G = g[x], B = b[x];
      if (!entries.empty()) replace_colour(entries, R, G, B);
      if ((R & G & B) == 255) {
        last_out = 0;
      } else if (cache) {
        uint32_t at = ConversionCache::slot(rgb);
        if (cache->key[at] == rgb) {
          last_out = cache->value[at];
        } else {
          last_out = separate(ctx, s, R, G, B);
          cache->key[at] = rgb;
          cache->value[at] = last_out;
        }
      } else {
        last_out = separate(ctx, s, R, G, B);
      }
    }
    oc[x] = static_cast<uint8_t>(last_out);
    om[x] = static_cast<uint8_t>(last_out >> 8);
    oy[x] = static_cast<uint8_t>(last_out >> 16);
    ok[x] = static_cast<uint8_t>(last_out >> 24);
    used |= last_out;
  }
  ctx.ink_mask = static_cast<uint8_t>((used & 0xFFu ? 1 : 0) | (used & 0xFF00u ? 2 : 0) |
                                      (used & 0xFF0000u ? 4 : 0) | (used & 0xFF000000u ? 8 : 0));
  return true;
}

} // namespace

bool convert_plain(MCC4_CONTEXT &ctx) { return convert_four(ctx, false); }
bool convert_replacing(MCC4_CONTEXT &ctx) { return convert_four(ctx, true); }

} // namespace mcc4
