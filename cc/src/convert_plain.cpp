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

// Writes the inks of a run of n pixels from x.
[[gnu::always_inline]] inline void put_run(uint8_t *oc, uint32_t w, uint32_t x, uint32_t n, uint32_t inks) {
  uint8_t *om = oc + w, *oy = om + w, *ok = oy + w;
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
}

// Calls run(x, n, key, R, G, B) for each run of one colour on the line: where
// it starts, how long it is, its colour as read (R | G << 8 | B << 16) and
// after any replacement.
template <class Run>
[[gnu::always_inline]] inline void each_run(const uint8_t *r, const uint8_t *g, const uint8_t *b, uint32_t w,
                                            std::span<const RECEIPTCOL_ENTRY> entries, Run run) {
  for (uint32_t x = 0; x < w;) {
    uint32_t end = x + 1;
    while (end < w && r[end] == r[x] && g[end] == g[x] && b[end] == b[x]) ++end;
    uint8_t R = r[x], G = g[x], B = b[x];
    if (!entries.empty()) replace_colour(entries, R, G, B);
    run(x, end - x, static_cast<uint32_t>(r[x] | g[x] << 8 | b[x] << 16), R, G, B);
    x = end;
  }
}

inline uint8_t used_mask(uint32_t used) {
  return static_cast<uint8_t>((used & 0xFFu ? 1 : 0) | (used & 0xFF00u ? 2 : 0) | (used & 0xFF0000u ? 4 : 0) |
                              (used & 0xFF000000u ? 8 : 0));
}

// The line in three passes, for the eight-pixel separation: runs that are
// white or whose colour the cache holds are written at once and the others
// listed; the listed colours are separated eight at a time; their runs are
// written and the cache updated in line order, so that it ends as if each
// run had been done in turn.
bool convert_batched(MCC4_CONTEXT &ctx, const SeparationSettings &s, std::span<const RECEIPTCOL_ENTRY> entries,
                     ConversionCache *cache) {
  const MCC4_PARAM &p = *ctx.param;
  uint32_t w = p.dwWidth;
  ConversionMisses &miss = *ctx.misses;
  const uint8_t *r = ctx.rgb.data(), *g = r + w, *b = g + w;
  uint8_t *oc = ctx.ink.data();
  // On pictures nearly every colour is new and probing the cache costs more
  // than it saves: after a line with few hits it is left alone for a while
  // (its entries stay valid; only the speed depends on it).
  if (cache && cache->rest > 0) {
    --cache->rest;
    cache = nullptr;
  }
  if (!cache && entries.empty()) {
    // A picture: every pixel straight through the eight-pixel separation.
    uint32_t used = separate_planes_wide(ctx, s, r, g, b, w, oc, w);
    for (uint32_t x = w & ~7u; x < w; ++x) {
      uint32_t inks = (r[x] & g[x] & b[x]) == 255 ? 0 : separate(ctx, s, r[x], g[x], b[x]);
      put_run(oc, w, x, 1, inks);
      used |= inks;
    }
    ctx.ink_mask = used_mask(used);
    return true;
  }
  uint32_t used = 0, misses = 0, hits = 0;
  each_run(r, g, b, w, entries, [&](uint32_t x, uint32_t n, uint32_t rgb, uint8_t R, uint8_t G, uint8_t B) {
    const ConversionCache::Entry *e = cache ? &cache->entries[ConversionCache::slot(rgb)] : nullptr;
    if ((R & G & B) == 255) {
      put_run(oc, w, x, n, 0); // white: no ink
    } else if (e && e->key == rgb) {
      put_run(oc, w, x, n, e->value);
      used |= e->value;
      ++hits;
    } else {
      miss.x[misses] = x;
      miss.n[misses] = n;
      miss.key[misses] = rgb;
      miss.rgb[misses++] = static_cast<uint32_t>(R | G << 8 | B << 16);
    }
  });
  separate_wide(ctx, s, miss.rgb.data(), miss.inks.data(), misses);
  for (uint32_t i = misses & ~7u; i < misses; ++i) {
    uint32_t v = miss.rgb[i];
    miss.inks[i] = separate(ctx, s, v & 255, v >> 8 & 255, v >> 16 & 255);
  }
  for (uint32_t i = 0; i < misses; ++i) {
    uint32_t inks = miss.inks[i];
    put_run(oc, w, miss.x[i], miss.n[i], inks);
    used |= inks;
    if (cache) cache->entries[ConversionCache::slot(miss.key[i])] = {miss.key[i], inks};
  }
  if (cache && hits * 8 < misses) cache->rest = ConversionCache::kRestLines;
  ctx.ink_mask = used_mask(used);
  return true;
}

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
  uint8_t *oc = ctx.ink.data();
  if (separation_wide_usable(ctx, s) && ctx.misses) return convert_batched(ctx, s, entries, cache);
  uint32_t used = 0;
  // One result for each run of a colour.
  each_run(r, g, b, w, entries, [&](uint32_t x, uint32_t n, uint32_t rgb, uint8_t R, uint8_t G, uint8_t B) {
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
    put_run(oc, w, x, n, inks);
    used |= inks;
  });
  ctx.ink_mask = used_mask(used);
  return true;
}

} // namespace

bool convert_plain(MCC4_CONTEXT &ctx) { return convert_four(ctx, false); }
bool convert_replacing(MCC4_CONTEXT &ctx) { return convert_four(ctx, true); }

} // namespace mcc4
