// EngTextOut: the opaque background, the glyphs of the string (rendered by
// cairo from the font behind the FONTOBJ into a coverage mask) and the
// underline / strike-out bars, all in the foreground brush.
#include "raster.h"

#include <cairo.h>

using namespace qrgdi;

QR770_EXTERN_C BOOL EngTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra,
                               RECTL *prclOpaque, BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg,
                               MIX) {
  if (!drawable(pso) || !pstro) return FALSE;
  if (prclOpaque && pboOpaque &&
      !EngBitBlt(pso, nullptr, nullptr, pco, nullptr, prclOpaque, nullptr, nullptr, pboOpaque, pptlOrg, ROP4_PATCOPY))
    return FALSE;
  String *s = string_from_object(pstro);
  Font *f = font_from_object(pfo);
  if (pstro->cGlyphs == 0) return TRUE;
  if (!s || !f || !pboFore) return FALSE;
  RECTL area = intersect(ordered(pstro->rclBkGround), clip_area(pso, pco));
  if (!empty(area)) {
    Target t(pso, area);
    if (!t.ok()) return FALSE;
    int w = area.right - area.left, h = area.bottom - area.top;
    cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t *cr = cairo_create(mask);
    cairo_set_scaled_font(cr, f->scaled);
    cairo_translate(cr, -area.left, -area.top);
    cairo_show_glyphs(cr, s->glyphs.data(), int(s->glyphs.size()));
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    int sx = 0, sy = 0;
    ImageRef source(brush_source(pso, pboFore, pptlOrg, t, &sx, &sy));
    if (source.p)
      composite_mask(t, source.p, sx, sy, cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask));
    cairo_surface_destroy(mask);
    if (!source.p) return FALSE;
  }
  // Extra rectangles (underline, strike-out) end with an all-zero one.
  for (RECTL *r = prclExtra; r && (r->left | r->top | r->right | r->bottom); ++r)
    if (!EngBitBlt(pso, nullptr, nullptr, pco, nullptr, r, nullptr, nullptr, pboFore, pptlOrg, ROP4_PATCOPY))
      return FALSE;
  return TRUE;
}
