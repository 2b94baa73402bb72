// Thread-local storage slots. Each slot carries a generation number that
// changes whenever it is allocated, so a value a thread stored under an
// earlier owner of the slot is never seen by the next one.
#include "win/thread.h"

#include <array>
#include <mutex>

namespace {

constexpr DWORD kSlots = 1088; // as many as the platform guarantees

struct SlotTable {
  std::mutex lock;
  std::array<bool, kSlots> used{};
  std::array<unsigned, kSlots> generation{};
};

SlotTable &table() {
  static SlotTable t;
  return t;
}

struct ThreadValue {
  unsigned generation = 0;
  void *value = nullptr;
};
thread_local std::array<ThreadValue, kSlots> t_values{};

bool current_generation(DWORD index, unsigned *generation) {
  if (index >= kSlots) return false;
  SlotTable &t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!t.used[index]) return false;
  *generation = t.generation[index];
  return true;
}

} // namespace

QR770_EXTERN_C DWORD TlsAlloc(void) {
  SlotTable &t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  for (DWORD i = 0; i < kSlots; ++i) {
    if (!t.used[i]) {
      t.used[i] = true;
      ++t.generation[i];
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

QR770_EXTERN_C BOOL TlsFree(DWORD index) {
  SlotTable &t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (index >= kSlots || !t.used[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t.used[index] = false;
  return TRUE;
}

QR770_EXTERN_C LPVOID TlsGetValue(DWORD index) {
  unsigned generation = 0;
  if (!current_generation(index, &generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  const ThreadValue &v = t_values[index];
  return v.generation == generation ? v.value : nullptr;
}

QR770_EXTERN_C BOOL TlsSetValue(DWORD index, LPVOID value) {
  unsigned generation = 0;
  if (!current_generation(index, &generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_values[index] = ThreadValue{generation, value};
  return TRUE;
}
