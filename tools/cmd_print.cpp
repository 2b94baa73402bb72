// `qr770 print QUEUE FILE... [--copies N] [--pages RANGE] [--set FIELD=VALUE ...]
// [--actual-size]`: prints PDF files (each page drawn by the PDF renderer
// into the bands) and PNG or JPEG images (fitted to the printable area, or
// at their own resolution) through a printer device context, as an
// application prints, and says which job it became and where its bytes went.
// Every input is checked before anything is sent.
#include "command.h"
#include "settings_args.h"

#include "job_settings_fields.h"
#include "job_settings_ops.h"
#include "win/gdi.h"
#include "win/spool.h"
#include "win/text.h"

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qr770cli {
namespace {

using namespace jobsettings;

// ---- Inputs ----

struct Image {
  LONG width = 0, height = 0;
  std::vector<uint8_t> bgr; // top-down rows, 4-byte aligned
  // Bytes from one row to the next, padding included; set by alloc_rows.
  LONG stride = 0;
  double dpi_x = 0, dpi_y = 0; // 0: not stated
};

// A PDF is held as a path and a page count, and image stays null. A picture is held decoded in
// image and counts as one page.
struct Input {
  std::string path; // absolute
  enum class Kind { Pdf, Image } kind;
  int pages = 1;
  std::unique_ptr<Image> image;
};

// ok tells only whether the file could be opened. An empty file gives ok = true and an empty
// vector, so callers must test the size before they look at the bytes.
std::vector<uint8_t> read_all(const std::string &path, bool *ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = bool(in);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Width and height must be set before this is called, since both the row length and the buffer
// size come from them.
void alloc_rows(Image &img) {
  // Rounds the row up to a multiple of 4 bytes, as a 24-bit DIB needs: a width of 5 gives 15
  // bytes, (15 + 3) & ~3 = 16, so one byte of padding.
  img.stride = (img.width * 3 + 3) & ~3;
  img.bgr.assign(size_t(img.stride) * size_t(img.height), 0xFF);
}

// The resolution a PNG states in its pHYs chunk (pixels per metre).
void png_resolution(const std::vector<uint8_t> &file, Image &img) {
  // PNG stores its integers with the highest byte first. The caller must make sure that four bytes
  // can be read at the given place.
  auto be32 = [&](size_t at) {
    return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
  };
  // The walk starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the
  // data and a 4-byte checksum, so 12 bytes besides the data; the loop condition makes the length
  // and type readable and keeps the subtraction below from wrapping.
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t length = be32(at);
    // A length that reaches past the end of the file stops the search, and the resolution stays
    // "not stated".
    if (length > file.size() - at - 12) break;
    // The nine data bytes are the x value, the y value and a unit, so the unit sits at 8 + 8 = 16
    // from the start of the chunk, and 1 means metres. The length is tested before that byte is
    // read. With another unit the chunk is passed over and both values stay 0.
    if (!std::memcmp(&file[at + 4], "pHYs", 4) && length == 9 && file[at + 16] == 1) {
      // Pixels per metre times 0.0254 gives pixels per inch: 11811 becomes about 300.
      img.dpi_x = be32(at + 8) * 0.0254;
      img.dpi_y = be32(at + 12) * 0.0254;
      return;
    }
    if (!std::memcmp(&file[at + 4], "IDAT", 4)) return; // pHYs comes before the image data
    at += 12 + length;
  }
}

// Returns an empty string on success, otherwise the reason. The header is read first so that the
// size can be checked before memory is taken; the pixels are then decoded straight into the rows
// of img.
std::string load_png(const std::vector<uint8_t> &file, Image &img) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) return png.message;
  png.format = PNG_FORMAT_BGR;
  img.width = LONG(png.width);
  img.height = LONG(png.height);
  // The limit is 2^28 pixels, which at 3 bytes each is about 805 MB. The product is formed in 64
  // bits so that it cannot wrap before the comparison.
  if (img.width <= 0 || img.height <= 0 || uint64_t(img.width) * uint64_t(img.height) > (1ull << 28)) {
    // png_image_finish_read releases the reader's state itself; this path never gets there and has
    // to do it.
    png_image_free(&png);
    return "the image is empty or too large";
  }
  alloc_rows(img);
  // The output format has no alpha, so transparent parts are blended onto this colour and come out
  // as blank paper.
  png_color white{255, 255, 255};
  // The positive row stride writes the top row first, which matches the top-down layout that
  // draw_page declares.
  if (!png_image_finish_read(&png, &white, img.bgr.data(), img.stride, nullptr)) return png.message;
  png_resolution(file, img);
  return {};
}

// mgr must stay the first member: libjpeg hands back a pointer to it, and the error handler casts
// that pointer to the whole struct to reach jump and message.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Returns an empty string on success, otherwise the reason. libjpeg reports a fatal error through
// a callback that must not return, so errors come back here by longjmp to the setjmp below.
std::string load_jpeg(const std::vector<uint8_t> &file, Image &img) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  // The library's own handler would end the process. This one saves the text while the decoder
  // still exists and then jumps back into load_jpeg.
  err.mgr.error_exit = [](j_common_ptr c) {
    auto *e = reinterpret_cast<JpegError *>(c->err);
    e->mgr.format_message(c, e->message);
    longjmp(e->jump, 1);
  };
  // setjmp gives 0 when it is first called and 1 after the jump from error_exit. It has to come
  // before jpeg_create_decompress, because that call can already report an error through the same
  // handler.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return err.message;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
  jpeg_read_header(&cinfo, TRUE);
  // Asks for three components per pixel, so a grey or YCbCr file also arrives as RGB; the row
  // buffer and the swap below count on this. It must be set after the header is read, which
  // chooses a default, and before decompression starts.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  img.width = LONG(cinfo.output_width);
  img.height = LONG(cinfo.output_height);
  // The same limit as in load_png, tested before alloc_rows takes the memory. The decoder is
  // destroyed by hand because this return does not pass through the error path.
  if (uint64_t(img.width) * uint64_t(img.height) > (1ull << 28)) {
    jpeg_destroy_decompress(&cinfo);
    return "the image is too large";
  }
  alloc_rows(img);
  std::vector<uint8_t> row(size_t(img.width) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    // The row number is taken before the read, because jpeg_read_scanlines moves output_scanline
    // on.
    LONG y = LONG(cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, rows, 1);
    uint8_t *out = img.bgr.data() + size_t(y) * size_t(img.stride);
    for (LONG x = 0; x < img.width; ++x) {
      // The decoder delivers red, green, blue, while a 24-bit DIB holds blue, green, red, so the
      // outer two bytes change places.
      out[x * 3] = row[x * 3 + 2];
      out[x * 3 + 1] = row[x * 3 + 1];
      out[x * 3 + 2] = row[x * 3];
    }
  }
  // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per centimetre becomes 299.72 per
  // inch. Unit 0 gives only a ratio, so both values stay 0 and draw_page falls back to 96.
  if (cinfo.density_unit == 1) img.dpi_x = cinfo.X_density, img.dpi_y = cinfo.Y_density;
  if (cinfo.density_unit == 2) img.dpi_x = cinfo.X_density * 2.54, img.dpi_y = cinfo.Y_density * 2.54;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return {};
}

// Reads and checks one input; on failure returns why.
std::string open_input(const std::string &name, Input &in) {
  std::error_code ec;
  in.path = std::filesystem::absolute(name, ec).string();
  bool ok = false;
  std::vector<uint8_t> file = read_all(name, &ok);
  // A directory may open without an error and then read as empty, so it is tested for separately.
  if (!ok || std::filesystem::is_directory(name, ec)) return "cannot read '" + name + "'";
  // The leading bytes decide the kind, not the file's extension. In each of these tests the size
  // is compared first, so a very short file is not read past its end.
  if (file.size() >= 5 && !std::memcmp(file.data(), "%PDF-", 5)) {
    in.kind = Input::Kind::Pdf;
    std::u16string wpath = win::widen(in.path);
    // The bytes in file served only to recognise the kind. From here on the PDF is named by its
    // path, which draw_page uses again for each page.
    in.pages = QrGetPdfPageCount(wpath.c_str());
    if (in.pages < 1) return "'" + name + "' is not a readable PDF file";
    return {};
  }
  in.kind = Input::Kind::Image;
  in.image = std::make_unique<Image>();
  std::string error;
  if (file.size() >= 8 && !std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8))
    error = load_png(file, *in.image);
  else if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF)
    error = load_jpeg(file, *in.image);
  else
    return "'" + name + "' is neither a PDF, a PNG nor a JPEG file";
  if (!error.empty()) return "cannot read the image '" + name + "': " + error;
  return {};
}

// ---- Page ranges ("1-3,5,8-": pages of the whole job, from 1) ----

bool parse_number(const std::string &s, long &out) {
  // Digits only, so signs and spaces are refused. At most nine digits are taken, so the largest
  // value, 999999999, fits in a 32-bit long and std::stol has no reason to throw. On failure out
  // is left alone.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stol(s);
  return true;
}

// Appends page indices counted from 0, in the order asked for, and keeps repeats: "3,1-2" gives 2,
// 0, 1 and "2,2" prints page 2 twice. An empty range means the whole job. Returns an empty string
// on success.
std::string select_pages(const std::string &range, int total, std::vector<int> &pages) {
  if (range.empty()) {
    for (int i = 0; i < total; ++i) pages.push_back(i);
    return {};
  }
  size_t start = 0;
  // The test is <= so that a comma at the end yields one more, empty part, which is then refused:
  // for "1," start becomes 2, equal to the size.
  while (start <= range.size()) {
    size_t comma = range.find(',', start);
    std::string part = range.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t dash = part.find('-');
    long first = 0, last = 0;
    // Three forms are accepted: "5" sets last to first, "8-" sets last to total, and "1-3" gives
    // both ends. For "8-" with 10 pages the dash is at 1, first is 8 and last is 10, so indices 7
    // to 9 are added. "-3" is refused because the part before the dash is empty.
    bool ok = dash == std::string::npos ? parse_number(part, first) && (last = first, true)
                                        : parse_number(part.substr(0, dash), first) &&
                                              (dash + 1 == part.size() ? (last = total, true)
                                                                      : parse_number(part.substr(dash + 1), last));
    if (!ok || first < 1 || last < first) return "bad page range '" + range + "' (use e.g. 1-3,5,8-)";
    if (last > total)
      return "page range '" + range + "' is outside the document (" + std::to_string(total) +
             (total == 1 ? " page)" : " pages)");
    // The user counts pages from 1, the page list from 0.
    for (long p = first; p <= last; ++p) pages.push_back(int(p - 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return {};
}

// ---- Progress on a terminal ----

struct Progress {
  // Set by run when stderr is a terminal; otherwise draw and finish print nothing.
  bool shown = false;
  // page counts from 1 and is set by run, while band counts up through on_band. bands is only an
  // estimate from expected_bands.
  int page = 0, pages = 0, band = 0, bands = 1;
  void draw() const {
    if (!shown) return;
    const int width = 30;
    // The finished pages plus the finished share of the current one, over the page count: page 2
    // of 4 with band 3 of 6 gives (1 + 0.5) / 4 = 0.375, and so 11 of 30 marks. The inner limit of
    // 1.0 keeps the bar within its page when more bands are played than expected.
    double done = pages ? (page - 1 + std::min(1.0, double(band) / std::max(1, bands))) / pages : 1.0;
    int filled = int(done * width + 0.5);
    // The precision cuts the run of # to filled characters and the padded empty string makes up
    // the rest, so that run must be at least width long. The carriage return draws over the same
    // line.
    std::fprintf(stderr, "\r[%.*s%*s] page %d/%d band %d/%d ", filled, "##############################",
                 width - filled, "", page, pages, band, bands);
    std::fflush(stderr);
  }
  void finish() const {
    if (shown) std::fprintf(stderr, "\n");
  }
};
Progress g_progress; // the abort procedure has no context argument

// GDI calls the abort procedure while it prints, and each call is counted as one band. It must
// return TRUE, since FALSE cancels the job.
BOOL on_band(HDC, int) {
  ++g_progress.band;
  g_progress.draw();
  return TRUE;
}

// The bands a page will be played in, as the driver cuts it.
int expected_bands(HANDLE printer, HDC dc, bool landscape) {
  // In landscape the bands are cut across the width of the page, so the horizontal size is the one
  // that is divided.
  int extent = GetDeviceCaps(dc, landscape ? HORZRES : VERTRES);
  if (ReadPrinterDword(printer, u"APGI_DWBANDINGFLAG", 0) == 1 || extent <= 0) return 1;
  DWORD lines = ReadPrinterDword(printer, u"APGD_DWBANDHEIGHT", 114);
  // A stored height of 0 would divide by zero below.
  if (!lines) lines = 114;
  // Rounds up so that a last, partly filled band counts too: 7000 lines at 114 give (7000 + 113) /
  // 114 = 62, as 61 bands cover only 6954.
  return int((DWORD(extent) + lines - 1) / lines);
}

// ---- Placement ----

RECT fit(double w, double h, int areaW, int areaH) {
  // The smaller of the two scales keeps the whole picture inside the area and its proportions
  // unchanged. With w = 2000, h = 1000 and an area of 4800 x 6600 the scale is 2.4, the size 4800
  // x 2400, and y = 2100 centres it. w and h must be above 0; a very thin picture still gets one
  // pixel.
  double s = std::min(areaW / w, areaH / h);
  int dw = std::max(1, int(w * s + 0.5)), dh = std::max(1, int(h * s + 0.5));
  int x = (areaW - dw) / 2, y = (areaH - dh) / 2;
  return RECT{x, y, x + dw, y + dh};
}

// Draws one page, where index counts from 0 within its own file. Positions are in device pixels
// from the corner of the printable area. On false, run cancels the whole job.
bool draw_page(HDC dc, const Input &in, int index, bool actual) {
  const int areaW = GetDeviceCaps(dc, HORZRES), areaH = GetDeviceCaps(dc, VERTRES);
  const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  if (in.kind == Input::Kind::Pdf) {
    std::u16string wpath = win::widen(in.path);
    double w = 0, h = 0;
    // A size of 0 or less is refused because fit divides by it.
    if (!QrGetPdfPageSize(wpath.c_str(), index, &w, &h) || w <= 0 || h <= 0) return false;
    RECT dest;
    if (actual) {
      // The PDF page is the sheet: its top-left corner on the paper's.
      int x = -GetDeviceCaps(dc, PHYSICALOFFSETX), y = -GetDeviceCaps(dc, PHYSICALOFFSETY);
      // PDF sizes are in points, 72 to the inch: a 612 x 792 page at 600 dots per inch becomes
      // 5100 x 6600 pixels.
      dest = RECT{x, y, x + int(w / 72 * dpiX + 0.5), y + int(h / 72 * dpiY + 0.5)};
    } else {
      dest = fit(w / 72 * dpiX, h / 72 * dpiY, areaW, areaH);
    }
    return QrDrawPdfPage(dc, wpath.c_str(), index, &dest);
  }
  const Image &img = *in.image;
  RECT dest;
  if (actual) {
    // At the image's own resolution (96 dots per inch when it states none), centred.
    double ix = img.dpi_x > 0 ? img.dpi_x : 96, iy = img.dpi_y > 0 ? img.dpi_y : 96;
    // The pixel count over the image's resolution gives inches, and times the printer's resolution
    // gives device pixels: 1200 pixels at 300 dpi on a 600 dpi printer take 2400. The two
    // directions are scaled separately, since their resolutions can differ.
    int dw = std::max(1, int(img.width * dpiX / ix + 0.5)), dh = std::max(1, int(img.height * dpiY / iy + 0.5));
    // An image larger than the area gets a negative left or top edge and so hangs over opposite
    // sides equally.
    dest = RECT{(areaW - dw) / 2, (areaH - dh) / 2, (areaW - dw) / 2 + dw, (areaH - dh) / 2 + dh};
  } else {
    dest = fit(img.width, img.height, areaW, areaH);
  }
  // No row length is passed to GDI: it works one out from the width and the bit count, padded to 4
  // bytes. That has to agree with the stride from alloc_rows.
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = img.width;
  bmi.bmiHeader.biHeight = -img.height; // top-down
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 24;
  bmi.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, HALFTONE);
  // The call returns the number of lines copied, so 0 or less counts as a failure.
  return StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, img.width,
                       img.height, img.bgr.data(), &bmi, DIB_RGB_COLORS, SRCCOPY) > 0;
}

// ---- The job's record in the spooler ----

struct JobRecord {
  std::string result, output;
  DWORD size = 0;
};

// Asks for the size first and then for the list, and copies what is needed out of the buffer
// before it goes away. Returns false when the list cannot be read or the job is not in it; run
// then reports the result as "unknown".
bool find_job(const std::u16string &printer, DWORD id, JobRecord &job) {
  DWORD needed = 0, count = 0;
  QrEnumJobs(printer.c_str(), nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed + 16);
  if (!QrEnumJobs(printer.c_str(), buf.data(), DWORD(buf.size()), &needed, &count)) return false;
  const auto *jobs = reinterpret_cast<const QR770_JOB_ENTRY *>(buf.data());
  for (DWORD i = 0; i < count; ++i) {
    if (jobs[i].JobId != id) continue;
    // No result text is taken to mean that the job has not finished, and run does not treat
    // "pending" as a failure.
    job.result = jobs[i].pResult ? win::narrow(jobs[i].pResult) : "pending";
    job.output = jobs[i].pOutput ? win::narrow(jobs[i].pOutput) : "";
    job.size = jobs[i].Size;
    return true;
  }
  return false;
}

// Closes the printer on whichever return run takes. In run it is declared before the device
// context's closer, so the context is deleted first and the printer closed after it.
struct PrinterHandle {
  HANDLE h = nullptr;
  ~PrinterHandle() {
    if (h) ClosePrinter(h);
  }
};

constexpr const char *kUsage =
    "usage: qr770 print QUEUE FILE... [--copies N] [--pages RANGE] [--set FIELD=VALUE ...] [--actual-size]\n"
    "                  [--form-record FILE.ofe [--form-name NAME]]\n"
    "                  [--form FILE.ofe [--form-mode 2|3] [--form-sub-mode 1|2] [--form-page N] [--delete-form]]";

// The form overlay options, turned into the job settings fields they stand
// for: the overlay switch is bit 31 of nFormMode, the mode its low 4 bits,
// bit 0x10 deletes the form file once it has been read; a negative nFormPage
// pins every page to the form page in its low 16 bits.
struct FormOptions {
  // At most one of record and print may be set; apply refuses both together.
  std::string record, print, name;
  long mode = 0, sub_mode = 0, page = -1; // 0 and -1: not given
  bool remove = false;

  bool any() const { return !record.empty() || !print.empty(); }

  // Returns nothing on success, otherwise the reason. Without a form file the form fields in s are
  // left as they were, so values from --set stand. On an error s may already be partly changed,
  // and the caller must not go on with it.
  std::optional<std::string> apply(JOB_SETTINGS &s) const {
    if (!record.empty() && !print.empty()) return "--form-record and --form cannot be used together";
    if (!any()) {
      if (!name.empty() || mode || sub_mode || page >= 0 || remove)
        return "the form options need --form-record FILE.ofe or --form FILE.ofe";
      return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(record.empty() ? print : record, ec);
    if (ec) return "bad form file path";
    std::u16string wpath = win::widen(path.string());
    // The test is >= so that one element is left for the closing zero.
    if (wpath.size() >= std::size(s.szFormPath)) return "the form file path is too long";
    std::u16string wname = win::widen(name);
    if (wname.size() >= std::size(s.szFormName)) return "the form name is too long (at most 31 characters)";
    // The whole array is cleared first, so nothing of an earlier, longer path remains behind the
    // new one and the copy ends in a zero.
    std::fill(std::begin(s.szFormPath), std::end(s.szFormPath), u'\0');
    std::copy(wpath.begin(), wpath.end(), s.szFormPath);
    uint32_t bits = 0x80000000u;
    if (!record.empty()) {
      if (mode || sub_mode || page >= 0 || remove)
        return "--form-mode, --form-sub-mode, --form-page and --delete-form go with --form";
      // Recording is mode 1, so nFormMode becomes 0x80000001. --form-mode accepts only 2 and 3, so
      // this value cannot be asked for by number.
      bits |= 1u;
      std::fill(std::begin(s.szFormName), std::end(s.szFormName), u'\0');
      std::copy(wname.begin(), wname.end(), s.szFormName);
      s.nFormPage = 0;
    } else {
      if (!name.empty()) return "--form-name goes with --form-record";
      // The mode is 2 unless one was given. Together with --delete-form this makes 0x80000012.
      bits |= static_cast<uint32_t>(mode ? mode : 2);
      if (remove) bits |= 0x10u;
      if (sub_mode) s.dwFormSubMode = static_cast<DWORD>(sub_mode);
      // The top bit is what tells "form page 0" from "no page given": page 5 is stored as
      // 0x80000005 and page 0 as 0x80000000, both negative as INT, while a plain 0 pins nothing.
      s.nFormPage = page >= 0 ? static_cast<INT>(0x80000000u | static_cast<uint32_t>(page)) : 0;
    }
    s.nFormMode = static_cast<INT>(bits);
    return std::nullopt;
  }
};

int run(const Args &args) {
  std::string queue, range;
  std::vector<std::string> files;
  FieldChanges changes;
  long copies = 0;
  bool actual = false;
  FormOptions form;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s\n", kUsage);
      return 0;
    } else if (a == "--copies") {
      // The test for a missing value comes first, so args[i + 1] is not read past the end; i moves
      // on only after the value is accepted. 32767 is the largest number the SHORT in dmCopies can
      // hold.
      if (i + 1 == args.size() || !parse_number(args[i + 1], copies) || copies < 1 || copies > 32767)
        return fail("--copies needs a number from 1 to 32767");
      ++i;
    } else if (a == "--pages") {
      if (i + 1 == args.size()) return fail("--pages needs a range such as 1-3,5");
      range = args[++i];
    } else if (a == "--set") {
      if (i + 1 == args.size()) return fail("--set needs FIELD=VALUE");
      // Changes are only collected here. They are applied once the starting settings have been
      // loaded from the printer.
      if (auto error = add_field_change(args[++i], changes)) return fail(*error);
    } else if (a == "--actual-size") {
      actual = true;
    } else if (a == "--form-record" || a == "--form" || a == "--form-name") {
      if (i + 1 == args.size()) return fail(a + " needs a value");
      (a == "--form-record" ? form.record : a == "--form" ? form.print : form.name) = args[++i];
    } else if (a == "--form-mode") {
      if (i + 1 == args.size() || !parse_number(args[i + 1], form.mode) || (form.mode != 2 && form.mode != 3))
        return fail("--form-mode needs 2 (merged by the driver) or 3 (the form sent first)");
      ++i;
    } else if (a == "--form-sub-mode") {
      if (i + 1 == args.size() || !parse_number(args[i + 1], form.sub_mode) || (form.sub_mode != 1 && form.sub_mode != 2))
        return fail("--form-sub-mode needs 1 or 2");
      ++i;
    } else if (a == "--form-page") {
      if (i + 1 == args.size() || !parse_number(args[i + 1], form.page) || form.page < 0 || form.page > 0xFFFF)
        return fail("--form-page needs a form page id from 0 to 65535 (see 'qr770 form info')");
      ++i;
    } else if (a == "--delete-form") {
      form.remove = true;
    } else if (a.rfind("--", 0) == 0) {
      return fail("print: unknown option '" + a + "'");
    } else if (queue.empty()) {
      // The first argument that is not an option is the queue and the later ones are files.
      // Options may stand anywhere between them.
      queue = a;
    } else {
      files.push_back(a);
    }
  }
  if (queue.empty() || files.empty()) {
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
  }

  // Every file is read and every page counted before anything is sent.
  std::vector<Input> inputs(files.size());
  struct PageRef {
    size_t input;
    int index;
  };
  // The pages of the files in one row, which is what --pages counts: with files of 3 and 2 pages,
  // page 4 is the first page of the second file, PageRef{1, 0}.
  std::vector<PageRef> all;
  for (size_t i = 0; i < files.size(); ++i) {
    if (std::string error = open_input(files[i], inputs[i]); !error.empty()) return fail(error);
    for (int p = 0; p < inputs[i].pages; ++p) all.push_back(PageRef{i, p});
  }
  std::vector<int> chosen;
  if (std::string error = select_pages(range, int(all.size()), chosen); !error.empty()) return fail(error);

  std::u16string wqueue = win::widen(queue);
  PrinterHandle printer;
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(wqueue.c_str(), &printer.h, &use))
    return fail("cannot open printer '" + queue + "': " + QrSpoolLastErrorText());

  // The settings the application starts from (the user's, the printer's or
  // the defaults), with the changes asked for, checked as the driver will.
  JOB_SETTINGS settings{};
  if (ChooseRenderingJobSettings(nullptr, printer.h, &settings) == Source::None)
    return fail("no job settings for '" + queue + "': the device information file cannot be read");
  for (auto &[field, value] : changes)
    if (auto error = ParseField(&settings, *field, value))
      return fail("bad value for " + std::string(field->name) + ": " + *error);
  // Applied after the --set changes, so --copies wins over a copy count given there. The form
  // options follow for the same reason.
  if (copies) settings.dm.dmCopies = SHORT(copies);
  if (auto error = form.apply(settings)) return fail(*error);
  // apply refuses a mode without --form, so a mode that gets here belongs to a form being printed.
  if (form.mode) {
    // The graphics driver prints every form job in the printer's overlay
    // mode (3 when the printer names none): a different request is refused
    // rather than silently changed.
    DWORD type = 0, value = 0, needed = 0;
    long used = 3;
    // The value counts only if it was read and has exactly the size of a DWORD; otherwise 3 stays.
    // Only the low four bits name the mode.
    if (GetPrinterDataW(printer.h, u"APGI_DWOVERLAYTYPE", &type, reinterpret_cast<BYTE *>(&value), sizeof value,
                        &needed) == ERROR_SUCCESS && needed == sizeof value)
      used = long(value & 0xFu);
    if (used != form.mode)
      return fail("this printer prints with a form in mode " + std::to_string(used) +
                  " (printer data APGI_DWOVERLAYTYPE); --form-mode " + std::to_string(form.mode) + " cannot be used");
  }
  ValidationReport report;
  // Validation may change settings in place. Repairs are reported and the job goes on with the
  // repaired values, while a refusal stops it before a device context exists.
  if (!ValidateJobSettings(&settings, printer.h, &report))
    return fail("the job settings are refused, nothing sent: " + std::string(RefusalText(report.refusal)));
  for (const auto &c : report.repaired)
    std::fprintf(stderr, "qr770: %s repaired: %s -> %s\n", c.field.c_str(), c.before.c_str(), c.after.c_str());

  HDC dc = CreateDCW(nullptr, wqueue.c_str(), nullptr, &settings.dm);
  if (!dc) return fail("cannot open a device context on '" + queue + "' (is the graphics driver QR770GI installed?)");
  // Deletes the device context on every return from here on, including those after AbortDoc.
  struct DcCloser {
    HDC dc;
    ~DcCloser() { DeleteDC(dc); }
  } dc_closer{dc};

  // Three files starting with a.pdf give the document name "a.pdf (+2)".
  std::string doc_name = std::filesystem::path(files[0]).filename().string();
  if (files.size() > 1) doc_name += " (+" + std::to_string(files.size() - 1) + ")";
  std::u16string wdoc = win::widen(doc_name);
  // The struct holds only a pointer to the name, so wdoc has to live until StartDocW has been
  // called.
  DOCINFOW doc{sizeof(DOCINFOW), wdoc.c_str(), nullptr, nullptr, 0};
  // The counters are global, so they are reset before the abort procedure can be called for this
  // job.
  g_progress = Progress{};
  g_progress.shown = isatty(STDERR_FILENO);
  g_progress.pages = int(chosen.size());
  if (g_progress.shown) SetAbortProc(dc, on_band);
  // A positive return value is the job's number, which find_job later looks up in the spooler's
  // list.
  int job = StartDocW(dc, &doc);
  if (job <= 0) return fail("the printer refused the job: " + std::string(QrSpoolLastErrorText()));
  const bool landscape = settings.dm.dmOrientation == DMORIENT_LANDSCAPE;
  for (size_t n = 0; n < chosen.size(); ++n) {
    // chosen holds positions in all, and the entry found there leads to the file and the page
    // within it.
    const PageRef &ref = all[size_t(chosen[n])];
    g_progress.page = int(n + 1);
    // on_band only counts up, so the count must go back to 0 before the page starts.
    g_progress.band = 0;
    g_progress.bands = expected_bands(printer.h, dc, landscape);
    g_progress.draw();
    if (StartPage(dc) <= 0) {
      g_progress.finish();
      // Once StartDocW has succeeded, a page that fails must cancel the document before run
      // returns. finish comes first so that the message starts on a line of its own.
      AbortDoc(dc);
      return fail("job " + std::to_string(job) + ": page " + std::to_string(n + 1) + " could not be started; the job is cancelled");
    }
    if (!draw_page(dc, inputs[ref.input], ref.index, actual)) {
      g_progress.finish();
      AbortDoc(dc);
      // This message names the page within its own file, whereas the other two give its position
      // in the job.
      return fail("job " + std::to_string(job) + ": cannot draw page " + std::to_string(ref.index + 1) + " of '" +
                  files[ref.input] + "'; the job is cancelled");
    }
    if (EndPage(dc) <= 0) {
      g_progress.finish();
      AbortDoc(dc);
      return fail("job " + std::to_string(job) + ": page " + std::to_string(n + 1) + " failed in the driver; the job is cancelled");
    }
  }
  g_progress.finish();
  if (EndDoc(dc) <= 0) return fail("job " + std::to_string(job) + " could not be ended: " + QrSpoolLastErrorText());

  JobRecord record;
  // Looked up after EndDoc, when the document is complete. A missing record does not make the
  // command fail.
  if (!find_job(wqueue, DWORD(job), record)) record.result = "unknown";
  std::printf("job %d: %zu page%s, %u bytes, %s", job, chosen.size(), chosen.size() == 1 ? "" : "s", record.size,
              record.result.c_str());
  if (!record.output.empty()) std::printf(", sent to %s", record.output.c_str());
  std::printf("\n");
  // Any other text is taken as the reason for a failure and sets the exit status; the summary line
  // has been printed by then in either case.
  if (record.result != "printed" && record.result != "pending" && record.result != "unknown")
    return fail("job " + std::to_string(job) + " failed: " + record.result);
  return 0;
}

const Registrar registrar({"print", "print QUEUE FILE... [--copies N] [--pages RANGE] [--set F=V] [--actual-size] [--form…]",
                           "print PDF, PNG or JPEG files through the graphics driver", run});

} // namespace
} // namespace qr770cli
