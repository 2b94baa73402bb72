// Plays a recorded page into the graphics driver as the engine's banding
// does: DrvStartPage, then either DrvStartBanding and, for every band the
// driver asks for, each recorded call that touches the band (translated to
// the band's origin and clipped to it) followed by DrvNextBand until the
// driver answers the origin (-1, -1); or, for a surface not marked for
// banding, the whole page and DrvSendPage. Calls go to the driver's Drv...
// function where the surface hooks it, else to the engine's own.
#include "device_context.h"
#include "pdf_document.h"
#include "raster.h"

#include <atomic>
#include <cmath>
#include <map>

namespace qrgdi {
namespace {

// Replays a page's records onto the device surface, once for a whole page or once per band.
// play_page drives the driver's page and band calls, and one Band object is reused throughout
// while the driver rewrites its origin. Band::render visits the records in order and picks a play
// overload for each, which shifts page coordinates by the origin, builds the engine objects and
// calls the driver or the engine. PageState outlives the single bands, so that opened PDF files
// and rendered strips carry over from one band to the next.
constexpr MIX kCopyPen = R2_COPYPEN | (R2_COPYPEN << 8);
std::atomic<int64_t> g_strip_bytes{32 << 20};

// Owns one cairo surface and the page rectangle it covers. Copying is deleted because two owners
// would destroy the same surface twice.
struct PdfStrip {
  RECTL rect{0, 0, 0, 0};
  cairo_surface_t *surface = nullptr;
  PdfStrip() = default;
  PdfStrip(const PdfStrip &) = delete;
  PdfStrip &operator=(const PdfStrip &) = delete;
  void release() {
    if (surface) cairo_surface_destroy(surface);
    surface = nullptr;
  }
  ~PdfStrip() { release(); }
};

// What lives for the playback of one page.
struct PageState {
  std::map<std::string, std::unique_ptr<PdfDocument>> pdfs;
  // Keyed by the record's address, so the records in dc.page must stay where they are while this
  // state lives.
  std::map<const PdfRecord *, PdfStrip> strips;
  // False until the first band is done; strip_rect then has no step to measure and uses its
  // default direction.
  bool has_previous = false;
  POINTL previous{0, 0};
};

struct Band {
  DeviceContext &dc;
  Device &dev;
  SURFOBJ *so;
  FLONG hooks;
  // Page coordinates of the surface's top left pixel. DrvStartBanding and DrvNextBand write
  // straight into this field, and every offset below is derived from it.
  POINTL origin;
  CLIPOBJ clip{};
  PageState &page;

  bool hooked(FLONG hook) const { return (hooks & hook) != 0; }
  // Gives null when the surface does not hook the call, which sends the caller to the engine's
  // function. The hook bit is tested first because a driver may export a function without hooking
  // it for this surface.
  template <class F>
  F drv(ULONG index, FLONG hook) const {
    return hooked(hook) ? dev.driver_function<F>(index) : nullptr;
  }
  // Added to a page coordinate to get a surface coordinate: with origin.x at 1000, page x 1200
  // becomes 200.
  LONG dx() const { return -origin.x; }
  LONG dy() const { return -origin.y; }
  // The page's own origin seen from the band. Anchoring patterns and dithers there instead of at
  // the band's corner lets them continue across band edges without a seam.
  POINTL brush_origin() const { return POINTL{-origin.x, -origin.y}; }

  // The caller owns the result and must hold it until the drawing call returns, because only a
  // pointer to its bo is passed on. Only a hatch needs the background colour and mode; a solid
  // brush depends on the surface format instead.
  std::unique_ptr<Brush> brush(const LogBrush &b, const BkState &bk) {
    std::unique_ptr<Brush> r;
    if (b.kind == LogBrush::Kind::Hatch)
      r = std::make_unique<Brush>(ULONG(b.hatch), b.color, bk.color, bk.transparent, dev.palette());
    else
      r = std::make_unique<Brush>(b.color, dev.palette(), so->iBitmapFormat);
    r->target = so;
    r->device = &dev;
    return r;
  }
  std::unique_ptr<Brush> solid(COLORREF c) { return brush(LogBrush{LogBrush::Kind::Solid, c, 0}, BkState{}); }

  void play(const FillRecord &f) {
    RECTL r = offset(f.rect, dx(), dy());
    auto b = brush(f.brush, f.bk);
    POINTL org = brush_origin();
    // A ROP4 carries one ROP3 for the foreground and one for the background. Repeating the same
    // code in both bytes makes the operation independent of a mask: 0xF0 becomes 0xF0F0.
    ROP4 rop4 = (f.rop3 << 8) | f.rop3;
    if (auto fn = drv<PFN_DrvBitBlt>(INDEX_DrvBitBlt, HOOK_BITBLT))
      fn(so, nullptr, nullptr, &clip, nullptr, &r, nullptr, nullptr, &b->bo, &org, rop4);
    else
      EngBitBlt(so, nullptr, nullptr, &clip, nullptr, &r, nullptr, nullptr, &b->bo, &org, rop4);
  }

  void play(const PathRecord &p) {
    // The figures are copied before they are shifted, since the record is const and is played
    // again, from page coordinates, for each further band it touches.
    Path path;
    path.figures = p.figures;
    for (auto &f : path.figures)
      for (auto &pt : f.points) {
        pt.first += dx();
        pt.second += dy();
      }
    path.po.cCurves = ULONG(path.figures.size());
    std::unique_ptr<Brush> fill = p.fill ? brush(*p.fill, p.bk) : nullptr;
    std::unique_ptr<Brush> pen = p.pen ? solid(p.pen->color) : nullptr;
    LINEATTRS la{};
    // Pens up to one pixel wide are drawn as cosmetic lines with an integer width of 1; wider ones
    // become geometric lines with a floating point width. The two cases fill different members of
    // the elWidth union, so la.fl has to match the member that was set.
    bool wide = p.pen && p.pen->width > 1;
    if (wide) {
      la.fl = LA_GEOMETRIC;
      la.elWidth.e = FLOATL(p.pen->width);
      la.iJoin = JOIN_ROUND;
      la.iEndCap = ENDCAP_ROUND;
      la.eMiterLimit = 10;
    } else {
      la.elWidth.l = 1;
    }
    POINTL org = brush_origin();
    // The fill mode only matters where figures overlap or cross themselves: winding fills by
    // direction count, alternate by parity.
    FLONG options = p.fill_mode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    if (fill && pen) {
      if (auto fn = drv<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath, HOOK_STROKEANDFILLPATH))
        fn(so, &path.po, &clip, nullptr, &pen->bo, &la, &fill->bo, &org, kCopyPen, options);
      else
        EngStrokeAndFillPath(so, &path.po, &clip, nullptr, &pen->bo, &la, &fill->bo, &org, kCopyPen, options);
    } else if (fill) {
      if (auto fn = drv<PFN_DrvFillPath>(INDEX_DrvFillPath, HOOK_FILLPATH))
        fn(so, &path.po, &clip, &fill->bo, &org, kCopyPen, options);
      else
        EngFillPath(so, &path.po, &clip, &fill->bo, &org, kCopyPen, options);
    } else if (pen) {
      const auto &f = path.figures;
      // A thin, open, single segment takes the simpler line call. Wide, closed or longer paths
      // need the joins, caps or further points that only the path calls carry.
      if (!wide && f.size() == 1 && f[0].points.size() == 2 && !f[0].closed) {
        LONG x1 = LONG(std::lround(f[0].points[0].first)), y1 = LONG(std::lround(f[0].points[0].second));
        LONG x2 = LONG(std::lround(f[0].points[1].first)), y2 = LONG(std::lround(f[0].points[1].second));
        // The right and bottom edges are exclusive, hence the added 1: a line from (10, 20) to
        // (50, 20) gets the bounds 10, 20, 51, 21 and not an empty rectangle.
        RECTL bounds{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
        if (auto fn = drv<PFN_DrvLineTo>(INDEX_DrvLineTo, HOOK_LINETO))
          fn(so, &clip, &pen->bo, x1, y1, x2, y2, &bounds, kCopyPen);
        else
          EngLineTo(so, &clip, &pen->bo, x1, y1, x2, y2, &bounds, kCopyPen);
      } else if (auto fn = drv<PFN_DrvStrokePath>(INDEX_DrvStrokePath, HOOK_STROKEPATH)) {
        fn(so, &path.po, &clip, nullptr, &pen->bo, &org, &la, kCopyPen);
      } else {
        EngStrokePath(so, &path.po, &clip, nullptr, &pen->bo, &org, &la, kCopyPen);
      }
    }
  }

  void play(const TextRecord &t) {
    Font font(t.font->scaled);
    String str;
    str.text = t.text;
    str.glyphs = t.layout.glyphs;
    str.positions.resize(str.glyphs.size());
    // Glyph positions are moved in the copy held by str, and the rounded ones go into the GLYPHPOS
    // array. The fractional values stay in str.glyphs beside them.
    for (size_t i = 0; i < str.glyphs.size(); ++i) {
      str.glyphs[i].x += dx();
      str.glyphs[i].y += dy();
      str.positions[i].hg = HGLYPH(str.glyphs[i].index);
      str.positions[i].ptl = POINTL{LONG(std::lround(str.glyphs[i].x)), LONG(std::lround(str.glyphs[i].y))};
    }
    const TextLayout &l = t.layout;
    str.so.cGlyphs = ULONG(str.positions.size());
    // These pointers refer to vectors inside str, so neither vector may be resized from here until
    // the text call has returned.
    str.so.pgp = str.positions.data();
    str.so.pwszOrg = str.text.data();
    // Floor on the left and top and ceil on the right and bottom round the box outwards, so no
    // partly covered pixel falls outside: 10.2 to 20.1 becomes 10 to 21.
    str.so.rclBkGround = RECTL{LONG(std::floor(l.box_left)) + dx(), LONG(std::floor(l.box_top)) + dy(),
                               LONG(std::ceil(l.box_right)) + dx(), LONG(std::ceil(l.box_bottom)) + dy()};
    auto fore = solid(t.color);
    std::unique_ptr<Brush> back = t.opaque ? solid(*t.opaque) : nullptr;
    // The opaque rectangle comes from the cell, not from the box used for rclBkGround, and is
    // handed over only if the record has a background colour.
    RECTL opaque{LONG(std::floor(l.cell_left)) + dx(), LONG(std::floor(l.cell_top)) + dy(),
                 LONG(std::ceil(l.cell_right)) + dx(), LONG(std::ceil(l.cell_bottom)) + dy()};
    std::vector<RECTL> extra;
    for (const auto &b : l.bars)
      extra.push_back(RECTL{LONG(b[0]) + dx(), LONG(b[1]) + dy(), LONG(b[2]) + dx(), LONG(b[3]) + dy()});
    // DrvTextOut receives no count for the extra rectangles; an empty rectangle ends the list.
    // Without bars a null pointer is passed instead of a lone terminator.
    if (!extra.empty()) extra.push_back(RECTL{0, 0, 0, 0});
    POINTL org = brush_origin();
    RECTL *pextra = extra.empty() ? nullptr : extra.data();
    RECTL *popaque = back ? &opaque : nullptr;
    BRUSHOBJ *pback = back ? &back->bo : nullptr;
    if (auto fn = drv<PFN_DrvTextOut>(INDEX_DrvTextOut, HOOK_TEXTOUT))
      fn(so, &str.so, &font.fo, &clip, pextra, popaque, &fore->bo, pback, &org, kCopyPen);
    else
      EngTextOut(so, &str.so, &font.fo, &clip, pextra, popaque, &fore->bo, pback, &org, kCopyPen);
  }

  void play(const ImageRecord &img) {
    Surface *src = create_bitmap(SIZEL{img.width, img.height}, img.stride, img.format, false, img.bits->data());
    if (!src) return;
    Palette rgb;
    // Tells the translation that the recorded pixels have red in the lowest byte; source_image
    // reads this mode to choose its pixel format.
    rgb.mode = PAL_RGB;
    Xlate xlate(rgb, dev.palette(), bits_per_pixel(img.format));
    RECTL dest = offset(img.dest, dx(), dy());
    RECTL source{0, 0, img.width, img.height};
    POINTL ht = brush_origin();
    ULONG mode = ULONG(img.mode);
    // The high word of a raster operation holds its ROP3 code, and 0xCC is a plain source copy:
    // 0x00CC0020 >> 16 gives 0xCC. That case needs no brush and takes the simpler stretch call;
    // any other code goes through the ROP variant with a brush.
    if ((img.rop >> 16) == 0xCC) {
      if (auto fn = drv<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt, HOOK_STRETCHBLT))
        fn(so, &src->so, nullptr, &clip, &xlate.xo, nullptr, &ht, &dest, &source, nullptr, mode);
      else
        EngStretchBlt(so, &src->so, nullptr, &clip, &xlate.xo, nullptr, &ht, &dest, &source, nullptr, mode);
    } else {
      ULONG rop3 = (img.rop >> 16) & 0xFF;
      auto b = brush(img.brush, BkState{});
      DWORD rop4 = (rop3 << 8) | rop3;
      if (auto fn = drv<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP, HOOK_STRETCHBLTROP))
        fn(so, &src->so, nullptr, &clip, &xlate.xo, nullptr, &ht, &dest, &source, nullptr, mode, &b->bo, rop4);
      else
        EngStretchBltROP(so, &src->so, nullptr, &clip, &xlate.xo, nullptr, &ht, &dest, &source, nullptr, mode,
                         &b->bo, rop4);
    }
    delete_surface(src);
  }

  // A PDF page is rendered into a strip of several bands at once (up to
  // 32 MiB), kept while the following bands take their part of it:
  // every render pays for parsing the page and decoding its images again.
  void play(const PdfRecord &p) {
    // The first use of a path inserts an empty entry. A file that failed to open stays in the map
    // as a document that is not ok, so later bands skip it without trying to open it again.
    auto &doc = page.pdfs[p.path];
    if (!doc) doc = std::make_unique<PdfDocument>(p.path);
    if (!doc->ok()) return;
    RECTL band{origin.x, origin.y, origin.x + so->sizlBitmap.cx, origin.y + so->sizlBitmap.cy};
    RECTL needed = intersect(p.dest, band); // page coordinates
    if (empty(needed)) return;
    PdfStrip &strip = page.strips[&p];
    // A strip is reused only if it holds everything this band needs. Otherwise it is dropped and
    // rendered anew from the current band onwards, so at most one strip exists per record.
    if (!strip.surface || !contains(strip.rect, needed)) {
      strip.release();
      strip.rect = strip_rect(p.dest, needed);
      int w = strip.rect.right - strip.rect.left, h = strip.rect.bottom - strip.rect.top;
      strip.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
      // cairo reports failure through a status on a non-null surface, so the status has to be
      // tested and the surface still released. With the pointer reset, the next band tries again.
      if (cairo_surface_status(strip.surface) != CAIRO_STATUS_SUCCESS) {
        strip.release();
        return;
      }
      cairo_t *cr = cairo_create(strip.surface);
      cairo_set_source_rgb(cr, 1, 1, 1); // white paper under the page
      cairo_paint(cr);
      // Moves the page's corner relative to the strip: with dest.top at 100 and the strip starting
      // at 1100, the page is drawn from y = -1000. The scale passed to render still uses the full
      // destination, so each strip shows its part at the same size.
      cairo_translate(cr, p.dest.left - strip.rect.left, p.dest.top - strip.rect.top);
      doc->render(p.page, cr, double(p.dest.right - p.dest.left), double(p.dest.bottom - p.dest.top));
      cairo_destroy(cr);
      // Pending drawing must reach memory before the pixels are read directly through
      // cairo_image_surface_get_data.
      cairo_surface_flush(strip.surface);
    }
    // cairo's RGB24 is blue, green, red, x in memory: a BGR 32-bit source.
    Surface *src = create_bitmap(SIZEL{strip.rect.right - strip.rect.left, strip.rect.bottom - strip.rect.top},
                                 cairo_image_surface_get_stride(strip.surface), BMF_32BPP, false,
                                 cairo_image_surface_get_data(strip.surface));
    if (!src) return;
    Palette bgr;
    bgr.mode = PAL_BGR;
    Xlate xlate(bgr, dev.palette(), 32);
    RECTL area = offset(needed, dx(), dy());
    // The same corner as area, but measured inside the strip: a band needing page row 1500 from a
    // strip that starts at 1100 reads from row 400.
    POINTL at{needed.left - strip.rect.left, needed.top - strip.rect.top};
    if (so->iBitmapFormat == BMF_1BPP) {
      // On a one-bit surface the page is halftoned, not cut at mid-grey: a
      // one-to-one stretch in HALFTONE mode with the dither on the page grid.
      RECTL from{at.x, at.y, at.x + (area.right - area.left), at.y + (area.bottom - area.top)};
      POINTL ht = brush_origin();
      if (auto fn = drv<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt, HOOK_STRETCHBLT))
        fn(so, &src->so, nullptr, &clip, &xlate.xo, nullptr, &ht, &area, &from, nullptr, HALFTONE);
      else
        EngStretchBlt(so, &src->so, nullptr, &clip, &xlate.xo, nullptr, &ht, &area, &from, nullptr, HALFTONE);
    } else if (auto fn = drv<PFN_DrvBitBlt>(INDEX_DrvBitBlt, HOOK_BITBLT))
      fn(so, &src->so, nullptr, &clip, &xlate.xo, &area, &at, nullptr, nullptr, nullptr, ROP4_SRCCOPY);
    else if (auto fn2 = drv<PFN_DrvCopyBits>(INDEX_DrvCopyBits, HOOK_COPYBITS))
      fn2(so, &src->so, &clip, &xlate.xo, &area, &at);
    else
      EngCopyBits(so, &src->so, &clip, &xlate.xo, &area, &at);
    delete_surface(src);
  }

  static bool contains(const RECTL &outer, const RECTL &inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  }

  // The strip to render: the part of the band needed now, grown in the
  // direction the bands advance (down for horizontal bands, towards the left
  // edge for vertical ones that start at the right) within the budget.
  RECTL strip_rect(const RECTL &dest, const RECTL &needed) const {
    // Starts from what the band needs and moves one edge only, so the result still contains needed
    // and stays inside dest.
    RECTL r = needed;
    LONG w = needed.right - needed.left, h = needed.bottom - needed.top;
    // The shape of the surface tells the banding direction: at least as wide as high means bands
    // stacked down the page.
    bool horizontal = so->sizlBitmap.cx >= so->sizlBitmap.cy;
    int64_t row_bytes = int64_t(horizontal ? w : h) * 4;
    // Rows, or columns for vertical bands, that fit the budget at 4 bytes a pixel. A width of 5000
    // takes 20000 bytes a row, so 32 MiB reach 1677 rows. The outer max keeps the reach from
    // falling below the band itself, even with a tiny budget.
    int64_t reach = std::max<int64_t>(g_strip_bytes.load() / std::max<int64_t>(row_bytes, 1), horizontal ? h : w);
    int direction = horizontal ? 1 : -1;
    if (page.has_previous) {
      // The last move of the origin overrides the default direction: from x = 4000 to x = 3000 the
      // step is -1000, so the strip grows to the left. A step of zero on this axis leaves the
      // default.
      LONG step = horizontal ? origin.y - page.previous.y : origin.x - page.previous.x;
      if (step) direction = step > 0 ? 1 : -1;
    }
    if (horizontal) {
      if (direction > 0) r.bottom = LONG(std::min<int64_t>(dest.bottom, int64_t(r.top) + reach));
      else r.top = LONG(std::max<int64_t>(dest.top, int64_t(r.bottom) - reach));
    } else {
      if (direction > 0) r.right = LONG(std::min<int64_t>(dest.right, int64_t(r.left) + reach));
      else r.left = LONG(std::max<int64_t>(dest.left, int64_t(r.right) - reach));
    }
    return r;
  }

  void render() {
    RECTL band{origin.x, origin.y, origin.x + so->sizlBitmap.cx, origin.y + so->sizlBitmap.cy};
    clip.iDComplexity = DC_RECT;
    clip.iFComplexity = FC_RECT;
    // The clip is in surface coordinates, unlike band, which is in page coordinates for the test
    // against the record bounds.
    clip.rclBounds = RECTL{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
    // Recorded order is painting order: later records cover earlier ones, so they must not be
    // regrouped.
    for (const Record &r : dc.page) {
      if (empty(intersect(r.bounds, band))) continue;
      std::visit([this](const auto &op) { play(op); }, r.op);
    }
    // Set after the records have played, so that strip_rect compares the current origin with that
    // of the band before.
    page.has_previous = true;
    page.previous = origin;
  }
};

} // namespace

// Returns true only if the page ran to its end. A failing driver call, missing banding functions,
// an abort by the application or reaching the band limit all give false.
bool play_page(DeviceContext &dc) {
  Device &dev = *dc.device;
  SURFOBJ *so = dc.surface();
  Surface *surface = surface_from_handle(dev.hsurf);
  if (!so || !surface) return false;
  if (auto start = dev.driver_function<PFN_DrvStartPage>(INDEX_DrvStartPage))
    if (!start(so)) return false;
  PageState state;
  Band band{dc, dev, so, surface->hooks, POINTL{0, 0}, {}, state};
  // Without banding the origin stays at (0, 0), so a single render covers the surface. A driver
  // without DrvSendPage counts as a success.
  if (!surface->banding) {
    band.render();
    auto send = dev.driver_function<PFN_DrvSendPage>(INDEX_DrvSendPage);
    return !send || send(so);
  }
  auto start_banding = dev.driver_function<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
  auto next_band = dev.driver_function<PFN_DrvNextBand>(INDEX_DrvNextBand);
  if (!start_banding || !next_band) return false;
  if (!start_banding(so, &band.origin)) return false;
  // A driver that never ends the page is stopped after twice the bands the
  // page can hold.
  uint64_t w = uint64_t(so->sizlBitmap.cx), h = uint64_t(so->sizlBitmap.cy);
  uint64_t page_w = std::max<uint64_t>(dev.gdi.ulHorzRes, w), page_h = std::max<uint64_t>(dev.gdi.ulVertRes, h);
  // Divisions round up: a 4960 x 7016 page in bands of 4960 x 1000 holds 1 x 8 bands, so the limit
  // is 2 * 8 + 2 = 18.
  uint64_t limit = 2 * ((page_w + w - 1) / w) * ((page_h + h - 1) / h) + 2;
  for (uint64_t i = 0; i < limit; ++i) {
    band.render();
    if (!next_band(so, &band.origin)) return false;
    // The end marker is tested before the abort procedure is asked, so a finished page can no
    // longer be aborted here.
    if (band.origin.x == -1 && band.origin.y == -1) return true;
    if (dc.abort_proc && !dc.abort_proc(dc.handle(), 0)) return false;
  }
  return false;
}

} // namespace qrgdi

QR770_EXTERN_C void QrGdiSetStripBudgetForTesting(size_t bytes) {
  // Zero restores the default of 32 MiB. The value is read when a strip is rendered, so strips
  // that already exist keep their size.
  qrgdi::g_strip_bytes = bytes ? int64_t(bytes) : int64_t(32) << 20;
}
