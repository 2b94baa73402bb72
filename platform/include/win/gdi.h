/* The application side of the graphics interface as this package uses it:
 * printer device contexts (CreateDCW, documents and pages), device
 * capabilities, the drawing objects (brushes, pens, fonts) and the drawing
 * calls (rectangles, fills, lines, polygons, text, stretched device-
 * independent bitmaps), plus one call of our own that draws a PDF page.
 * Coordinates are device pixels of the printable area (MM_TEXT). */
#pragma once
#include "win/types.h"

typedef struct HFONT__ *HFONT;
typedef struct HBRUSH__ *HBRUSH;
typedef struct HPEN__ *HPEN;
typedef struct HPALETTE__ *HPALETTE;
typedef struct HBITMAP__ *HBITMAP;
typedef void *HGDIOBJ;
typedef DWORD COLORREF;

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)((c)&0xFF))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xFF))
#define CLR_INVALID 0xFFFFFFFFu

typedef struct RECT {
  LONG left, top, right, bottom;
} RECT, *LPRECT;
typedef struct POINT {
  LONG x, y;
} POINT, *LPPOINT;
typedef struct SIZE {
  LONG cx, cy;
} SIZE, *LPSIZE;

/* Documents. StartDocW returns the job id (> 0) or SP_ERROR. */
typedef struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
} DOCINFOW;
#define SP_ERROR (-1)

/* GetDeviceCaps indices. */
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115

/* Device technologies. */
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2

/* Raster capabilities. */
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000
#define RC_DIBTODEV 0x0200

/* Stock objects. */
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define DEFAULT_GUI_FONT 17

/* Pen styles (solid and null are drawn; others draw solid). */
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5
#define PS_INSIDEFRAME 6

/* Hatch styles. */
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
#define HS_DDI_MAX 6

/* Background modes and text alignment. */
#define TRANSPARENT 1
#define OPAQUE 2
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

/* Polygon fill modes. */
#define ALTERNATE 1
#define WINDING 2

/* Stretch modes. */
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

/* Raster operations (ternary, with the operation index in the high word). */
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define NOTSRCCOPY 0x00330008u
#define PATCOPY 0x00F00021u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

/* Font weights, character sets and qualities. */
#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define LF_FACESIZE 32

typedef struct LOGFONTW {
  LONG lfHeight; /* < 0: character (em) height; > 0: cell height; 0: default */
  LONG lfWidth;
  LONG lfEscapement; /* tenths of a degree, counter-clockwise */
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW;

/* Device-independent bitmaps. */
#define BI_RGB 0u
#define DIB_RGB_COLORS 0u

typedef struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight; /* > 0: bottom-up rows; < 0: top-down */
  WORD biPlanes;
  WORD biBitCount; /* 1, 4, 8, 24 or 32 */
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
} RGBQUAD;

typedef struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;

#ifdef __cplusplus
static_assert(sizeof(LOGFONTW) == 92);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);
#endif

/* Device contexts. pwszDriver: null or u"WINSPOOL" loads the queue's
 * graphics driver (QR770GI.dll in the driver directory); any other value is
 * the driver module to load (a name or a path). pwszDevice is the queue. */
QR770_EXTERN_C HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW *pdm);
QR770_EXTERN_C BOOL DeleteDC(HDC hdc);
/* New settings for the pages that follow (not inside a page): the driver is
 * enabled again and the open document handed over by DrvResetPDEV. */
QR770_EXTERN_C HDC ResetDCW(HDC hdc, const DEVMODEW *lpdm);
/* Passes an escape to the driver (DrvEscape); 0 when it has none. */
QR770_EXTERN_C int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData);
/* The application's abort procedure: called after each band the driver
 * takes while a page is played (the error code 0); answering FALSE ends the
 * page with failure. Null removes it. */
typedef BOOL (*ABORTPROC)(HDC hdc, int iError);
QR770_EXTERN_C int SetAbortProc(HDC hdc, ABORTPROC proc);
QR770_EXTERN_C int GetDeviceCaps(HDC hdc, int index);

QR770_EXTERN_C int StartDocW(HDC hdc, const DOCINFOW *lpdi);
QR770_EXTERN_C int EndDoc(HDC hdc);
QR770_EXTERN_C int AbortDoc(HDC hdc);
QR770_EXTERN_C int StartPage(HDC hdc);
QR770_EXTERN_C int EndPage(HDC hdc);

/* Drawing objects. */
QR770_EXTERN_C HBRUSH CreateSolidBrush(COLORREF color);
QR770_EXTERN_C HBRUSH CreateHatchBrush(int iHatch, COLORREF color);
QR770_EXTERN_C HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
QR770_EXTERN_C HFONT CreateFontIndirectW(const LOGFONTW *lplf);
QR770_EXTERN_C HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                 DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                 DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                                 DWORD iPitchAndFamily, LPCWSTR pszFaceName);
QR770_EXTERN_C HGDIOBJ GetStockObject(int i);
QR770_EXTERN_C HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
QR770_EXTERN_C BOOL DeleteObject(HGDIOBJ ho);

/* Drawing state. */
QR770_EXTERN_C COLORREF SetTextColor(HDC hdc, COLORREF color);
QR770_EXTERN_C COLORREF SetBkColor(HDC hdc, COLORREF color);
QR770_EXTERN_C int SetBkMode(HDC hdc, int mode);
QR770_EXTERN_C UINT SetTextAlign(HDC hdc, UINT align);
QR770_EXTERN_C int SetStretchBltMode(HDC hdc, int mode);
QR770_EXTERN_C int SetPolyFillMode(HDC hdc, int mode);

/* Drawing calls. FillRect and PatBlt fill up to, not including, the right
 * and bottom edges; Rectangle outlines the same pixels with the pen and fills
 * the inside, and without a pen fills one pixel less on the right and bottom,
 * as GDI does. */
QR770_EXTERN_C BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
QR770_EXTERN_C int FillRect(HDC hdc, const RECT *lprc, HBRUSH hbr);
QR770_EXTERN_C BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
QR770_EXTERN_C BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
QR770_EXTERN_C BOOL LineTo(HDC hdc, int x, int y);
QR770_EXTERN_C BOOL Polyline(HDC hdc, const POINT *apt, int cpt);
QR770_EXTERN_C BOOL Polygon(HDC hdc, const POINT *apt, int cpt);
QR770_EXTERN_C BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
QR770_EXTERN_C BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
/* Returns the number of source lines drawn, 0 on failure. The bits are
 * copied: the caller may free them when the call returns. */
QR770_EXTERN_C int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                                 int SrcWidth, int SrcHeight, const void *lpBits, const BITMAPINFO *lpbmi,
                                 UINT iUsage, DWORD rop);

/* PDF pages (our own calls): a page of a PDF file, drawn by the PDF renderer
 * into the bands, scaled to fill destRect (device pixels). The file is read
 * again when the page is played, so it must stay in place until EndPage.
 * pageIndex counts from 0. */
QR770_EXTERN_C BOOL QrDrawPdfPage(HDC hdc, LPCWSTR path, int pageIndex, const RECT *destRect);
/* Number of pages of a PDF file, or -1 when it cannot be read. */
QR770_EXTERN_C int QrGetPdfPageCount(LPCWSTR path);
/* Size of a page in points (1/72 inch). */
QR770_EXTERN_C BOOL QrGetPdfPageSize(LPCWSTR path, int pageIndex, double *width, double *height);

/* Tests only: the most memory a PDF page's render strip may take (0: the
 * default, 32 MiB). */
QR770_EXTERN_C void QrGdiSetStripBudgetForTesting(size_t bytes);
