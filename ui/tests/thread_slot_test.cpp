// The thread-local slots the interface driver hangs its per-thread context
// on: values are per thread, and a freed and re-allocated slot reads empty.
#include "win/thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ThreadSlot, ValuesArePerThreadAndFreshAfterReallocation) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1, theirs = 2;
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  void *seenThere = &mine, *keptThere = nullptr;
  std::thread other([&] {
    seenThere = TlsGetValue(slot);
    TlsSetValue(slot, &theirs);
    keptThere = TlsGetValue(slot);
  });
  other.join();
  EXPECT_EQ(seenThere, nullptr) << "another thread saw this thread's value";
  EXPECT_EQ(keptThere, &theirs);
  EXPECT_EQ(TlsGetValue(slot), &mine);

  ASSERT_TRUE(TlsFree(slot));
  SetLastError(0);
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(TlsSetValue(slot, &mine));
  EXPECT_FALSE(TlsFree(slot)) << "freed twice";

  // The next owner of the slot never sees the old value.
  DWORD again = TlsAlloc();
  ASSERT_NE(again, TLS_OUT_OF_INDEXES);
  EXPECT_EQ(TlsGetValue(again), nullptr);
  TlsFree(again);
  EXPECT_FALSE(TlsSetValue(TLS_OUT_OF_INDEXES, &mine));
}

} // namespace
