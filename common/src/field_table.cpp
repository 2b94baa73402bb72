// The named field table of the job settings record and the conversion of a
// field's value to and from text.
#include "job_settings_fields.h"

#include "win/text.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace jobsettings {
namespace {

// The member name becomes both the text name and the offset, so the two cannot drift apart when a
// member is renamed. F takes direct members. FD reaches into dm but leaves that prefix out of the
// name, so the field is found as "dmCopies" and not "dm.dmCopies".
#define F(member, kind, count) Field{#member, offsetof(JOB_SETTINGS, member), FieldKind::kind, count}
#define FD(member, kind, count) Field{#member, offsetof(JOB_SETTINGS, dm.member), FieldKind::kind, count}
// Nested members carry their parent in the name, such as "PaperInfo.dwGap", and their offset is
// the parent's offset plus the member's own, so every offset counts from the start of the whole
// record.
#define FP(member, kind, count) \
  Field{"PaperInfo." #member, offsetof(JOB_SETTINGS, PaperInfo) + offsetof(PAPER_INFO, member), FieldKind::kind, count}
#define FC(member, kind, count) \
  Field{"color." #member, offsetof(JOB_SETTINGS, color) + offsetof(COLOR_BLOCK, member), FieldKind::kind, count}

// The count is in elements of the kind, not in bytes: dmFormName is Text 32, which spans 64 bytes
// and holds 31 characters plus the closing zero. ParseField collects U8 and Bytes values in
// 64-byte buffers, so those counts must stay at 64 or below; the largest here is 28. The
// validation report lists repairs in the order of this table.
const Field kFields[] = {
    FD(dmDeviceName, Text, 32), FD(dmSpecVersion, U16, 1), FD(dmDriverVersion, U16, 1), FD(dmSize, U16, 1),
    FD(dmDriverExtra, U16, 1), FD(dmFields, U32, 1), FD(dmOrientation, I16, 1), FD(dmPaperSize, I16, 1),
    FD(dmPaperLength, I16, 1), FD(dmPaperWidth, I16, 1), FD(dmScale, I16, 1), FD(dmCopies, I16, 1),
    FD(dmDefaultSource, I16, 1), FD(dmPrintQuality, I16, 1), FD(dmColor, I16, 1), FD(dmDuplex, I16, 1),
    FD(dmYResolution, I16, 1), FD(dmTTOption, I16, 1), FD(dmCollate, I16, 1), FD(dmFormName, Text, 32),
    FD(dmLogPixels, U16, 1), FD(dmBitsPerPel, U32, 1), FD(dmPelsWidth, U32, 1), FD(dmPelsHeight, U32, 1),
    FD(dmNup, U32, 1), FD(dmDisplayFrequency, U32, 1), FD(dmICMMethod, U32, 1), FD(dmICMIntent, U32, 1),
    FD(dmMediaType, U32, 1), FD(dmDitherType, U32, 1), FD(dmReserved1, U32, 1), FD(dmReserved2, U32, 1),
    FD(dmPanningWidth, U32, 1), FD(dmPanningHeight, U32, 1),

    F(szSignature, Text, 8), F(dwJobEndParam, U32, 1), F(nPageParam, I32, 1), F(bInchUnits, U32, 1),
    F(bScaling, U32, 1), F(bRotate180, U32, 1),

    FP(dwReserved0, U32, 1), FP(dwPaperId, U32, 1), FP(szPaperName, Text, 64), FP(dwPaperFlags, U32, 1),
    FP(dwPaperKind, U32, 1), FP(bNoMargins, U32, 1), FP(dwPaperWidth, U32, 1), FP(dwPaperLength, U32, 1),
    FP(dwPrintableWidth, U32, 1), FP(dwPrintableLength, U32, 1), FP(dwTopMargin, U32, 1),
    FP(dwBottomMargin, U32, 1), FP(dwLeftMargin, U32, 1), FP(dwRightMargin, U32, 1), FP(dwGap, U32, 1),
    FP(dwLeftOffset, U32, 1), FP(dwRightOffset, U32, 1), FP(dwUnit, U32, 1), FP(reserved196, Bytes, 28),

    F(dwUserPaperCount, U32, 1), F(dwReserved484, U32, 1),

    FC(nPlanes, I32, 1), FC(dwReplace, U32, 1), FC(nDensityC, I32, 1), FC(nDensityM, I32, 1),
    FC(nDensityY, I32, 1), FC(nDensityK, I32, 1), FC(nBrightness, I32, 1), FC(nContrast, I32, 1),
    FC(nMatching, I32, 1), FC(nMatchingSub, I32, 1), FC(nGamma, I32, 1), FC(nHalftone, I32, 1),
    FC(nMedia, I32, 1), FC(bNoLut, I32, 1), FC(bMonoTone, I32, 1), FC(nTone, I32, 1), FC(bVivid, I32, 1),
    FC(nFilter, I32, 1), FC(byColorSelection, U8, 4), FC(dwMatchingRequest, U32, 1), FC(dwColorMode, U32, 1),
    FC(reserved84, Bytes, 12),

    F(szPresetName, Text, 64), F(dwPresetIndex, U32, 1), F(dwPagesPerSheet, U32, 1), F(bLayoutOption, U32, 1),
    F(dwLayoutMode, U32, 1), F(bPageEndAction, U32, 1), F(dwPageEndCountA, U32, 1),
    F(dwPageEndCountB, U32, 1), F(dwPageEndFlags, U32, 1), F(nFormMode, I32, 1), F(dwFormSubMode, U32, 1),
    F(szFormName, Text, 32), F(szFormPath, Text, 260), F(nFormPage, I32, 1), F(wPageParam26, I16, 1),
    F(reserved1342, Bytes, 2), F(dwMonitorNotice, U32, 1), F(bMonochrome, U32, 1), F(bFormOption, U32, 1),
    F(dwReserved1356, U32, 1), F(dwOrientationLock, U32, 1), F(reserved1364, Bytes, 20),
};

#undef F
#undef FD
#undef FP
#undef FC

const BYTE *at(const JOB_SETTINGS &r, const Field &f) { return reinterpret_cast<const BYTE *>(&r) + f.offset; }
BYTE *at(JOB_SETTINGS *r, const Field &f) { return reinterpret_cast<BYTE *>(r) + f.offset; }

// Copying the bytes out avoids any demand on the alignment of p, and avoids reading the record
// through a pointer of another type.
template <typename T> T load(const BYTE *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

const char kHex[] = "0123456789abcdef";

// Accepts an optional sign, then decimal digits or 0x and hex digits, so "-0x10" gives -16. The
// whole text must be consumed: "12a", a lone "0x" and the empty text give nullopt. The range of
// the target field is left to store_integer.
std::optional<long long> parse_integer(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  unsigned long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // The limit of 2^40 lies far above every field's range, yet low enough that the cast and the
  // negation below cannot overflow. A refused conversion, or characters left after the digits, end
  // here too.
  if (ec != std::errc() || end != s.data() + s.size() || v > (1ull << 40)) return std::nullopt;
  long long out = static_cast<long long>(v);
  return negative ? -out : out;
}

// The sense is the reverse of parse_integer: nullopt means the value was stored, and a text is the
// reason it was not. Nothing is written on refusal.
std::optional<std::string> store_integer(BYTE *p, FieldKind kind, long long v) {
  long long lo = 0, hi = 0;
  switch (kind) {
  case FieldKind::U8: lo = 0, hi = 0xFF; break;
  case FieldKind::U16: lo = 0, hi = 0xFFFF; break;
  case FieldKind::I16: lo = -32768, hi = 32767; break;
  case FieldKind::U32: lo = 0, hi = 0xFFFFFFFFll; break;
  case FieldKind::I32: lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max(); break;
  default: return "not a number field";
  }
  // The check must come before the narrowing casts, which would otherwise wrap silently: 40000 for
  // an I16 field would be stored as -25536.
  if (v < lo || v > hi) return "out of range " + std::to_string(lo) + ".." + std::to_string(hi);
  switch (kind) {
  case FieldKind::U8: *p = static_cast<BYTE>(v); break;
  // A local of the exact field width is copied, so the neighbouring members stay untouched and p
  // needs no alignment.
  case FieldKind::U16: { WORD w = static_cast<WORD>(v); std::memcpy(p, &w, 2); break; }
  case FieldKind::I16: { SHORT w = static_cast<SHORT>(v); std::memcpy(p, &w, 2); break; }
  case FieldKind::U32: { DWORD w = static_cast<DWORD>(v); std::memcpy(p, &w, 4); break; }
  case FieldKind::I32: { INT w = static_cast<INT>(v); std::memcpy(p, &w, 4); break; }
  default: break;
  }
  return std::nullopt;
}

} // namespace

std::span<const Field> Fields() { return kFields; }

// The match is exact, including case and any "PaperInfo." or "color." prefix. The result points
// into the static table, so it stays valid and must not be freed; an unknown name gives nullptr.
const Field *FindField(std::string_view name) {
  for (const Field &f : kFields)
    if (name == f.name) return &f;
  return nullptr;
}

// The text is in the form that ParseField reads back: decimal numbers, comma-separated bytes,
// plain text or hex pairs. ValidateJobSettings compares these texts before and after to find what
// was repaired.
std::string FormatField(const JOB_SETTINGS &record, const Field &field) {
  const BYTE *p = at(record, field);
  switch (field.kind) {
  case FieldKind::U16: return std::to_string(load<WORD>(p));
  case FieldKind::I16: return std::to_string(load<SHORT>(p));
  case FieldKind::U32: return std::to_string(load<DWORD>(p));
  case FieldKind::I32: return std::to_string(load<INT>(p));
  case FieldKind::U8: {
    std::string s;
    for (size_t i = 0; i < field.count; ++i) s += (i ? "," : "") + std::to_string(p[i]);
    return s;
  }
  case FieldKind::Text: {
    std::u16string w;
    for (size_t i = 0; i < field.count; ++i) {
      WCHAR c = load<WCHAR>(p + 2 * i);
      // Text ends at the first zero or after count characters, so a field without a closing zero
      // is not read past its end.
      if (!c) break;
      w.push_back(c);
    }
    return win::narrow(w);
  }
  case FieldKind::Bytes: {
    std::string s;
    for (size_t i = 0; i < field.count; ++i) {
      // The high half of the byte comes first, so 0x5A is written as "5a".
      s.push_back(kHex[p[i] >> 4]);
      s.push_back(kHex[p[i] & 15]);
    }
    return s;
  }
  }
  return {};
}

// Returns nullopt on success and the reason on refusal. Each kind converts and checks the complete
// text before it touches the record, so a refused value leaves the record as it was.
std::optional<std::string> ParseField(JOB_SETTINGS *record, const Field &field, std::string_view text) {
  BYTE *p = at(record, field);
  switch (field.kind) {
  case FieldKind::U16:
  case FieldKind::I16:
  case FieldKind::U32:
  case FieldKind::I32: {
    auto v = parse_integer(text);
    if (!v) return "not a number: '" + std::string(text) + "'";
    return store_integer(p, field.kind, *v);
  }
  case FieldKind::U8: {
    BYTE values[64] = {};
    size_t n = 0;
    while (true) {
      // Without a further comma the position is npos and substr takes the rest as the last piece.
      // A trailing comma leaves an empty piece, which parse_integer refuses.
      size_t comma = text.find(',');
      std::string_view piece = text.substr(0, comma);
      auto v = parse_integer(piece);
      if (!v || *v < 0 || *v > 255) return "not a byte: '" + std::string(piece) + "'";
      // Checked before the store, so n never passes the field's count and the index stays inside
      // values.
      if (n == field.count) return "more than " + std::to_string(field.count) + " values";
      values[n++] = static_cast<BYTE>(*v);
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
    // A list that is too short is refused as well, unlike the hex form below, which fills up with
    // zeros.
    if (n != field.count) return "expected " + std::to_string(field.count) + " comma-separated values";
    std::memcpy(p, values, n);
    return std::nullopt;
  }
  case FieldKind::Text: {
    std::u16string w = win::widen(text);
    // Equality is refused too, since one place is kept for the closing zero: a count of 32 allows
    // 31 characters.
    if (w.size() >= field.count) return "longer than " + std::to_string(field.count - 1) + " characters";
    // Clearing the whole field first removes the tail of a longer old text and supplies the
    // closing zero.
    std::memset(p, 0, field.count * sizeof(WCHAR));
    std::memcpy(p, w.data(), w.size() * sizeof(WCHAR));
    return std::nullopt;
  }
  case FieldKind::Bytes: {
    // Fewer bytes than the field holds are accepted. "abcdef" is three bytes and is refused for
    // the two-byte reserved1342.
    if (text.size() % 2 || text.size() / 2 > field.count)
      return "expected up to " + std::to_string(field.count) + " bytes in hex";
    BYTE values[64] = {};
    for (size_t i = 0; i < text.size(); i += 2) {
      auto v = parse_integer(std::string("0x") + std::string(text.substr(i, 2)));
      if (!v) return "not hex: '" + std::string(text) + "'";
      values[i / 2] = static_cast<BYTE>(*v);
    }
    // The full count is copied, not just the bytes given, so "ab" in a two-byte field stores ab 00
    // and no old byte survives.
    std::memcpy(p, values, field.count);
    return std::nullopt;
  }
  }
  return "unsupported field";
}

} // namespace jobsettings
