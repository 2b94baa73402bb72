// Lines and paths: cosmetic (one-pixel) lines by Bresenham's walk, as GDI
// draws them (the last pixel left out), and filled or wide-stroked paths
// rasterised by cairo into a coverage mask (no antialiasing, pixel centres
// decide) and composited with the brush.
#include "raster.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qrgdi {
namespace {

// Plots the pixels of a line into a 32-bit view, inside the target's area.
// Each pixel follows from its step number alone (the major axis advances one
// pixel a step, the minor one by the rounded slope), so a line split over
// bands or clipped anywhere draws the same pixels, and only the steps inside
// the area are walked.
void plot_line(Target &t, uint32_t pixel, long x1, long y1, long x2, long y2, bool last) {
  const RECTL &a = t.area();
  auto *base = reinterpret_cast<uint8_t *>(pixman_image_get_data(t.image()));
  int stride = pixman_image_get_stride(t.image());
  auto put = [&](long x, long y) {
    if (x >= a.left && x < a.right && y >= a.top && y < a.bottom)
      reinterpret_cast<uint32_t *>(base + ptrdiff_t(y - t.dy()) * stride)[x - t.dx()] = pixel;
  };
  long adx = std::labs(x2 - x1), ady = std::labs(y2 - y1);
  long sx = x1 <= x2 ? 1 : -1, sy = y1 <= y2 ? 1 : -1;
  bool x_major = adx >= ady;
  long major = x_major ? adx : ady, minor = x_major ? ady : adx;
  long steps = last ? major + 1 : major;
  if (major == 0) {
    if (last) put(x1, y1);
    return;
  }
  // Steps whose major coordinate lies inside the area.
  long lo_c = x_major ? a.left : a.top, hi_c = (x_major ? a.right : a.bottom) - 1;
  long start = x_major ? x1 : y1, dir = x_major ? sx : sy;
  long i0 = dir > 0 ? lo_c - start : start - hi_c;
  long i1 = dir > 0 ? hi_c - start : start - lo_c;
  i0 = std::max(i0, 0L);
  i1 = std::min(i1, steps - 1);
  for (long i = i0; i <= i1; ++i) {
    long m = long((__int128(2) * minor * i + major) / (__int128(2) * major));
    if (x_major)
      put(x1 + sx * i, y1 + sy * m);
    else
      put(x1 + sx * m, y1 + sy * i);
  }
}

RECTL line_bounds(long x1, long y1, long x2, long y2) {
  return RECTL{LONG(std::min(x1, x2)), LONG(std::min(y1, y2)), LONG(std::max(x1, x2) + 1), LONG(std::max(y1, y2) + 1)};
}

RECTL path_bounds(const Path &p, double grow) {
  double l = 1e18, t = 1e18, r = -1e18, b = -1e18;
  for (const auto &f : p.figures)
    for (const auto &pt : f.points) {
      l = std::min(l, pt.first);
      t = std::min(t, pt.second);
      r = std::max(r, pt.first);
      b = std::max(b, pt.second);
    }
  if (l > r) return RECTL{0, 0, 0, 0};
  auto clampl = [](double v) { return LONG(std::max(-2e9, std::min(2e9, v))); };
  return RECTL{clampl(std::floor(l - grow)), clampl(std::floor(t - grow)), clampl(std::ceil(r + grow) + 1),
               clampl(std::ceil(b + grow) + 1)};
}

bool solid_pixel(const SURFOBJ *so, BRUSHOBJ *bo, uint32_t *pixel) {
  if (!bo || bo->iSolidColor == 0xFFFFFFFFu) return false;
  *pixel = 0xFF000000u | device_to_rgb(so, bo->iSolidColor);
  return true;
}

// MIX: only the foreground operation matters here; R2_NOP draws nothing,
// R2_BLACK and R2_WHITE draw that colour, the rest draw the brush.
enum class MixKind { Nothing, Brush, Black, White };
MixKind mix_kind(MIX mix) {
  switch (mix & 0xFF) {
  case R2_NOP: return MixKind::Nothing;
  case R2_BLACK: return MixKind::Black;
  case R2_WHITE: return MixKind::White;
  default: return MixKind::Brush;
  }
}

bool stroke_cosmetic(SURFOBJ *so, const Path &p, CLIPOBJ *pco, BRUSHOBJ *pbo, MIX mix) {
  MixKind kind = mix_kind(mix);
  if (kind == MixKind::Nothing) return true;
  uint32_t pixel = kind == MixKind::Black ? 0xFF000000u : 0xFFFFFFFFu;
  if (kind == MixKind::Brush && !solid_pixel(so, pbo, &pixel)) return false;
  RECTL area = intersect(path_bounds(p, 1), clip_area(so, pco));
  if (empty(area)) return true;
  Target t(so, area);
  if (!t.ok()) return false;
  for (const auto &f : p.figures) {
    size_t n = f.points.size();
    if (n == 0) continue;
    auto at = [&](size_t i) {
      return std::pair<long, long>{std::lround(f.points[i].first), std::lround(f.points[i].second)};
    };
    if (n == 1) {
      auto [x, y] = at(0);
      plot_line(t, pixel, x, y, x, y, true);
      continue;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
      auto [x1, y1] = at(i);
      auto [x2, y2] = at(i + 1);
      plot_line(t, pixel, x1, y1, x2, y2, false);
    }
    if (f.closed) {
      auto [x1, y1] = at(n - 1);
      auto [x2, y2] = at(0);
      plot_line(t, pixel, x1, y1, x2, y2, false);
    } else {
      // GDI leaves the last pixel of an open figure out.
    }
  }
  return true;
}

// Fills or strokes the path into an A8 mask over the area and composites the
// brush through it.
bool rasterise(SURFOBJ *so, const Path &p, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *brush_origin, MIX mix,
               bool stroke, const LINEATTRS *la, FLONG fill_options) {
  MixKind kind = mix_kind(mix);
  if (kind == MixKind::Nothing) return true;
  double width = la && (la->fl & LA_GEOMETRIC) ? double(la->elWidth.e) : 1.0;
  RECTL bounds = path_bounds(p, stroke ? width / 2 + 2 : 0);
  RECTL clip = clip_area(so, pco);
  RECTL area = intersect(bounds, clip);
  if (empty(area)) return true;
  Target t(so, area);
  if (!t.ok()) return false;
  // The mask reaches past the clip by a pen width: cairo leaves out parts of
  // a stroke it finds outside its surface, and what it leaves out must not
  // depend on where a band happens to end.
  LONG margin = stroke ? LONG(std::ceil(width)) * 2 + 8 : 1;
  RECTL mask_area = intersect(bounds, RECTL{clip.left - margin, clip.top - margin, clip.right + margin, clip.bottom + margin});
  int w = mask_area.right - mask_area.left, h = mask_area.bottom - mask_area.top;
  cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t *cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Strokes are centred on pixel centres; fills take pixels whose centres are inside.
  double shift = stroke ? 0.5 : 0.0;
  cairo_translate(cr, shift - mask_area.left, shift - mask_area.top);
  for (const auto &f : p.figures) {
    if (f.points.empty()) continue;
    cairo_move_to(cr, f.points[0].first, f.points[0].second);
    for (size_t i = 1; i < f.points.size(); ++i) cairo_line_to(cr, f.points[i].first, f.points[i].second);
    if (f.closed) cairo_close_path(cr);
  }
  if (stroke) {
    cairo_set_line_width(cr, width > 0 ? width : 1.0);
    ULONG join = la ? la->iJoin : JOIN_ROUND, cap = la ? la->iEndCap : ENDCAP_ROUND;
    cairo_set_line_join(cr, join == JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                            : join == JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                 : CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, cap == ENDCAP_BUTT ? CAIRO_LINE_CAP_BUTT
                           : cap == ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                  : CAIRO_LINE_CAP_ROUND);
    if (la && la->eMiterLimit > 1) cairo_set_miter_limit(cr, la->eMiterLimit);
    cairo_stroke(cr);
  } else {
    cairo_set_fill_rule(cr, (fill_options & FP_WINDINGMODE) ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  int sx = 0, sy = 0;
  ImageRef source(kind == MixKind::Brush ? brush_source(so, pbo, brush_origin, t, &sx, &sy)
                                         : solid_source(kind == MixKind::White ? 0xFFFFFFu : 0));
  bool ok = source.p != nullptr;
  if (ok)
    composite_mask(t, source.p, sx, sy, cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask),
                   w, h, area.left - mask_area.left, area.top - mask_area.top);
  cairo_surface_destroy(mask);
  return ok;
}

bool cosmetic(const LINEATTRS *la) { return !la || !(la->fl & LA_GEOMETRIC) || la->elWidth.e <= 1.0f; }

} // namespace
} // namespace qrgdi

using namespace qrgdi;

QR770_EXTERN_C BOOL EngLineTo(SURFOBJ *pso, CLIPOBJ *pco, BRUSHOBJ *pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                              RECTL *, MIX mix) {
  if (!drawable(pso)) return FALSE;
  MixKind kind = mix_kind(mix);
  if (kind == MixKind::Nothing) return TRUE;
  uint32_t pixel = kind == MixKind::Black ? 0xFF000000u : 0xFFFFFFFFu;
  if (kind == MixKind::Brush && !solid_pixel(pso, pbo, &pixel)) return FALSE;
  RECTL area = intersect(line_bounds(x1, y1, x2, y2), clip_area(pso, pco));
  if (empty(area)) return TRUE;
  Target t(pso, area);
  if (!t.ok()) return FALSE;
  plot_line(t, pixel, x1, y1, x2, y2, false);
  return TRUE;
}

QR770_EXTERN_C BOOL EngStrokePath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *, BRUSHOBJ *pbo,
                                  POINTL *pptlBrushOrg, LINEATTRS *plineattrs, MIX mix) {
  Path *p = path_from_object(ppo);
  if (!drawable(pso) || !p) return FALSE;
  if (cosmetic(plineattrs)) return stroke_cosmetic(pso, *p, pco, pbo, mix) ? TRUE : FALSE;
  return rasterise(pso, *p, pco, pbo, pptlBrushOrg, mix, true, plineattrs, 0) ? TRUE : FALSE;
}

QR770_EXTERN_C BOOL EngFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, BRUSHOBJ *pbo, POINTL *pptlBrushOrg,
                                MIX mix, FLONG flOptions) {
  Path *p = path_from_object(ppo);
  if (!drawable(pso) || !p) return FALSE;
  return rasterise(pso, *p, pco, pbo, pptlBrushOrg, mix, false, nullptr, flOptions) ? TRUE : FALSE;
}

QR770_EXTERN_C BOOL EngStrokeAndFillPath(SURFOBJ *pso, PATHOBJ *ppo, CLIPOBJ *pco, XFORMOBJ *pxo,
                                         BRUSHOBJ *pboStroke, LINEATTRS *plineattrs, BRUSHOBJ *pboFill,
                                         POINTL *pptlBrushOrg, MIX mixFill, FLONG flOptions) {
  Path *p = path_from_object(ppo);
  if (!drawable(pso) || !p) return FALSE;
  if (pboFill && !rasterise(pso, *p, pco, pboFill, pptlBrushOrg, mixFill, false, nullptr, flOptions)) return FALSE;
  if (!pboStroke) return TRUE;
  return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, R2_COPYPEN);
}
