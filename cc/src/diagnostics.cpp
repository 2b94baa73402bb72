// Line logs and their bitmaps: rows of (3 x width + 3) & ~3 bytes, grown by
// 5000 rows when a line number reaches the capacity, written top-down at
// close. Files are created exclusively and never through a symbolic link.
#include "diagnostics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mcc4 {
namespace {

// Collects raster lines in memory, one buffer per log kind held in the context, and later turns
// each buffer into a numbered bitmap file. The two line loggers get their destination from
// log_row, which uses the record's current nLine as the row index and sizes the buffer.
// write_log_bitmap reads nLine again as the row count, then empties the log once the file is
// written. dump_rgb_line bypasses these buffers and writes the current planes straight to disk.
constexpr uint32_t kGrowRows = 5000;
// The log's byte count must fit in 28 bits.
constexpr size_t kMaxLogBytes = (1u << 28) - 1;

// Returns null when the line can't be logged, so callers must check. The pointer holds only until
// the next call, since growing may move the buffer.
uint8_t *log_row(MCC4_CONTEXT &ctx, LogKind kind, uint32_t w) {
  LineLog &log = ctx.logs[static_cast<int>(kind)];
  int32_t line = ctx.param->nLine;
  if (line < 0) return nullptr;
  uint32_t stride = (3 * w + 3) & ~3u;
  if (log.stride != stride || log.width != w) {
    // First row, or the width changed: start the log afresh.
    log.rows.clear();
    // Capacity 0 makes the test below true for any line, so the buffer is sized with the new
    // stride.
    log.capacity_rows = 0;
    log.stride = stride;
    log.width = w;
  }
  if (static_cast<uint32_t>(line) >= log.capacity_rows) {
    uint64_t rows = (static_cast<uint64_t>(line) / kGrowRows + 1) * kGrowRows;
    if (rows * stride > kMaxLogBytes) return nullptr; // too long to log: the line is left out
    log.rows.resize(static_cast<size_t>(rows) * stride);
    log.capacity_rows = static_cast<uint32_t>(rows);
  }
  return log.rows.data() + static_cast<size_t>(line) * stride;
}

// write may accept fewer bytes than asked, so this loops until all are out.
bool write_all(int fd, const void *data, size_t n) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  while (n) {
    ssize_t k = ::write(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Stores the low byte first whatever the host's byte order, as BMP requires.
void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string subfolder(const char *name) {
  std::string dir = diagnostic_folder();
  ::mkdir(dir.c_str(), 0700);
  dir += "/";
  dir += name;
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

} // namespace

std::string diagnostic_folder() {
  const char *dir = getenv("QR770_CC_DIAG_DIR");
  if (dir && *dir) return dir;
  const char *tmp = getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

void log_rgb_line(MCC4_CONTEXT &ctx, LogKind kind, uint32_t w) {
  uint8_t *row = log_row(ctx, kind, w);
  if (!row) return;
  const uint8_t *r = ctx.rgb.data(), *g = r + w, *b = g + w;
  for (uint32_t x = 0; x < w; ++x) {
    row[3 * x] = b[x];
    row[3 * x + 1] = g[x];
    row[3 * x + 2] = r[x];
  }
}

void log_ink_line(MCC4_CONTEXT &ctx, uint32_t w) {
  uint8_t *row = log_row(ctx, LogKind::Ink, w);
  if (!row) return;
  bool four = ctx.planes == 4;
  // With a single plane, that plane is taken as black and the other inks count as 0.
  const uint8_t *k = ctx.ink.data() + (four ? 3u * w : 0u);
  for (uint32_t x = 0; x < w; ++x) {
    int c = four ? ctx.ink[x] : 0, m = four ? ctx.ink[w + x] : 0, y = four ? ctx.ink[2u * w + x] : 0;
    // Ink subtracts from white: yellow 100 and black 50 leave blue 105, while 200 and 100 would
    // give -45 and stop at 0.
    row[3 * x] = static_cast<uint8_t>(std::max(0, 255 - y - k[x]));     // blue
    row[3 * x + 1] = static_cast<uint8_t>(std::max(0, 255 - m - k[x])); // green
    row[3 * x + 2] = static_cast<uint8_t>(std::max(0, 255 - c - k[x])); // red
  }
}

bool write_log_bitmap(MCC4_CONTEXT &ctx, LogKind kind) {
  static const char *names[3] = {"MccIniRGB", "MccLutRGB", "MccRltCMYK"};
  LineLog &log = ctx.logs[static_cast<int>(kind)];
  if (log.stride == 0) return false; // nothing was logged
  int32_t line = ctx.param->nLine;
  // An nLine of 1200 writes rows 0 to 1199; the clamp keeps the count within the buffer.
  uint32_t rows = static_cast<uint32_t>(std::clamp<int64_t>(line, 0, log.capacity_rows));
  uint32_t width = log.width;
  size_t data = static_cast<size_t>(rows) * log.stride;

  std::string dir = subfolder("LogBmp");
  int fd = -1;
  // Takes the first free number from 000 to 999; an error other than an existing name ends the
  // search.
  for (int n = 0; n < 1000 && fd < 0; ++n) {
    char name[32];
    snprintf(name, sizeof name, "/%s%03d.bmp", names[static_cast<int>(kind)], n);
    fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  uint8_t header[62] = {'B', 'M'};
  put32(header + 2, static_cast<uint32_t>(62 + data));
  put32(header + 10, 62);
  put32(header + 14, 40);
  put32(header + 18, width);
  // A negative height marks the rows as top-down, matching the buffer's order.
  put32(header + 22, static_cast<uint32_t>(-static_cast<int32_t>(rows)));
  header[26] = 1;  // planes
  header[28] = 24; // bits per pixel
  put32(header + 34, static_cast<uint32_t>(data));
  put32(header + 38, 2834);
  put32(header + 42, 2834);
  header[54] = header[55] = header[56] = 255; // then 0 and four zero bytes
  bool ok = write_all(fd, header, sizeof header) && write_all(fd, log.rows.data(), data);
  ::close(fd);
  if (ok) {
    log.rows.clear();
    log.rows.shrink_to_fit();
    // Stride 0 marks the log as empty; after a failed write the rows stay for another attempt.
    log.stride = 0;
    log.width = 0;
    log.capacity_rows = 0;
  }
  return ok;
}

void dump_rgb_line(MCC4_CONTEXT &ctx, uint32_t w) {
  std::string dir = subfolder("BMPOUT");
  static const char *planes[3] = {"R", "G", "B"};
  for (int c = 0; c < 3; ++c) {
    std::string path = dir + "/RGBData_" + planes[c] + ".txt";
    // Truncation means each call replaces the previous line's dump.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    write_all(fd, ctx.rgb.data() + static_cast<size_t>(c) * w, w);
    ::close(fd);
  }
}

} // namespace mcc4
