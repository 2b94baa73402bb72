// The page set-up command (p): the 40-byte payload that tells the printer the
// paper kind, the page and printable area in dots, gaps, raster line size,
// source, media and finishing flags, computed from a job settings record.
#include "esc_writer.h"
#include "job_settings.h"

#include <cstring>

namespace {

using i64 = long long;

// A length in 0.1 mm as dots at `dpi` (truncating), and rounded up.
i64 dots(i64 length, i64 dpi) { return dpi * (length * 1000 / 254) / 1000; }
i64 dots_up(i64 length, i64 dpi) { return dpi * ((length * 1000 + 253) / 254) / 1000; }

std::uint8_t kind_code(std::uint32_t k) {
  switch (k) {
  case 1: return 1;
  case 2: case 7: return 2;
  case 3: case 9: case 18: return 3;
  case 16: return 16;
  case 17: return 17;
  case 19: return 19;
  case 128: return 128;
  case 129: return 129;
  case 130: case 132: return 130;
  case 131: return 131;
  default: return 0;
  }
}

std::uint8_t media_code(int media, std::uint32_t k) {
  int column;
  switch (k) {
  case 0: column = 0; break;
  case 1: column = 1; break;
  case 2: column = 2; break;
  case 3: column = 3; break;
  case 7: column = 4; break;
  default: return 0;
  }
  static constexpr std::uint8_t kPlain[5] = {1, 4, 4, 1, 1};
  static constexpr std::uint8_t kGlossy[5] = {1, 5, 5, 1, 1};
  static constexpr std::uint8_t kMatte[5] = {2, 4, 4, 2, 2};
  static constexpr std::uint8_t kSynthetic[5] = {3, 4, 4, 3, 3};
  switch (media) {
  case 1: return kPlain[column];
  case 1001: return kGlossy[column];
  case 2: return kMatte[column];
  case 4: return kSynthetic[column];
  default: return 0;
  }
}

bool is_job_settings(const void *record) {
  static constexpr char16_t kSignature[6] = u"QR770";
  return std::memcmp(static_cast<const BYTE *>(record) + JOB_SETTINGS_PUBLIC_SIZE, kSignature, sizeof kSignature) == 0;
}

void page_setup_payload(const JOB_SETTINGS &s, DWORD mode, std::uint8_t out[40]) {
  const PAPER_INFO &p = s.PaperInfo;
  const std::uint32_t k = p.dwPaperKind;
  const i64 R = s.dm.dmYResolution, X = s.dm.dmPrintQuality;
  const bool label_kind = k == 0 || k == 8 || k == 16; // gapped stock measured with its side offsets
  auto put16 = [out](int at, i64 v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
  };

  i64 width = label_kind ? (i64(p.dwRightOffset) + p.dwLeftOffset + p.dwPaperWidth) * 1000 / 254
                         : i64(p.dwPaperWidth) * 1000 / 254;
  i64 top = k == 8 ? R * 20 / 1000 : dots_up(p.dwTopMargin, R);
  i64 printable_length = k == 8 ? dots(i64(p.dwPrintableLength) + 10, R) : dots(p.dwPrintableLength, R);
  i64 left;
  if (k == 0 || k == 16)
    left = ((i64(p.dwLeftOffset) + p.dwLeftMargin) * 1000 + 253) / 254;
  else if (k == 8)
    left = (i64(p.dwLeftOffset) * 1000 - 7747) / 254;
  else
    left = (i64(p.dwLeftMargin) * 1000 + 253) / 254;
  i64 printable_width = k == 8 ? dots(i64(p.dwPrintableWidth) + 16, X) : dots(p.dwPrintableWidth, X);
  if (mode != 2 && k != 8 && k != 9) {
    // The print path lets the printer place the page: fixed top, margins folded into the length.
    printable_length = printable_length + dots(p.dwBottomMargin, R) + dots_up(p.dwTopMargin, R) - R * 59 / 1000 -
                       R * 60 / 1000;
    top = R * 60 / 1000;
  }

  std::memset(out, 0, 40);
  out[0] = kind_code(k);
  out[1] = 3;
  put16(2, dots(p.dwPaperLength, R));
  put16(4, X * width / 1000);
  put16(6, top);
  put16(8, printable_length);
  put16(10, X * left / 1000);
  put16(12, printable_width);
  put16(14, label_kind ? dots(p.dwGap, R) : 0);
  const bool gapped = k == 1 || k == 3 || k == 9 || k == 17 || k == 18 || k == 19;
  put16(16, gapped ? dots(p.dwGap, R) : 0);
  put16(18, ((printable_width & 0xFFFF) + 63) / 64 * 8);

  std::uint8_t source = s.dm.dmDefaultSource == 4 ? 16 : 0;
  source = static_cast<std::uint8_t>(source + media_code(s.color.nMedia, k));
  if (s.color.dwColorMode & 0x4) source ^= 0x80;
  out[20] = source;

  std::uint8_t flags = 0;
  if (s.color.nPlanes == 1) flags += 8;
  if (s.bRotate180 == 1) flags += 2;
  const DWORD pe = s.dwPageEndFlags;
  if (s.bPageEndAction && ((pe & (0x1 | 0x2 | 0x10)) || ((pe & 0x20) && (s.dwPageEndCountA || s.dwPageEndCountB))))
    flags += 16;
  out[21] = flags;
  out[22] = s.nPageParam < 0 ? 0 : static_cast<std::uint8_t>(s.nPageParam);
  out[23] = static_cast<std::uint8_t>(s.dwJobEndParam);
  out[24] = static_cast<std::uint8_t>(p.bNoMargins);
  out[25] = k == 18 ? 1 : 0;
  put16(26, static_cast<std::uint16_t>(s.wPageParam26));
  put16(30, X);
  put16(32, R);
  put16(34, 1200);
  put16(36, 1200);
}

} // namespace

// A record that is not this driver's settings is taken as a ready-made 32-byte
// payload and copied as it stands; the command's length word then says 32.
QR770_EXPORT DWORD DifmGetEsc_p(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, const void *settings,
                                DWORD mode) {
  if (!settings) return 0;
  if (!is_job_settings(settings)) {
    return difm::esc::build(h, 6017, capacity, dst, length, 32, false, [dst, settings](difm::esc::Writer &w) {
      w.bytes({static_cast<const std::uint8_t *>(settings), 32});
      if (w.ok() && w.size() >= 4 + 32) { // the length word counts what follows the 4-byte frame
        std::size_t payload = w.size() - 4;
        dst[2] = static_cast<BYTE>(payload);
        dst[3] = static_cast<BYTE>(payload >> 8);
      }
    });
  }
  JOB_SETTINGS s;
  std::memcpy(&s, settings, sizeof s);
  return difm::esc::build(h, 6017, capacity, dst, length, 40, false, [&s, mode](difm::esc::Writer &w) {
    std::uint8_t payload[40];
    page_setup_payload(s, mode, payload);
    w.bytes(payload);
  });
}
