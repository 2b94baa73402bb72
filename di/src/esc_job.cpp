// Builders of the job-level printer commands: start of job (K), raster packing
// (b), copies (n), page and job end (s) and the one-shot maintenance
// operations (c). Each copies its template and appends its parameters.
#include "esc_writer.h"

using difm::esc::build;
using difm::esc::Writer;

QR770_EXPORT DWORD DifmGetEsc_K(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length) {
  return build(h, 6000, capacity, dst, length, 0, false, [](Writer &) {});
}

QR770_EXPORT DWORD DifmGetEsc_b(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD flag) {
  if (flag > 1) return 0;
  return build(h, flag ? 6022 : 6021, capacity, dst, length, 0, false, [](Writer &) {});
}

QR770_EXPORT DWORD DifmGetEsc_n(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, WORD count) {
  return build(h, 6020, capacity, dst, length, 4, false, [count](Writer &w) {
    w.be16(count);
    w.zeros(2);
  });
}

// The value, when nonzero, replaces bytes 4..5 of the template (the page-end
// value or job-end parameter); kind 1 is the page end, 2 the job end.
QR770_EXPORT DWORD DifmGetEsc_s(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, WORD value, DWORD kind) {
  if (kind != 1 && kind != 2) return 0;
  if (!h || !length) return 0;
  auto tpl = difm::esc::find_template(h, kind == 1 ? 6013 : 6014);
  if (tpl.empty() || !dst || tpl.size() > capacity) return 0;
  if (value != 0 && tpl.size() < 6) return 0; // no room for the value inside the command
  Writer w(dst, capacity);
  w.bytes(tpl);
  if (value != 0) {
    dst[4] = static_cast<BYTE>(value >> 8);
    dst[5] = static_cast<BYTE>(value);
  }
  *length = static_cast<DWORD>(w.size());
  return 1;
}

// Selector 13 is a no-op: it succeeds when what the caller already holds fits.
QR770_EXPORT DWORD DifmGetEsc_c(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD selector) {
  static constexpr int kTemplate[13] = {6031, 6030, 6029, 0, 6033, 6032, 0, 6034, 6035, 6038, 6039, 6040, 6041};
  if (!h || !length) return 0;
  if (selector == 13) return *length <= capacity ? 1 : 0;
  if (selector > 12 || kTemplate[selector] == 0) return 0;
  return build(h, static_cast<std::uint32_t>(kTemplate[selector]), capacity, dst, length, 0, false, [](Writer &) {});
}
