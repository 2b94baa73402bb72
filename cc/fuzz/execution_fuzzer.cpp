// Fuzz target: hostile parameter records (settings, widths, formats, flags,
// replacement tables, profile blocks), lines changed between calls, and
// preview bitmaps with hostile headers. The harness caps the width so that
// the buffers it hands over stay small, and sizes every buffer it passes as
// the record describes, as the callers do.
#include "QR770CC.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Reader {
  const uint8_t *p;
  size_t n;
  template <class T>
  T get() {
    T v{};
    size_t k = n < sizeof v ? n : sizeof v;
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

void fuzz_preview(Reader &r) {
  int32_t w = r.get<uint8_t>() % 40, h = r.get<uint8_t>() % 40;
  size_t stride = (3 * static_cast<size_t>(w) + 3) & ~static_cast<size_t>(3);
  std::vector<uint8_t> src(40 + stride * h), dst(src.size());
  uint32_t header = 40;
  std::memcpy(&src[0], &header, 4);
  std::memcpy(&src[4], &w, 4);
  std::memcpy(&src[8], &h, 4);
  src[14] = r.get<uint8_t>() & 1 ? 24 : r.get<uint8_t>();
  uint32_t compression = r.get<uint8_t>() & 1 ? 0 : r.get<uint8_t>();
  std::memcpy(&src[16], &compression, 4);
  for (size_t i = 40; i < src.size(); ++i) src[i] = r.get<uint8_t>();
  uint8_t colour[80];
  for (uint8_t &b : colour) b = r.get<uint8_t>();
  // Mostly sensible gamma values so the adjustments run.
  int32_t gamma = r.get<uint8_t>() % 5;
  std::memcpy(colour + 32, &gamma, 4);
  MCC4Preview(src.data(), dst.data(), colour);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  Reader r{data, size};
  if (r.get<uint8_t>() == 0x50) { // 'P'
    fuzz_preview(r);
    return 0;
  }
  MCC4_PARAM p{};
  std::memcpy(&p.color, r.p, r.n < 96 ? r.n : 96);
  r.p += r.n < 96 ? r.n : 96;
  r.n -= r.n < 96 ? r.n : 96;
  // Settings that reach deep into the pipeline more often than chance would.
  if (r.get<uint8_t>() & 1) {
    p.color.nPlanes = (r.get<uint8_t>() & 1) ? 4 : 1;
    p.color.nHalftone = 1 + r.get<uint8_t>() % 3;
    p.color.nGamma = 1 + r.get<uint8_t>() % 3;
    static const int32_t media[] = {1, 2, 4, 5};
    p.color.nMedia = media[r.get<uint8_t>() % 4];
    static const int32_t matching[] = {0, 2, 6, 6};
    p.color.nMatching = matching[r.get<uint8_t>() % 4];
    p.color.nMatchingSub = r.get<uint8_t>() % 4;
    p.color.nFilter = r.get<uint8_t>() % 5;
    p.color.bNoLut = r.get<uint8_t>() % 2;
  }
  p.dwWidth = r.get<uint16_t>() % 700;
  static const uint32_t formats[] = {1, 2, 0x40000001u, 0x40000002u, 0x80000001u, 0x80000002u, 0, 3};
  p.dwInFormat = formats[r.get<uint8_t>() % 8];
  p.dwDevFlag = r.get<uint32_t>() & ~(MCC4_DEV_DUMP_RGB | MCC4_DEV_LOG_INPUT | MCC4_DEV_LOG_TABLE | MCC4_DEV_LOG_INK);
  if (r.get<uint8_t>() & 1) p.dwDevFlag = MCC4_DEV_NO_HALFTONE;
  std::memcpy(p.byDuty, r.p, r.n < 4 ? r.n : 4);
  r.get<uint32_t>();
  std::memcpy(p.byDutyMix, r.p, r.n < 4 ? r.n : 4);
  r.get<uint32_t>();
  std::vector<RECEIPTCOL_ENTRY> entries(r.get<uint8_t>() % 8);
  for (auto &e : entries) e = r.get<RECEIPTCOL_ENTRY>();
  p.nReplace = static_cast<int>(entries.size()) - (r.get<uint8_t>() % 2) * 20; // sometimes negative
  p.pReplace = entries.empty() ? nullptr : entries.data();
  MCC4_PROFILE_INFO info{};
  info.nSize = (r.get<uint8_t>() & 1) ? 536 : 0;
  info.nResolution = (r.get<uint8_t>() & 1) ? 1200 : 600;
  const char16_t path[] = u"relative.icm";
  std::memcpy(info.szPath, path, sizeof path);
  p.pProfile = (r.get<uint8_t>() & 1) ? &info : nullptr;

  MCC4_CONTEXT *ctx = MCC4Init(&p);
  if (!ctx) return 0;
  uint32_t init_width = p.dwWidth;
  // Buffers as large as the widest line the context accepts.
  size_t w = init_width ? init_width : 10240;
  std::vector<uint8_t> line(4 * w), out(4 * w);
  int lines = 1 + r.get<uint8_t>() % 6;
  for (int y = 0; y < lines; ++y) {
    p.nLine = r.get<uint8_t>() & 1 ? y : static_cast<int32_t>(r.get<uint16_t>()) - 100;
    uint8_t change = r.get<uint8_t>();
    if (change & 1) p.dwWidth = r.get<uint16_t>() % (init_width + 2); // may exceed: must be refused
    if (change & 2) p.dwInFormat = formats[r.get<uint8_t>() % 8];
    if (change & 4) p.color.nFilter = r.get<uint8_t>() % 5;
    if (change & 8) p.color.nPlanes = r.get<uint8_t>() % 7;
    if (p.dwWidth > init_width) p.dwWidth = r.get<uint8_t>() & 1 ? init_width + 1 : init_width;
    for (auto &b : line) b = r.n ? r.get<uint8_t>() : static_cast<uint8_t>(y * 37);
    std::memset(out.data(), 0, out.size());
    MCC4Execution(ctx, line.data(), out.data());
  }
  MCC4Close(ctx);
  return 0;
}
