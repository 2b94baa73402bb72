// A printer device context: the loaded driver instance, the drawing state an
// application sets (selected brush, pen and font, colours, modes, current
// position), the document phase, and the current page as a list of recorded
// drawing calls with their page bounds, played into the driver at EndPage.
#pragma once
#include "device.h"
#include "fonts.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qrgdi {

// ---- Application drawing objects ----
struct LogBrush {
  enum class Kind { Solid, Hatch, Null } kind = Kind::Solid;
  COLORREF color = 0xFFFFFF;
  int hatch = 0;
};
struct LogPen {
  int style = PS_SOLID;
  int width = 0; // 0 and 1: one-pixel (cosmetic) lines
  COLORREF color = 0;
};
struct GdiObject {
  enum class Type { Brush, Pen, Font } type;
  LogBrush brush;
  LogPen pen;
  LOGFONTW font{};
  bool stock = false;
};
Registry<GdiObject> &gdi_objects();
GdiObject *gdi_object(HGDIOBJ h);

// ---- Recorded drawing calls (page coordinates) ----
struct BkState {
  COLORREF color = 0xFFFFFF;
  bool transparent = false;
};
struct FillRecord { // PatBlt, FillRect, Rectangle without a pen
  RECTL rect;
  LogBrush brush;
  ULONG rop3;
  BkState bk;
};
struct PathRecord { // Rectangle with a pen, Polygon, Polyline, LineTo
  std::vector<Path::Figure> figures;
  std::optional<LogBrush> fill;
  std::optional<LogPen> pen;
  int fill_mode = ALTERNATE;
  BkState bk;
};
struct TextRecord {
  const ResolvedFont *font; // owned by the context's font cache
  TextLayout layout;
  std::u16string text;
  COLORREF color;
  std::optional<COLORREF> opaque; // background colour when OPAQUE
};
struct ImageRecord { // StretchDIBits: the source rectangle copied, top-down
  std::shared_ptr<std::vector<uint8_t>> bits;
  LONG width, height, stride;
  ULONG format; // BMF_32BPP, red in the lowest byte
  RECTL dest;   // may be mirrored (right < left, bottom < top)
  int mode;
  DWORD rop;
  LogBrush brush;
};
struct PdfRecord {
  std::string path;
  int page;
  RECTL dest;
};
struct Record {
  RECTL bounds; // page pixels the call may touch
  std::variant<FillRecord, PathRecord, TextRecord, ImageRecord, PdfRecord> op;
};

enum class Phase { Idle, Document, Page };

struct DeviceContext {
  std::unique_ptr<Device> device = std::make_unique<Device>();
  std::u16string queue, port;
  std::unique_ptr<FontCache> fonts;
  bool own_printer = false;
  bool has_port = false;
  // The queue's interface driver, told of document events as GDI does.
  HMODULE config_module = nullptr;
  PFN document_event = nullptr;

  // Drawing state.
  LogBrush brush;
  LogPen pen;
  LOGFONTW font{};
  HGDIOBJ selected_brush = nullptr, selected_pen = nullptr, selected_font = nullptr;
  COLORREF text_color = 0, bk_color = 0xFFFFFF;
  int bk_mode = OPAQUE;
  UINT text_align = TA_LEFT | TA_TOP;
  int stretch_mode = BLACKONWHITE;
  int fill_mode = ALTERNATE;
  POINT position{0, 0};

  // Document and page.
  Phase phase = Phase::Idle;
  DWORD job_id = 0;
  bool spooler_job = false;
  std::vector<Record> page;
  ABORTPROC abort_proc = nullptr; // called after each band

  HDC handle() { return reinterpret_cast<HDC>(this); }
  SURFOBJ *surface() { return EngLockSurface(device->hsurf); }
  BkState bk() const { return BkState{bk_color, bk_mode == TRANSPARENT}; }
};

Registry<DeviceContext> &device_contexts();
DeviceContext *dc_from_handle(HDC h);

// Plays the recorded page into the driver: DrvStartPage, then band by band
// (DrvStartBanding / DrvNextBand) or whole (DrvSendPage).
bool play_page(DeviceContext &dc);

} // namespace qrgdi
