// Processors with AVX2: the check, made once, and the attribute of the
// functions that use it (the rest of the library is built for the x86-64
// baseline and chooses those functions at run time).
#pragma once

#define QR770_WIDE __attribute__((target("avx2")))

namespace mcc4 {

inline bool avx2_available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

} // namespace mcc4
