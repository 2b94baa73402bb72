// The four-ink conversion routines, plain and replacement-aware: white gives
// no ink, a run of one colour takes one result, other colours come from the
// cache of earlier results or the separation.
#include "convert_cache.h"
#include "replacement.h"
#include "separation.h"
#include "stages.h"

#include <cstring>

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
  uint32_t used = 0;
  uint32_t x = 0;
  while (x < w) {
    uint32_t rgb = r[x] | g[x] << 8 | b[x] << 16;
    // The run of this colour: one result for all of it.
    uint32_t end = x + 1;
    while (end < w && r[end] == r[x] && g[end] == g[x] && b[end] == b[x]) ++end;
    uint8_t R = r[x], G = g[x], B = b[x];
    if (!entries.empty()) replace_colour(entries, R, G, B);
    uint32_t inks = 0; // white: no ink
    if ((R & G & B) != 255) {
      if (cache) {
        ConversionCache::Entry &e = cache->entries[ConversionCache::slot(rgb)];
        if (e.key != rgb) {
          e.key = rgb;
          e.value = separate(ctx, s, R, G, B);
        }
        inks = e.value;
      } else {
        inks = separate(ctx, s, R, G, B);
      }
    }
    uint32_t n = end - x;
    if (n == 1) {
      oc[x] = static_cast<uint8_t>(inks);
      om[x] = static_cast<uint8_t>(inks >> 8);
      oy[x] = static_cast<uint8_t>(inks >> 16);
      ok[x] = static_cast<uint8_t>(inks >> 24);
    } else {
      std::memset(oc + x, static_cast<uint8_t>(inks), n);
      std::memset(om + x, static_cast<uint8_t>(inks >> 8), n);
      std::memset(oy + x, static_cast<uint8_t>(inks >> 16), n);
      std::memset(ok + x, static_cast<uint8_t>(inks >> 24), n);
    }
    used |= inks;
    x = end;
  }
  ctx.ink_mask = static_cast<uint8_t>((used & 0xFFu ? 1 : 0) | (used & 0xFF00u ? 2 : 0) |
                                      (used & 0xFF0000u ? 4 : 0) | (used & 0xFF000000u ? 8 : 0));
  return true;
}

} // namespace

bool convert_plain(MCC4_CONTEXT &ctx) { return convert_four(ctx, false); }
bool convert_replacing(MCC4_CONTEXT &ctx) { return convert_four(ctx, true); }

} // namespace mcc4
