// The multi-item settings command (m): template 6024, the caller's item count
// (16-bit little-endian), then the items selected by SETTING_PARAMS in their
// fixed order, each an item template (code and big-endian length) followed by
// its bytes. The whole command is sized before anything is written.
#include "esc_writer.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

using difm::esc::Writer;

struct Item {
  std::uint32_t id;                          // item template, 0 for the bare trailer
  std::size_t payload;                       // bytes written after the template
  std::function<void(Writer &)> write;       // writes exactly `payload` bytes
};

std::uint8_t choice(std::uint32_t c, char one, char two) { return c == std::uint32_t(one) ? 1 : c == std::uint32_t(two) ? 2 : 0; }

// The items of `p`, in the order they are emitted.
std::vector<Item> plan(const SETTING_PARAMS &p) {
  std::vector<Item> items;
  auto fixed = [&items](std::uint32_t id, std::vector<std::uint8_t> bytes) {
    std::size_t n = bytes.size();
    items.push_back({id, n, [bytes = std::move(bytes)](Writer &w) { w.bytes(bytes); }});
  };
  if (p.bZeroItem) fixed(7019, std::vector<std::uint8_t>(8, 0));
  if (p.by7022) fixed(7022, {std::uint8_t(p.by7022 == 1 ? 1 : 0), 0, 0, 0});
  if (p.by7025) fixed(7025, {2, std::uint8_t(p.by7025 != 2 ? 1 : 0), 0, 0});
  if (p.by7026) fixed(7026, {3, 0, 0, 0});
  if (p.by7023) fixed(7023, {0, 0});
  if (p.by7024) fixed(7024, {1, 3, 0, 0});
  if (p.dwSelect == '#') {
    fixed(7017, {});
  } else if (p.dwSelect == '\'' || p.dwSelect == '(' || p.dwSelect == ')') {
    fixed(7015, {choice(p.dwSelect, '\'', '('), 0, 0, 0});
  } else if (p.dwSelect != 0) {
    auto value = static_cast<std::uint16_t>(p.wSelectValue);
    fixed(7016, {choice(p.dwSelect, '$', '%'), 1, std::uint8_t(value >> 8), std::uint8_t(value)});
  }
  if (p.bLevelItem) {
    if (p.dwLevel == 255) {
      fixed(7013, {});
    } else {
      DWORD v = p.dwLevel;
      fixed(7000, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
    }
  }
  if (p.bRawItem) fixed(7001, std::vector<std::uint8_t>(p.RawData, p.RawData + sizeof p.RawData));
  if (p.byBlockItem == 1 || p.byBlockItem == 2) {
    const std::size_t n = p.wBlocks;
    const DWORD *values = p.pBlockValues;
    items.push_back({p.byBlockItem == 1 ? 7002u : 7004u, 2 + 2 + 24 * n + 2, [n, values](Writer &w) {
                       w.be16(static_cast<std::uint32_t>(24 * n + 4));
                       w.be16(static_cast<std::uint32_t>(n));
                       for (std::size_t i = 0; i < 6 * n; ++i) w.be32(values[i]);
                       w.zeros(2);
                     }});
  }
  if (p.bTripleItem) fixed(7006, {p.byTriple0, p.byTriple1, p.byTriple2, 0});
  if (p.dwQuery == '+') fixed(7018, {p.byQuery, 0, 0, 0});
  if (p.dwQuery == '*') fixed(7021, {}); // the byte after it is read back below
  if (p.bStampItem) {
    items.push_back({7003, 12, [](Writer &w) {
                       std::uint8_t stamp[12];
                       difm::esc::local_stamp(stamp);
                       w.bytes(stamp);
                     }});
  }
  if (p.bPairItem) fixed(7007, {p.byPair0, p.byPair1, 0, 0});
  if (p.bPlainItem) fixed(7014, {});
  if (p.bWordItem) {
    auto v = static_cast<std::uint16_t>(p.wWord);
    fixed(7005, {std::uint8_t(v), std::uint8_t(v >> 8), 0, 0});
  }
  if (p.wTrailer) {
    auto v = static_cast<std::uint16_t>(p.wTrailer);
    fixed(0, {std::uint8_t(v >> 8), std::uint8_t(v), 0, 0});
  }
  return items;
}

} // namespace

QR770_EXPORT DWORD DifmGetEsc_m(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, SETTING_PARAMS *params) {
  if (!h || !length || !params) return 0;
  SETTING_PARAMS p;
  std::memcpy(&p, params, sizeof p);
  if ((p.byBlockItem == 1 || p.byBlockItem == 2) && p.wBlocks != 0) {
    // The block item's 16-bit length must hold 24 bytes per block.
    if (!p.pBlockValues || 24u * p.wBlocks + 4 > 0xFFFF) return 0;
  }

  auto head = difm::esc::find_template(h, 6024);
  if (head.empty()) return 0;
  const std::vector<Item> items = plan(p);
  std::vector<std::span<const std::uint8_t>> templates;
  std::size_t estimate = head.size() + 2;
  for (const Item &item : items) {
    std::span<const std::uint8_t> tpl;
    if (item.id != 0) {
      tpl = difm::esc::find_template(h, item.id);
      if (tpl.empty()) return 0;
    }
    templates.push_back(tpl);
    estimate += tpl.size() + item.payload;
  }
  // Positions 64 and 65 are sized although no item carries them.
  if (p.byEstimate64) estimate += 8;
  if (p.byEstimate65) estimate += 8;
  if (!dst || estimate > capacity) {
    *length = static_cast<DWORD>(estimate);
    return 0;
  }

  Writer w(dst, capacity);
  w.bytes(head);
  w.le16(static_cast<std::uint16_t>(p.nItems));
  for (std::size_t i = 0; i < items.size(); ++i) {
    w.bytes(templates[i]);
    if (items[i].id == 7021) {
      std::uint8_t answer;
      if (w.peek(w.size(), answer)) params->byQuery = answer;
    }
    const std::size_t before = w.size();
    items[i].write(w);
    if (!w.ok() || w.size() - before != items[i].payload) return 0;
  }
  if (!w.ok()) return 0;
  *length = static_cast<DWORD>(w.size());
  return 1;
}
