// DifmMapper on a private copy of the library: it finds QR770DI.dif beside
// itself, refuses a foreign or truncated file, and shows the identification
// error as a message box (captured here) only for a file that is not ours.
#include "QR770DI.h"
#include "dif_writer.h"
#include "test_support.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

using dif::Bytes;

// The strings are owned copies, so the test can compare them after the call that supplied the
// pointers has returned.
struct Box {
  HWND owner;
  std::u16string text, caption;
  UINT type;
};

// Registration lasts as long as the object. The destructor must clear the handler, because the
// registered pointer refers to this instance, which lives on the test's stack.
struct CapturedBoxes {
  std::vector<Box> boxes;
  CapturedBoxes() { QrSetMessageBoxHandler(&CapturedBoxes::handler, this); }
  ~CapturedBoxes() { QrSetMessageBoxHandler(nullptr, nullptr); }
  static int handler(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, void *self) {
    // Null texts become empty strings, since constructing a std::u16string from a null pointer is
    // undefined.
    static_cast<CapturedBoxes *>(self)->boxes.push_back({owner, text ? text : u"", caption ? caption : u"", type});
    return IDOK;
  }
};

const char16_t kIdentificationError[] =
    u"プリンタードライバー情報の読み込み、または書き込みに失敗しました。Windows の再起動をして下さい。";

// The rest of the file is well formed, so only the identification can make the mapper refuse it.
Bytes with_identification(const std::string &id) {
  dif::Writer w;
  w.add_u32(1004, {999});
  w.set_identification(Bytes(id.begin(), id.end()));
  return w.build();
}

TEST(Mapper, OpensTheFileBesideTheLibrary) {
  Bytes generated = ditest::generated_file();
  ditest::PrivateLibrary lib(&generated);
  ASSERT_TRUE(lib.loaded());
  DIFM_HANDLE h = lib.map();
  ASSERT_NE(h, nullptr);
  // The function is looked up by name in the private copy, so it is called on a handle made by
  // that same copy.
  auto count = lib.fn<DWORD(DIFM_HANDLE)>("DifmGetPaperCnt");
  EXPECT_EQ(count(h), 27u);
  EXPECT_EQ(lib.unmap(h), 1u);
  // Sections chosen by the flags: without section 3 there is no paper table.
  h = lib.map(0x7B);
  ASSERT_NE(h, nullptr);
  // 0x7B is 127 - 4, which clears just the paper flag; mapping still succeeds and the count falls
  // to 0.
  EXPECT_EQ(count(h), 0u);
  EXPECT_EQ(lib.unmap(h, 0x7B), 1u);
}

TEST(Mapper, AnInstallPathLongerThan127BytesStillOpens) {
  Bytes generated = ditest::generated_file();
  // The 251 characters are split over two directories, because common file systems limit a single
  // name to 255 bytes and the rest of the path comes on top.
  ditest::PrivateLibrary lib(&generated, std::string(150, 'd') + "/" + std::string(100, 'e'));
  ASSERT_TRUE(lib.loaded());
  ASSERT_GT(lib.dir().string().size(), 250u);
  DIFM_HANDLE h = lib.map();
  EXPECT_NE(h, nullptr);
  lib.unmap(h);
}

TEST(Mapper, FailuresAndTheIdentificationMessage) {
  Bytes generated = ditest::generated_file();
  // The two damaged files fail at different stages: 60 bytes do not reach the end of the header,
  // while dropping the last 16 bytes leaves the header whole but a section incomplete. Neither may
  // raise the message.
  Bytes truncated(generated.begin(), generated.begin() + 60);
  Bytes cut(generated.begin(), generated.end() - 16);
  Bytes foreign = with_identification(std::string("QR770\0\0Version 1.12", 19));
  Bytes other_model = with_identification(std::string("QR990\0\0Version 1.13", 19));
  struct Case {
    const char *what;
    const Bytes *file; // null: no device file at all
    const char16_t *name;
    bool opens;
    bool message;
  } cases[] = {
      {"generated file", &generated, u"Korvo QM-R7700", true, false},
      {"any non-empty name", &generated, u"QR770", true, false},
      {"empty name", &generated, u"", false, false},
      {"null name", &generated, nullptr, false, false},
      {"no device file", nullptr, u"Korvo QM-R7700", false, false},
      {"shorter than the header", &truncated, u"Korvo QM-R7700", false, false},
      {"cut inside a section", &cut, u"Korvo QM-R7700", false, false},
      {"other version", &foreign, u"Korvo QM-R7700", false, true},
      {"other model", &other_model, u"Korvo QM-R7700", false, true},
  };
  for (const Case &c : cases) {
    ditest::PrivateLibrary lib(c.file);
    ASSERT_TRUE(lib.loaded()) << c.what;
    // Declared after the library, so it is destroyed first and the handler is gone before the
    // private copy is.
    CapturedBoxes captured;
    DIFM_HANDLE h = lib.map(DIFM_ALL_SECTIONS, c.name);
    EXPECT_EQ(h != nullptr, c.opens) << c.what;
    if (h) lib.unmap(h);
    // This must be an assertion that stops the test, because boxes[0] is read next.
    ASSERT_EQ(captured.boxes.size(), c.message ? 1u : 0u) << c.what;
    if (c.message) {
      const Box &b = captured.boxes[0];
      EXPECT_EQ(b.owner, nullptr) << c.what;
      EXPECT_EQ(b.text, kIdentificationError) << c.what;
      EXPECT_EQ(b.caption, u"Korvo QM-R7700") << c.what;
      // The icon and the buttons occupy separate nibbles of the type, so masking each one keeps
      // other style bits from affecting the comparison.
      EXPECT_EQ(b.type & 0xF0u, MB_ICONERROR) << c.what;
      EXPECT_EQ(b.type & 0x0Fu, MB_OK) << c.what;
    }
  }
}

TEST(Mapper, HandlesAreIndependent) {
  Bytes generated = ditest::generated_file();
  ditest::PrivateLibrary lib(&generated);
  DIFM_HANDLE a = lib.map(), b = lib.map();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  auto copies = lib.fn<DWORD(DIFM_HANDLE)>("DifmGetCopiesInf");
  // Flags 48 release the whole table of a; b must still read its own 999 afterwards, which shared
  // section data would break.
  EXPECT_EQ(lib.unmap(a, 48), 1u);
  EXPECT_EQ(copies(b), 999u);
  EXPECT_EQ(lib.unmap(b), 1u);
  EXPECT_EQ(lib.unmap(nullptr), 0u);
}

TEST(Mapper, HandlesOpenConcurrently) {
  Bytes generated = ditest::generated_file();
  ditest::PrivateLibrary lib(&generated);
  auto count = lib.fn<DWORD(DIFM_HANDLE)>("DifmGetPaperCnt");
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        DIFM_HANDLE h = lib.map();
        // Short-circuiting keeps a null handle away from count and unmap. A round scores only if
        // all three steps succeed, so 8 threads of 25 rounds must reach 200.
        if (h && count(h) == 27 && lib.unmap(h) == 1) ++good;
      }
    });
  // Joining comes before the total is read and before lib, which the threads use by reference,
  // goes out of scope.
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(good.load(), 8 * 25);
}

} // namespace
