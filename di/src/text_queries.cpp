// The text records: one text (DifmGetRealDataStr), a message box's text,
// caption and style (DifmGetRealDataMsg), and a status message's text, help
// topic, display class and icon (DifmGetRealDataSM). Lengths are in bytes.
#include "QR770DI.h"
#include "records.h"

#include <cstring>

namespace difm {
namespace {

// The two texts, A and B of a two-text record.
struct Message {
  std::uint32_t length;
  std::span<const std::uint8_t> first, second;
  std::uint32_t a;
  std::uint16_t b;
};

std::optional<Message> message(DIFM_HANDLE h, DWORD id) {
  std::optional<Record> r = find_record(from(h), id & 0xFFFFu);
  if (!r || r->kind != RecordKind::Message) return std::nullopt;
  std::uint32_t l = r->size;
  return Message{l, r->data.first(l), r->data.subspan(l, l), read_u32(r->data, std::size_t{l} * 2),
                 read_u16(r->data, std::size_t{l} * 2 + 4)};
}

void fill(LPWSTR buffer, std::span<const std::uint8_t> text, std::uint32_t length) {
  std::memset(buffer, 0, length);
  std::size_t n = text.size() < length ? text.size() : length;
  if (n) std::memcpy(buffer, text.data(), n);
}

// Both forms: lengths always, texts only when both buffers are given.
bool two_texts(const Message &m, LPWSTR first, DWORD *firstLength, LPWSTR second, DWORD *secondLength) {
  *firstLength = m.length;
  *secondLength = m.length;
  if (!first || !second) return false;
  fill(first, m.first, m.length);
  fill(second, m.second, m.length);
  return true;
}

} // namespace
} // namespace difm

using namespace difm;

QR770_EXPORT DWORD DifmGetRealDataStr(DIFM_HANDLE h, DWORD id, LPWSTR buffer, DWORD *length) {
  if (!length) return 0;
  std::optional<Record> r = find_record(from(h), id & 0xFFFFu);
  if (!r) return 0;
  std::span<const std::uint8_t> text;
  switch (r->kind) {
  case RecordKind::Message:
  case RecordKind::Value: text = r->data.first(r->size); break;
  case RecordKind::EmptyText: break; // a length, but nothing to copy
  default: text = r->data; break;
  }
  *length = r->size;
  if (buffer) fill(buffer, text, r->size);
  return 1;
}

QR770_EXPORT DWORD DifmGetRealDataMsg(DIFM_HANDLE h, DWORD id, LPWSTR text, DWORD *textLength, LPWSTR caption,
                                      DWORD *captionLength, WORD *style) {
  if (!textLength || !captionLength) return 0;
  std::optional<Message> m = message(h, id);
  if (!m) return 0;
  if (two_texts(*m, text, textLength, caption, captionLength) && style)
    *style = static_cast<WORD>(m->a | m->b);
  return 1;
}

QR770_EXPORT DWORD DifmGetRealDataSM(DIFM_HANDLE h, DWORD id, LPWSTR text, DWORD *textLength, LPWSTR topic,
                                     DWORD *topicLength, WORD *displayClass, WORD *icon) {
  if (!textLength || !topicLength) return 0;
  std::optional<Message> m = message(h, id);
  if (!m) return 0;
  if (two_texts(*m, text, textLength, topic, topicLength)) {
    if (displayClass) *displayClass = m->b;
    if (icon) *icon = static_cast<WORD>(m->a & 0xFFFFu);
  }
  return 1;
}
