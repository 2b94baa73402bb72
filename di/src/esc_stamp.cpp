// The date and time stamp of the utility prints (z) and of the multi-item
// command's stamp item: local date "yyyyMMdd" and 24-hour time "HHmm" as ASCII
// digits, written without terminator.
#include "esc_writer.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace difm::esc {

namespace {
bool fixed_clock(std::uint8_t out[12]) {
  const char *env = std::getenv("QR770_FIXED_CLOCK");
  if (!env || std::strlen(env) != 12) return false;
  for (int i = 0; i < 12; ++i)
    if (env[i] < '0' || env[i] > '9') return false;
  std::memcpy(out, env, 12);
  return true;
}
} // namespace

void local_stamp(std::uint8_t out[12]) {
  if (fixed_clock(out)) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  auto digits = [&out](int at, int width, int value) {
    for (int i = width - 1; i >= 0; --i, value /= 10) out[at + i] = static_cast<std::uint8_t>('0' + value % 10);
  };
  digits(0, 4, local.tm_year + 1900);
  digits(4, 2, local.tm_mon + 1);
  digits(6, 2, local.tm_mday);
  digits(8, 2, local.tm_hour);
  digits(10, 2, local.tm_min);
}

} // namespace difm::esc

using difm::esc::build;
using difm::esc::Writer;

QR770_EXPORT DWORD DifmGetEsc_z(DIFM_HANDLE h, DWORD capacity, BYTE *dst, DWORD *length, DWORD selector) {
  std::uint32_t id;
  switch (selector) {
  case 0: id = 6025; break;
  case 1: id = 6026; break;
  case 3: id = 6027; break;
  case 4: id = 6028; break;
  case 5: id = 6036; break;
  case 10: id = 6037; break;
  default: return 0;
  }
  return build(h, id, capacity, dst, length, 22, true, [](Writer &w) {
    std::uint8_t stamp[12];
    difm::esc::local_stamp(stamp);
    w.bytes(stamp);
    w.zeros(10);
  });
}
