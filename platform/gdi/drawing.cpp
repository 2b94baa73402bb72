// The drawing calls of a printer device context. Each call is checked and
// recorded with the state it was made in and the page pixels it may touch;
// nothing is rasterised until the page is played into the driver's bands.
// Bitmaps are copied (only the source rectangle), PDF pages are kept by path
// and page number.
#include "device_context.h"
#include "pdf_document.h"

#include "win/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace qrgdi;

namespace {

// Gate for calls that record: outside StartPage and EndPage there is no page to add to. It sets
// the last error itself, so callers just return their failure value.
DeviceContext *page_dc(HDC hdc) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (dc->phase != Phase::Page) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return dc;
}

RECTL grow(const RECTL &r, LONG by) { return RECTL{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// Orders the edges, so a negative extent is accepted: x 10 with width -4 gives left 6 and right
// 10.
RECTL rect_of(LONG l, LONG t, LONG r, LONG b) {
  return RECTL{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

bool pen_draws(const LogPen &p) { return p.style != PS_NULL; }
// How far a stroke may spread from its path, rounded up with a pixel to spare: width 5 gives 6 / 2
// + 1 = 4, while widths 0 and 1 give 1.
LONG pen_reach(const LogPen &p) { return p.width > 1 ? (p.width + 1) / 2 + 1 : 1; }

// The right and bottom edges are exclusive, hence the added pixel: a point at x = 10 gives right =
// 11. With no points the start values stay crossed, and the result is an empty rectangle.
RECTL figure_bounds(const std::vector<Path::Figure> &figures) {
  double l = 1e18, t = 1e18, r = -1e18, b = -1e18;
  for (const auto &f : figures)
    for (const auto &[x, y] : f.points) {
      l = std::min(l, x);
      t = std::min(t, y);
      r = std::max(r, x);
      b = std::max(b, y);
    }
  if (l > r) return RECTL{0, 0, 0, 0};
  return RECTL{LONG(std::floor(l)), LONG(std::floor(t)), LONG(std::ceil(r)) + 1, LONG(std::ceil(b)) + 1};
}

// Brush and pen are copied into the record, so later selections do not alter it. If neither would
// draw, nothing is recorded.
void record_path(DeviceContext &dc, std::vector<Path::Figure> figures, bool fill) {
  PathRecord rec;
  rec.figures = std::move(figures);
  if (fill && dc.brush.kind != LogBrush::Kind::Null) rec.fill = dc.brush;
  if (pen_draws(dc.pen)) rec.pen = dc.pen;
  if (!rec.fill && !rec.pen) return;
  rec.fill_mode = dc.fill_mode;
  rec.bk = dc.bk();
  // The bounds are taken before rec is moved into the page list, and widened by the pen's reach so
  // that thick outlines are not cut off.
  RECTL bounds = grow(figure_bounds(rec.figures), rec.pen ? pen_reach(*rec.pen) : 0);
  dc.page.push_back(Record{bounds, std::move(rec)});
}

void record_fill(DeviceContext &dc, const RECTL &rect, const LogBrush &brush, ULONG rop3) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  // A raster operation depends on the pattern when its high and low four bits differ. 0xF0
  // (pattern copy) does, so a null brush draws nothing; 0x55 (invert destination) does not, and is
  // recorded even with a null brush.
  bool uses_pattern = (((rop3 >> 4) ^ rop3) & 0x0F) != 0;
  if (uses_pattern && brush.kind == LogBrush::Kind::Null) return;
  dc.page.push_back(Record{rect, FillRecord{rect, brush, rop3, dc.bk()}});
}

// Polyline (open, pen only) and Polygon (closed, filled and outlined).
BOOL record_points(HDC hdc, const POINT *apt, int cpt, bool closed) {
  DeviceContext *dc = page_dc(hdc);
  if (!dc) return FALSE;
  if (!apt || cpt < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Path::Figure f;
  f.closed = closed;
  for (int i = 0; i < cpt; ++i) f.points.emplace_back(apt[i].x, apt[i].y);
  record_path(*dc, {f}, closed);
  return TRUE;
}

} // namespace

QR770_EXTERN_C BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  DeviceContext *dc = page_dc(hdc);
  if (!dc) return FALSE;
  ULONG rop3 = (rop >> 16) & 0xFF;
  // The operation depends on a source when bit pairs two places apart differ. 0xF0 gives (0x3C ^
  // 0xF0) & 0x33 = 0 and passes; 0xCC (source copy) gives 0x33 and is refused.
  if ((((rop3 >> 2) ^ rop3) & 0x33) != 0) { // a source is not possible here
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  record_fill(*dc, rect_of(x, y, LONG(x) + w, LONG(y) + h), dc->brush, rop3);
  return TRUE;
}

QR770_EXTERN_C int FillRect(HDC hdc, const RECT *lprc, HBRUSH hbr) {
  DeviceContext *dc = page_dc(hdc);
  GdiObject *o = gdi_object(hbr);
  if (!dc || !lprc || !o || o->type != GdiObject::Type::Brush) {
    // When the context was at fault, page_dc has already set the last error, so it is left alone.
    if (dc) SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Uses the brush passed in rather than the selected one. The edges are not reordered, so an
  // inverted or empty rectangle records nothing yet still counts as success.
  record_fill(*dc, RECTL{lprc->left, lprc->top, lprc->right, lprc->bottom}, o->brush, 0xF0);
  return 1;
}

QR770_EXTERN_C BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DeviceContext *dc = page_dc(hdc);
  if (!dc) return FALSE;
  RECTL r = rect_of(left, top, right, bottom);
  if (!pen_draws(dc->pen)) {
    // Without a pen GDI fills one pixel short of the right and bottom edges.
    if (dc->brush.kind != LogBrush::Kind::Null)
      record_fill(*dc, RECTL{r.left, r.top, r.right - 1, r.bottom - 1}, dc->brush, 0xF0);
    return TRUE;
  }
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return TRUE;
  Path::Figure f;
  f.closed = true;
  // The right and bottom edges are exclusive, so the outline runs through the last pixel inside: 0
  // to 10 is drawn from 0 to 9.
  double l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
  f.points = {{l, t}, {rr, t}, {rr, b}, {l, b}};
  record_path(*dc, {f}, true);
  return TRUE;
}

// Works outside a page as well, since it changes just the current position and records nothing.
QR770_EXTERN_C BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (lppt) *lppt = dc->position;
  dc->position = POINT{x, y};
  return TRUE;
}

QR770_EXTERN_C BOOL LineTo(HDC hdc, int x, int y) {
  DeviceContext *dc = page_dc(hdc);
  if (!dc) return FALSE;
  Path::Figure f;
  // The start point is read before the position is overwritten below. The position moves even when
  // a null pen leaves nothing to record.
  f.points = {{double(dc->position.x), double(dc->position.y)}, {double(x), double(y)}};
  dc->position = POINT{x, y};
  record_path(*dc, {f}, false);
  return TRUE;
}

QR770_EXTERN_C BOOL Polyline(HDC hdc, const POINT *apt, int cpt) { return record_points(hdc, apt, cpt, false); }

QR770_EXTERN_C BOOL Polygon(HDC hdc, const POINT *apt, int cpt) { return record_points(hdc, apt, cpt, true); }

QR770_EXTERN_C BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  DeviceContext *dc = page_dc(hdc);
  if (!dc) return FALSE;
  if (c < 0 || (c > 0 && !lpString)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (c == 0) return TRUE;
  // The record keeps a pointer into the context's font cache, so that cache must outlive the
  // recorded page.
  const ResolvedFont *font = dc->fonts->resolve(dc->font);
  TextRecord rec{font, {}, std::u16string(lpString, size_t(c)), dc->text_color, std::nullopt};
  if (!font || !layout_text(*font, rec.text, x, y, dc->text_align, &rec.layout)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The background colour is stored just in OPAQUE mode; an empty value means the text box is not
  // painted.
  if (dc->bk_mode == OPAQUE) rec.opaque = dc->bk_color;
  const TextLayout &l = rec.layout;
  // The layout box is rounded outwards, so partly covered pixels at its edges count as touched.
  RECTL bounds{LONG(std::floor(l.box_left)), LONG(std::floor(l.box_top)), LONG(std::ceil(l.box_right)),
               LONG(std::ceil(l.box_bottom))};
  dc->page.push_back(Record{bounds, std::move(rec)});
  return TRUE;
}

// Measures with the same font lookup and layout as TextOutW, so the two agree. It needs no open
// page, and a null string is accepted when c is 0.
QR770_EXTERN_C BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
  DeviceContext *dc = dc_from_handle(hdc);
  if (!dc || !psizl || c < 0 || (c > 0 && !lpString)) {
    SetLastError(dc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const ResolvedFont *font = dc->fonts->resolve(dc->font);
  TextLayout l;
  if (!font || !layout_text(*font, std::u16string(lpString ? lpString : u"", size_t(c)), 0, 0, TA_LEFT | TA_TOP, &l))
    return FALSE;
  psizl->cx = LONG(std::lround(l.advance));
  psizl->cy = LONG(std::lround(font->ascent + font->descent));
  return TRUE;
}

QR770_EXTERN_C int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                                 int SrcWidth, int SrcHeight, const void *lpBits, const BITMAPINFO *lpbmi,
                                 UINT iUsage, DWORD rop) {
  DeviceContext *dc = page_dc(hdc);
  if (!dc) return 0;
  if (!lpBits || !lpbmi || iUsage != DIB_RGB_COLORS || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const BITMAPINFOHEADER &h = lpbmi->bmiHeader;
  unsigned bpp = h.biBitCount;
  // Widened to 64 bits before negating, because the lowest 32-bit height has no positive
  // counterpart.
  int64_t width = h.biWidth, height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  bool bottom_up = h.biHeight > 0;
  if (h.biCompression != BI_RGB || h.biPlanes != 1 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) ||
      width <= 0 || height <= 0 || width > 0x7FFFFF || height > 0x7FFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Mirroring may come from either rectangle; the copy keeps the source upright.
  bool flip_x = false, flip_y = false;
  int64_t sx = xSrc, sy = ySrc, sw = SrcWidth, sh = SrcHeight;
  // A negative width means the rectangle extends to the left: xSrc 10 with SrcWidth -4 becomes
  // columns 6 to 9, mirrored. The height is handled the same way.
  if (sw < 0) {
    sx += sw;
    sw = -sw;
    flip_x = !flip_x;
  }
  if (sh < 0) {
    sy += sh;
    sh = -sh;
    flip_y = !flip_y;
  }
  if (sw == 0 || sh == 0 || DestWidth == 0 || DestHeight == 0) return 0;
  // Checked after normalizing, so the copy loop below stays within the bitmap's stated width and
  // height.
  if (sx < 0 || sy < 0 || sx + sw > width || sy + sh > height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // DIB rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, which take 8 words or 32
  // bytes.
  int64_t in_stride = ((width * bpp + 31) / 32) * 4;
  // Kept as 32-bit red-lowest pixels, the surface's own layout, so that
  // scaling runs on pixman's same-format fast paths.
  int64_t out_stride = sw * 4;
  if (out_stride * sh > (int64_t(1) << 31)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Colour table of indexed bitmaps (blue, green, red, x as stored).
  size_t colours = bpp <= 8 ? (h.biClrUsed && h.biClrUsed <= (1u << bpp) ? h.biClrUsed : (1u << bpp)) : 0;
  // The colour table starts right after the header, whose real length is biSize; larger header
  // versions push it further back.
  const auto *table = reinterpret_cast<const RGBQUAD *>(reinterpret_cast<const uint8_t *>(lpbmi) + h.biSize);
  auto bits = std::make_shared<std::vector<uint8_t>>();
  // The pixels are copied because the page is played later, in EndPage, when the caller may have
  // freed or reused its buffer.
  bits->resize(size_t(out_stride * sh));
  const auto *src = static_cast<const uint8_t *>(lpBits);
  for (int64_t row = 0; row < sh; ++row) {
    // Row 'row' of the source rectangle counted from its top edge. A bottom-up
    // bitmap stores its bottom row first, and ySrc counts from the bottom.
    int64_t memory_row = bottom_up ? sy + sh - 1 - row : sy + row;
    // For a bottom-up bitmap with ySrc 2 and three rows, the copy reads memory rows 4, 3 and 2, so
    // the output runs top-down.
    const uint8_t *in = src + memory_row * in_stride;
    uint8_t *out = bits->data() + row * out_stride;
    if (bpp == 24 || bpp == 32) {
      unsigned step = bpp / 8;
      const uint8_t *p = in + sx * step;
      for (int64_t x = 0; x < sw; ++x, p += step) {
        // Blue comes first in the source and red first in the copy, so the outer bytes swap. The
        // fourth byte is set to opaque, whatever a 32-bit source holds there.
        out[x * 4 + 0] = p[2];
        out[x * 4 + 1] = p[1];
        out[x * 4 + 2] = p[0];
        out[x * 4 + 3] = 0xFF;
      }
    } else {
      for (int64_t x = 0; x < sw; ++x) {
        int64_t px = sx + x;
        // Packed pixels start at the high end of each byte. At 4 bits, even pixels use the upper
        // half; at 1 bit, pixel 10 is in byte 1, shifted right by 5.
        size_t index = bpp == 8 ? in[px] : bpp == 4 ? ((px & 1) ? in[px >> 1] & 0xF : in[px >> 1] >> 4)
                                                    : (in[px >> 3] >> (7 - (px & 7))) & 1;
        // An index past the colour table becomes black instead of reading beyond the table.
        RGBQUAD q = index < colours ? table[index] : RGBQUAD{0, 0, 0, 0};
        out[x * 4 + 0] = q.rgbRed;
        out[x * 4 + 1] = q.rgbGreen;
        out[x * 4 + 2] = q.rgbBlue;
        out[x * 4 + 3] = 0xFF;
      }
    }
  }
  int64_t dl = xDest, dr = int64_t(xDest) + DestWidth, dt = yDest, db = int64_t(yDest) + DestHeight;
  // A negative destination extent already leaves the edges crossed, so a source flip on top of it
  // uncrosses them: 100 to 50 becomes 50 to 100, and the two mirrorings cancel out.
  if (flip_x) std::swap(dl, dr);
  if (flip_y) std::swap(dt, db);
  ImageRecord rec{bits, LONG(sw), LONG(sh), LONG(out_stride), BMF_32BPP,
                  RECTL{LONG(dl), LONG(dt), LONG(dr), LONG(db)}, dc->stretch_mode, rop, dc->brush};
  // The record keeps crossed edges to express mirroring, but the page bounds need them in order.
  RECTL bounds = rect_of(LONG(dl), LONG(dt), LONG(dr), LONG(db));
  dc->page.push_back(Record{bounds, std::move(rec)});
  return int(sh);
}

QR770_EXTERN_C BOOL QrDrawPdfPage(HDC hdc, LPCWSTR path, int pageIndex, const RECT *destRect) {
  DeviceContext *dc = page_dc(hdc);
  if (!dc) return FALSE;
  if (!path || !destRect || pageIndex < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string file = win::narrow(path);
  // The document is opened here just to report a bad file or page number to the caller at once. It
  // closes on return and the record holds the path alone, so the file must stay in place until
  // EndPage has played the page.
  PdfDocument doc(file);
  if (!doc.ok()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (pageIndex >= doc.page_count()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECTL dest = rect_of(destRect->left, destRect->top, destRect->right, destRect->bottom);
  // An empty destination succeeds without recording anything.
  if (dest.right <= dest.left || dest.bottom <= dest.top) return TRUE;
  dc->page.push_back(Record{dest, PdfRecord{file, pageIndex, dest}});
  return TRUE;
}
