// Application drawing objects (solid and hatch brushes, pens, fonts by name,
// the stock objects), their selection into a device context, and the drawing
// state setters. A device context keeps copies of what is selected, so an
// object may be deleted while a page that used it is still recorded.
#include "device_context.h"

#include <cstring>
#include <mutex>
#include <new>

namespace qrgdi {

// Creates, looks up, selects and deletes the application's brushes, pens and fonts, and sets
// drawing state on a device context. A handle is the address of a GdiObject held in one registry,
// and calls that take an object handle check it there before use. The create functions build a
// value and pass it to make, which allocates and registers it; SelectObject then copies the value
// into the context beside the handle. The state setters share one helper that swaps a member and
// returns its former value.
Registry<GdiObject> &gdi_objects() {
  static Registry<GdiObject> r;
  return r;
}
GdiObject *gdi_object(HGDIOBJ h) { return h && gdi_objects().contains(h) ? static_cast<GdiObject *>(h) : nullptr; }

namespace {
// Copies the finished value to the heap and registers it only after that succeeds, so a failed
// allocation leaves nothing behind and the caller gets null.
HGDIOBJ make(GdiObject o) {
  auto *p = new (std::nothrow) GdiObject(o);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  gdi_objects().add(p);
  return p;
}

GdiObject brush_object(LogBrush::Kind kind, COLORREF color, int hatch) {
  GdiObject o{GdiObject::Type::Brush, {}, {}, {}, false};
  // The top byte of a COLORREF is dropped, leaving plain 0x00BBGGRR.
  o.brush = LogBrush{kind, color & 0xFFFFFFu, hatch};
  return o;
}
GdiObject pen_object(int style, int width, COLORREF color) {
  GdiObject o{GdiObject::Type::Pen, {}, {}, {}, false};
  // Negative widths are stored as 0.
  o.pen = LogPen{style, width < 0 ? 0 : width, color & 0xFFFFFFu};
  return o;
}
} // namespace
} // namespace qrgdi

using namespace qrgdi;

QR770_EXTERN_C HBRUSH CreateSolidBrush(COLORREF color) {
  return static_cast<HBRUSH>(make(brush_object(LogBrush::Kind::Solid, color, 0)));
}

QR770_EXTERN_C HBRUSH CreateHatchBrush(int iHatch, COLORREF color) {
  // The style must index the hatch pattern table, so values outside it are refused here.
  if (iHatch < 0 || iHatch >= HS_DDI_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return static_cast<HBRUSH>(make(brush_object(LogBrush::Kind::Hatch, color, iHatch)));
}

QR770_EXTERN_C HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
  return static_cast<HPEN>(make(pen_object(iStyle, cWidth, color)));
}

QR770_EXTERN_C HFONT CreateFontIndirectW(const LOGFONTW *lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject o{GdiObject::Type::Font, {}, {}, *lplf, false};
  // Forces a terminator, so a name that fills the whole array loses its last character.
  o.font.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(make(o));
}

QR770_EXTERN_C HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                 DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                 DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                                 LPCWSTR pszFaceName) {
  // Zeroing matters beyond the defaults: the font cache compares raw bytes, so leftovers after the
  // name would make equal fonts look different.
  LOGFONTW lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  // Tested against zero before narrowing, because a true value such as 256 would become 0 in a
  // byte.
  lf.lfItalic = BYTE(bItalic ? 1 : 0);
  lf.lfUnderline = BYTE(bUnderline ? 1 : 0);
  lf.lfStrikeOut = BYTE(bStrikeOut ? 1 : 0);
  lf.lfCharSet = BYTE(iCharSet);
  lf.lfOutPrecision = BYTE(iOutPrecision);
  lf.lfClipPrecision = BYTE(iClipPrecision);
  lf.lfQuality = BYTE(iQuality);
  lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
  // Copies at most LF_FACESIZE - 1 characters, leaving the zero at the end. A null name leaves the
  // field empty, which the font cache resolves to sans-serif.
  for (int i = 0; pszFaceName && i < LF_FACESIZE - 1 && pszFaceName[i]; ++i) lf.lfFaceName[i] = pszFaceName[i];
  return CreateFontIndirectW(&lf);
}

QR770_EXTERN_C HGDIOBJ GetStockObject(int i) {
  static GdiObject *stock[DEFAULT_GUI_FONT + 1] = {};
  static std::once_flag once;
  // The stock objects are made together on the first call, and threads that arrive meanwhile wait
  // until the table is filled.
  std::call_once(once, [] {
    auto keep = [](int index, GdiObject o) {
      // This flag is what makes DeleteObject leave the shared object alone.
      o.stock = true;
      stock[index] = new GdiObject(o);
      gdi_objects().add(stock[index]);
    };
    keep(WHITE_BRUSH, brush_object(LogBrush::Kind::Solid, 0xFFFFFF, 0));
    keep(LTGRAY_BRUSH, brush_object(LogBrush::Kind::Solid, 0xC0C0C0, 0));
    keep(GRAY_BRUSH, brush_object(LogBrush::Kind::Solid, 0x808080, 0));
    keep(DKGRAY_BRUSH, brush_object(LogBrush::Kind::Solid, 0x404040, 0));
    keep(BLACK_BRUSH, brush_object(LogBrush::Kind::Solid, 0, 0));
    keep(NULL_BRUSH, brush_object(LogBrush::Kind::Null, 0, 0));
    keep(WHITE_PEN, pen_object(PS_SOLID, 0, 0xFFFFFF));
    keep(BLACK_PEN, pen_object(PS_SOLID, 0, 0));
    keep(NULL_PEN, pen_object(PS_NULL, 0, 0));
    // An all-zero logical font resolves to upright sans-serif of normal weight at 12 points.
    GdiObject font{GdiObject::Type::Font, {}, {}, {}, false};
    keep(DEFAULT_GUI_FONT, font);
  });
  // Indexes in range that were not filled above also give null.
  return i >= 0 && i <= DEFAULT_GUI_FONT ? stock[i] : nullptr;
}

QR770_EXTERN_C HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  DeviceContext *dc = dc_from_handle(hdc);
  GdiObject *o = gdi_object(h);
  // A deleted object is no longer registered, so selecting its handle fails here and leaves the
  // context unchanged.
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ previous = nullptr;
  switch (o->type) {
  case GdiObject::Type::Brush:
    previous = dc->selected_brush;
    dc->selected_brush = h;
    // The value is copied as well as the handle, so deleting the object later does not change what
    // this context draws with.
    dc->brush = o->brush;
    break;
  case GdiObject::Type::Pen:
    previous = dc->selected_pen;
    dc->selected_pen = h;
    dc->pen = o->pen;
    break;
  case GdiObject::Type::Font:
    // Before any font has been selected, the default stock font is reported, so the caller has a
    // valid handle to select back.
    previous = dc->selected_font ? dc->selected_font : GetStockObject(DEFAULT_GUI_FONT);
    dc->selected_font = h;
    dc->font = o->font;
    break;
  }
  return previous;
}

QR770_EXTERN_C BOOL DeleteObject(HGDIOBJ ho) {
  GdiObject *o = gdi_object(ho);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Reports success without freeing, since other contexts and later GetStockObject calls share the
  // object.
  if (o->stock) return TRUE;
  // Leaves the registry before the memory goes, so a lookup cannot find a freed object.
  gdi_objects().remove(o);
  delete o;
  return TRUE;
}

namespace {
// Sets one drawing state value of a context and returns the one before, or
// `failed` for a bad handle or a value the call does not take.
template <class T, class V>
T exchange_state(HDC hdc, T DeviceContext::*member, V value, bool valid, T failed) {
  DeviceContext *dc = dc_from_handle(hdc);
  // The caller judges the value beforehand and passes the verdict in, so a refused value leaves
  // the state as it was.
  if (!dc || !valid) return failed;
  T old = dc->*member;
  dc->*member = T(value);
  return old;
}
} // namespace

QR770_EXTERN_C COLORREF SetTextColor(HDC hdc, COLORREF color) {
  // Masking keeps a colour set here from ever equalling CLR_INVALID, so the failure result stays
  // distinct when it is later returned as the old value.
  return exchange_state(hdc, &DeviceContext::text_color, color & 0xFFFFFFu, true, COLORREF(CLR_INVALID));
}

QR770_EXTERN_C COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return exchange_state(hdc, &DeviceContext::bk_color, color & 0xFFFFFFu, true, COLORREF(CLR_INVALID));
}

QR770_EXTERN_C int SetBkMode(HDC hdc, int mode) {
  // Zero is neither of the two modes, so it can stand for failure.
  return exchange_state(hdc, &DeviceContext::bk_mode, mode, mode == TRANSPARENT || mode == OPAQUE, 0);
}

QR770_EXTERN_C UINT SetTextAlign(HDC hdc, UINT align) {
  return exchange_state(hdc, &DeviceContext::text_align, align, true, 0xFFFFFFFFu); // GDI_ERROR
}

QR770_EXTERN_C int SetStretchBltMode(HDC hdc, int mode) {
  // The stretch modes are consecutive numbers, so a range test covers them.
  return exchange_state(hdc, &DeviceContext::stretch_mode, mode, mode >= BLACKONWHITE && mode <= HALFTONE, 0);
}

QR770_EXTERN_C int SetPolyFillMode(HDC hdc, int mode) {
  return exchange_state(hdc, &DeviceContext::fill_mode, mode, mode == ALTERNATE || mode == WINDING, 0);
}
