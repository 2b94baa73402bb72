// Whole-job throughput of the print path: a 100 x 150 mm label drawn
// through a printer device context, banded by the graphics driver, colour
// converted, halftoned and encoded by the command library, until the job's
// last byte is at its port. Three kinds of label (mostly white, flat
// colours, a full photo) at 600 and 1200 dpi, each beside a baseline drawn
// in the same run: the same page drawn with cairo into one page-sized
// image in memory. Then the peak resident memory of a 1 m long label at
// 1200 dpi, which the bands bound, not the page.
// Usage: print_job_bench [REPEATS]   (the best of REPEATS runs, default 3)
#include "job_settings_ops.h"
#include "win/driver.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/spool.h"
#include "win/text.h"

#include <cairo.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::u16string kQueue = u"Bench";
constexpr DWORD kLongPaperId = 385; // a stored paper added for the 1 m label

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

[[noreturn]] void die(const std::string &what) {
  std::fprintf(stderr, "print_job_bench: %s\n", what.c_str());
  std::exit(1);
}

// ---- The printer ----

void install_printer(const std::string &root) {
  setenv("QR770_ROOT", root.c_str(), 1);
  std::u16string port = win::widen(root + "/job.prn"), driver = u"Korvo QM-R7700", dir = win::widen(QrDriverDirectory());
  QR770_PRINTER_SETUP setup{kQueue.c_str(), port.c_str(), driver.c_str(), dir.c_str(), nullptr, nullptr};
  if (!QrAddPrinter(&setup)) die("cannot add the printer");
  HMODULE ui = LoadLibraryW(u"QR770UI.dll");
  using PrinterEvent = BOOL (*)(LPCWSTR, INT, DWORD, LPARAM);
  auto event = ui ? reinterpret_cast<PrinterEvent>(reinterpret_cast<void *>(GetProcAddress(ui, "DrvPrinterEvent"))) : nullptr;
  if (!event || event(kQueue.c_str(), PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0) != TRUE)
    die("cannot install the printer data");
  // A 1 m long paper beside the stored ones: the 100 mm label, made long.
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(kQueue.c_str(), &printer, &all)) die("cannot open the printer");
  std::vector<PAPER_INFO> papers = jobsettings::ReadStoredPapers(printer);
  PAPER_INFO label{};
  if (!jobsettings::FindStoredPaper(printer, 2, &label)) die("no 100 x 150 mm label (paper 2) stored");
  label.dwPaperId = kLongPaperId;
  label.dwPaperLength = 10000;
  label.dwPrintableLength = label.dwPaperLength - label.dwTopMargin - label.dwBottomMargin;
  papers.push_back(label);
  DWORD count = DWORD(papers.size());
  SetPrinterDataW(printer, u"APUI_PAPERINFO", REG_BINARY, reinterpret_cast<const BYTE *>(papers.data()),
                  DWORD(papers.size() * sizeof(PAPER_INFO)));
  SetPrinterDataW(printer, u"APUI_PAPERNUM", REG_DWORD, reinterpret_cast<const BYTE *>(&count), sizeof count);
  ClosePrinter(printer);
}

JOB_SETTINGS settings_for(DWORD paper, SHORT dpi) {
  JOB_SETTINGS s{};
  jobsettings::LoadDefaultJobSettings(&s);
  s.dm.dmPaperSize = SHORT(paper);
  s.dm.dmPrintQuality = s.dm.dmYResolution = dpi;
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  OpenPrinterW(kQueue.c_str(), &printer, &use);
  bool ok = jobsettings::ValidateJobSettings(&s, printer);
  ClosePrinter(printer);
  if (!ok) die("the benchmark's job settings are refused");
  return s;
}

// ---- The label's content ----

struct Picture {
  LONG width, height, stride;
  std::vector<uint8_t> bgr;
};

// A photo-like picture: gradients, a sun, hills and a fine noise texture.
Picture make_picture(LONG w, LONG h) {
  Picture p{w, h, (w * 3 + 3) & ~3, {}};
  p.bgr.resize(size_t(p.stride) * size_t(h));
  uint32_t seed = 12345;
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      double u = double(x) / w, v = double(y) / h, n = double(seed >> 24) / 255.0 - 0.5;
      double r = 0.2 + 0.7 * v + 0.1 * n, g = 0.3 + 0.4 * std::sin(6 * u + 3 * v) * 0.5 + 0.1 * n,
             b = 0.8 - 0.5 * v + 0.1 * n;
      if (v > 0.6 + 0.1 * std::sin(9 * u)) r = 0.15 + 0.1 * n, g = 0.45 + 0.2 * n, b = 0.12;
      if (std::hypot(u - 0.7, v - 0.3) < 0.1) r = 1, g = 0.85, b = 0.3;
      uint8_t *px = &p.bgr[size_t(y) * size_t(p.stride) + size_t(x) * 3];
      px[0] = uint8_t(std::lround(std::fmin(1, std::fmax(0, b)) * 255));
      px[1] = uint8_t(std::lround(std::fmin(1, std::fmax(0, g)) * 255));
      px[2] = uint8_t(std::lround(std::fmin(1, std::fmax(0, r)) * 255));
    }
  return p;
}

struct Rect {
  LONG x, y, w, h;
  COLORREF c;
};

// The flat parts of each kind, in page pixels of a w x h printable area.
std::vector<Rect> flat_parts(int kind, LONG w, LONG h) {
  std::vector<Rect> r;
  if (kind == 0) {
    // Mostly white: rules at the top and bottom, one under the header and a
    // barcode of thin bars (with the text below, about 5 % of the page has
    // ink). No element runs the page's length, so white bands stay white.
    LONG t = std::max<LONG>(2, w / 400);
    r.push_back({0, 0, w, t, 0});
    r.push_back({0, h - t, w, t, 0});
    r.push_back({w / 20, h / 5, w * 9 / 10, t, 0});
    LONG bar = std::max<LONG>(1, w / 300);
    for (int i = 0; i < 90; ++i)
      if ((i * 7) % 3) r.push_back({w / 10 + i * 3 * bar, h * 3 / 4, bar * (1 + i % 3), h / 8, 0});
  } else if (kind == 1) {
    // Flat colours: the page in eight solid stripes.
    const COLORREF colours[] = {RGB(0, 255, 255), RGB(255, 0, 255), RGB(255, 255, 0), RGB(0, 0, 0),
                                RGB(255, 0, 0),   RGB(0, 160, 0),   RGB(0, 0, 255),   RGB(128, 128, 128)};
    for (int i = 0; i < 8; ++i) r.push_back({0, h * i / 8, w, h * (i + 1) / 8 - h * i / 8, colours[i]});
  }
  return r;
}

const char16_t *kLines[] = {u"Alpine Sunset Herbal Tea", u"Organic loose-leaf blend, 250 g",
                            u"Lot 2026-1218-0042   Best before 12/2028", u"Store dry and cool."};

void draw_gdi(HDC dc, int kind, const Picture &picture) {
  const LONG w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
  for (const Rect &r : flat_parts(kind, w, h)) {
    HBRUSH b = CreateSolidBrush(r.c);
    RECT rc{r.x, r.y, r.x + r.w, r.y + r.h};
    FillRect(dc, &rc, b);
    DeleteObject(b);
  }
  if (kind == 0) {
    HFONT font = CreateFontW(-(h / 40), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < 4; ++i) {
      const char16_t *line = kLines[i];
      TextOutW(dc, w / 20, h / 4 + i * (h / 25), line, int(std::char_traits<char16_t>::length(line)));
    }
    SelectObject(dc, old);
    DeleteObject(font);
  }
  if (kind == 2) {
    BITMAPINFO bmi{};
    bmi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), picture.width, -picture.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, 0, 0, w, h, 0, 0, picture.width, picture.height, picture.bgr.data(), &bmi, DIB_RGB_COLORS, SRCCOPY);
  }
}

// The baseline: the same page drawn with cairo into one page-sized image.
double draw_baseline(LONG w, LONG h, int kind, const Picture &picture) {
  auto t0 = Clock::now();
  cairo_surface_t *page = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t *cr = cairo_create(page);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  for (const Rect &r : flat_parts(kind, w, h)) {
    cairo_set_source_rgb(cr, GetRValue(r.c) / 255.0, GetGValue(r.c) / 255.0, GetBValue(r.c) / 255.0);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
  }
  if (kind == 0) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, h / 40.0);
    for (int i = 0; i < 4; ++i) {
      cairo_move_to(cr, w / 20.0, h / 4.0 + i * (h / 25) + h / 40.0);
      std::string text = win::narrow(kLines[i]);
      cairo_show_text(cr, text.c_str());
    }
  }
  if (kind == 2) {
    // cairo wants 32-bit pixels: the picture converted once, as the engine does.
    cairo_surface_t *src = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    uint8_t *d = cairo_image_surface_get_data(src);
    int stride = cairo_image_surface_get_stride(src);
    for (LONG y = 0; y < picture.height; ++y)
      for (LONG x = 0; x < picture.width; ++x) {
        const uint8_t *s = &picture.bgr[size_t(y) * size_t(picture.stride) + size_t(x) * 3];
        std::memcpy(d + size_t(y) * size_t(stride) + size_t(x) * 4, s, 3);
      }
    cairo_surface_mark_dirty(src);
    cairo_scale(cr, double(w) / picture.width, double(h) / picture.height);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_surface_destroy(src);
  }
  cairo_destroy(cr);
  cairo_surface_flush(page);
  cairo_surface_destroy(page);
  return seconds_since(t0);
}

struct JobTime {
  double seconds;
  LONG width, height;
};

// One job of one page: from the start of the document to its end (the last
// byte at the port). The device context is opened before the clock starts.
JobTime print_job(const JOB_SETTINGS &s, int kind, const Picture &picture) {
  HDC dc = CreateDCW(nullptr, kQueue.c_str(), nullptr, &s.dm);
  if (!dc) die("cannot open a device context");
  JobTime t{0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
  DOCINFOW doc{sizeof(DOCINFOW), u"bench", nullptr, nullptr, 0};
  auto t0 = Clock::now();
  if (StartDocW(dc, &doc) <= 0 || StartPage(dc) <= 0) die("cannot start the job");
  draw_gdi(dc, kind, picture);
  if (EndPage(dc) <= 0 || EndDoc(dc) <= 0) die("the job failed");
  t.seconds = seconds_since(t0);
  DeleteDC(dc);
  return t;
}

long peak_rss_kb_of_child(const std::function<void()> &work) {
  std::fflush(stdout); // the child must not print the parent's buffered lines again
  pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status)) die("the 1 m label job failed");
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // One core: the whole run stays on the CPU it started on.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);

  char tmpl[] = "/tmp/qr770-bench-XXXXXX";
  if (!mkdtemp(tmpl)) die("cannot make a temporary store");
  const std::string root = tmpl;
  install_printer(root);
  const Picture picture = make_picture(1181, 1772); // 300 dpi over the label

  const char *kinds[] = {"mostly white", "flat colours", "full photo"};
  std::printf("whole job, 100 x 150 mm label (paper 2), one core, best of %d\n", repeats);
  std::printf("%-5s %-13s %9s %8s %8s %8s %11s %11s %7s\n", "dpi", "kind", "pixels", "job s", "MP/s", "pages/s",
              "baseline s", "base MP/s", "ratio");
  double white1200 = 0, photo1200 = 0;
  for (SHORT dpi : {SHORT(600), SHORT(1200)}) {
    JOB_SETTINGS s = settings_for(2, dpi);
    for (int kind = 0; kind < 3; ++kind) {
      JobTime best{1e9, 0, 0};
      double base = 1e9;
      for (int r = 0; r < repeats; ++r) {
        JobTime t = print_job(s, kind, picture);
        if (t.seconds < best.seconds) best = t;
        base = std::min(base, draw_baseline(t.width, t.height, kind, picture));
      }
      double mp = double(best.width) * best.height / 1e6;
      std::printf("%-5d %-13s %9.2fM %8.3f %8.1f %8.2f %11.3f %11.1f %6.1fx\n", dpi, kinds[kind], mp, best.seconds,
                  mp / best.seconds, 1 / best.seconds, base, mp / base, best.seconds / base);
      if (dpi == 1200 && kind == 0) white1200 = best.seconds;
      if (dpi == 1200 && kind == 2) photo1200 = best.seconds;
    }
  }
  std::printf("goals at 1200 dpi: mostly white %.3f s (< 0.3 s: %s), full photo %.3f s (< 2 s: %s)\n", white1200,
              white1200 < 0.3 ? "met" : "missed", photo1200, photo1200 < 2 ? "met" : "missed");

  // The 1 m label, flat colours, in a child so its peak is its own.
  JOB_SETTINGS longLabel = settings_for(kLongPaperId, 1200);
  long kb = peak_rss_kb_of_child([&] {
    JobTime t = print_job(longLabel, 1, picture);
    std::printf("1 m label at 1200 dpi, flat colours: %ld x %ld pixels, %.2f s\n", long(t.width), long(t.height), t.seconds);
    std::fflush(stdout);
  });
  JOB_SETTINGS probe = longLabel;
  HDC dc = CreateDCW(nullptr, kQueue.c_str(), nullptr, &probe.dm);
  double page_mb = dc ? double(GetDeviceCaps(dc, HORZRES)) * GetDeviceCaps(dc, VERTRES) * 4 / 1048576.0 : 0;
  if (dc) DeleteDC(dc);
  std::printf("peak resident memory of that job's process: %.1f MiB (the page at 32 bits per pixel: %.0f MiB)\n",
              kb / 1024.0, page_mb);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
