// The store under load and in trouble: several processes updating at once
// (nothing lost, nothing torn), a damaged file, a folder that cannot be
// made, and a store locked by someone else.
#include "spool_fixture.h"

#include <sqlite3.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace spooltest;

namespace {

// These set the totals checked at the end: 6 * 150 = 900 increments and 6 * 40 = 240 separate
// values. kDistinct must not exceed kIncrements, because the separate values are written inside
// the increment loop.
constexpr int kChildren = 6;
constexpr int kIncrements = 150;
constexpr int kDistinct = 40;
constexpr size_t kBig = 32 * 1024;

// Body of a child process; returns its exit code.
int child_updates(int index) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // Each failing step has its own exit code, from 10 to 13, so the parent's "child status" message
  // tells which call failed.
  if (!OpenPrinterW(u"Demo", &h, &def)) return 10;
  // A child fills the large value with one byte of its own, index + 1, so a value mixed from two
  // writers shows more than one byte.
  std::vector<uint8_t> big(kBig, static_cast<uint8_t>(index + 1));
  for (int i = 0; i < kIncrements; ++i) {
    if (QrAddPrinterDataDword(h, u"APSM_COUNTER", 1, nullptr) != ERROR_SUCCESS) return 11;
    if (i < kDistinct) {
      std::u16string name = W("APUI_C" + std::to_string(index) + "_" + std::to_string(i));
      // Unique per child and step, for example 2005 for child 2 at step 5, so a value stored under
      // the wrong name is noticed.
      DWORD v = static_cast<DWORD>(index * 1000 + i);
      if (SetPrinterDataW(h, name.c_str(), REG_DWORD, reinterpret_cast<BYTE *>(&v), 4) != ERROR_SUCCESS) return 12;
    }
    // Runs at steps 0, 10, up to 140, which is 15 rewrites per child of a name shared by all of
    // them.
    if (i % 10 == 0 && SetPrinterDataW(h, u"APUI_BIG", REG_BINARY, big.data(), kBig) != ERROR_SUCCESS) return 13;
  }
  ClosePrinter(h);
  return 0;
}

// The children are fresh processes (this program again, running only the
// case below), as separate programs sharing a store are.
TEST(StoreChild, Updates) {
  // An ordinary run of the program lacks the variable and skips this case. It is a plain TEST
  // because the fixture would make a new store and point QR770_ROOT at it, while the child must
  // use the one inherited from the parent.
  const char *index = getenv("QR770_SPOOL_CHILD");
  if (!index) GTEST_SKIP() << "runs only as a child of ProcessesUpdatingAtOnceLoseNothing";
  // Ends the process with the child's own code, which the test framework would otherwise replace
  // with its pass or fail result.
  _exit(child_updates(atoi(index)));
}

pid_t spawn_child(int index) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("QR770_SPOOL_CHILD", std::to_string(index).c_str(), 1);
    // Starting the program afresh gives the child none of the parent's in-memory spooler state.
    // Only the environment carries over the store's folder and the child's index.
    execl("/proc/self/exe", "spool-child", "--gtest_filter=StoreChild.Updates", static_cast<char *>(nullptr));
    // Reached only if execl fails. The copy must end here, or it would go on running the parent's
    // test.
    _exit(127);
  }
  return pid;
}

class StoreTest : public SpoolTest {};

TEST_F(StoreTest, ProcessesUpdatingAtOnceLoseNothing) {
  std::vector<pid_t> kids;
  for (int i = 0; i < kChildren; ++i) {
    pid_t pid = spawn_child(i);
    ASSERT_GT(pid, 0);
    kids.push_back(pid);
  }
  // Meanwhile the large value is only ever seen whole.
  HANDLE h = Open("Demo", 0);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  std::vector<uint8_t> buf(kBig);
  int torn = 0, reads = 0;
  for (int round = 0; round < 200; ++round) {
    DWORD type = 0, needed = 0;
    // Failed reads are ignored, as the first rounds may come before a child has written the value.
    // Rounds that did read are counted for the message below.
    if (GetPrinterDataW(h, u"APUI_BIG", &type, buf.data(), kBig, &needed) == ERROR_SUCCESS) {
      ++reads;
      // A whole value has the full length and consists of one repeated byte, whichever child wrote
      // it.
      if (needed != kBig || std::count(buf.begin(), buf.end(), buf[0]) != static_cast<long>(kBig)) ++torn;
    }
  }
  // The totals below hold only once each child has finished, so they are all waited for first.
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  DWORD v = 0, type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(h, u"APSM_COUNTER", &type, reinterpret_cast<BYTE *>(&v), 4, &needed), ERROR_SUCCESS);
  // A lost update, where two processes read the same count and both store count + 1, would leave
  // this below 900.
  EXPECT_EQ(v, static_cast<DWORD>(kChildren * kIncrements));
  int wrong = 0;
  for (int k = 0; k < kChildren; ++k)
    for (int i = 0; i < kDistinct; ++i) {
      std::u16string name = W("APUI_C" + std::to_string(k) + "_" + std::to_string(i));
      DWORD got = 0;
      if (GetPrinterDataW(h, name.c_str(), &type, reinterpret_cast<BYTE *>(&got), 4, &needed) != ERROR_SUCCESS ||
          got != static_cast<DWORD>(k * 1000 + i))
        ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(StoreTest, ThreadsSharingAHandle) {
  HANDLE h = Open("Demo", PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // The threads use h and failures by reference, which is sound because they are joined before
  // either goes out of scope. Four threads of 100 steps must give 400.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        if (QrAddPrinterDataDword(h, u"APSM_T", 1, nullptr) != ERROR_SUCCESS) ++failures;
    });
  for (auto &t : threads) t.join();
  DWORD v = 0, type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(h, u"APSM_T", &type, reinterpret_cast<BYTE *>(&v), 4, &needed), ERROR_SUCCESS);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(v, 400u);
}

// A store file written by hand: garbage, or a database with damaged pages.
void write_damaged_store(const std::string &dir, bool keep_header) {
  std::filesystem::create_directories(dir);
  std::string path = dir + "/spool.db";
  if (keep_header) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE filler(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
                           "INSERT INTO filler SELECT randomblob(100) FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the file is edited directly, so that the pages are on disk and SQLite does not
    // write over the damage.
    sqlite3_close(db);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // Leaves the first 4096 bytes, with SQLite's header, intact and overwrites the next 65536. The
    // 2000 rows of 100 bytes make the file larger than that, so the junk replaces real pages.
    f.seekp(4096);
    std::string junk(16 * 4096, '\x55');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  } else {
    // Without the SQLite header the file cannot be recognised as a database at all, whereas the
    // other variant has to be caught from its pages.
    std::ofstream f(path, std::ios::binary);
    f << std::string(8192, 'x');
  }
}

TEST_F(StoreTest, DamagedStoreGivesAClearError) {
  for (bool keep_header : {false, true}) {
    std::string dir = root + (keep_header ? "/pages" : "/garbage");
    write_damaged_store(dir, keep_header);
    setenv("QR770_ROOT", dir.c_str(), 1);
    HANDLE h = nullptr;
    SetLastError(0);
    EXPECT_FALSE(OpenPrinterW(u"Demo", &h, nullptr)) << dir;
    EXPECT_EQ(GetLastError(), ERROR_DATABASE_FAILURE) << dir;
    std::string text = QrSpoolLastErrorText();
    EXPECT_NE(text.find("damaged"), std::string::npos) << text;
    // The message has to name the file, so that the user knows which one to repair or remove.
    EXPECT_NE(text.find(dir + "/spool.db"), std::string::npos) << text;
    // Adding a printer must report the same failure as opening one, not start a new store over the
    // damaged file.
    QR770_PRINTER_SETUP setup{u"New", u"FILE:", u"QR770", u"/opt/qr770", nullptr, nullptr};
    EXPECT_FALSE(QrAddPrinter(&setup)) << dir;
    EXPECT_EQ(GetLastError(), ERROR_DATABASE_FAILURE) << dir;
  }
}

TEST_F(StoreTest, StoreFolderThatCannotBeMade) {
  // The temporary stream closes at the end of the statement, so the file exists from here on. A
  // folder below a regular file cannot be made, whatever rights the user has.
  std::ofstream(root + "/plainfile") << "x";
  std::string dir = root + "/plainfile/qr770";
  setenv("QR770_ROOT", dir.c_str(), 1);
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"Demo", &h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  std::string text = QrSpoolLastErrorText();
  EXPECT_NE(text.find("cannot create folder " + dir), std::string::npos) << text;
}

TEST_F(StoreTest, LockedStoreFailsWithoutAHalfWrittenValue) {
  std::string dir = root + "/locked";
  setenv("QR770_ROOT", dir.c_str(), 1);
  // In force only while this new folder's store is first used and the handle opened, and removed
  // again so that later tests do not inherit the short wait.
  setenv("QR770_BUSY_TIMEOUT_MS", "200", 1);
  AddPrinter("Demo", "FILE:");
  HANDLE h = Open("Demo", PRINTER_ALL_ACCESS);
  unsetenv("QR770_BUSY_TIMEOUT_MS");
  ASSERT_NE(h, nullptr);
  Closer c{h};
  DWORD v = 1;
  ASSERT_EQ(SetPrinterDataW(h, u"APUI_A", REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_SUCCESS);

  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/spool.db").c_str(), &other), SQLITE_OK);
  // Takes SQLite's write lock at once, without changing anything, and holds it until the COMMIT
  // below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto start = std::chrono::steady_clock::now();
  v = 2;
  EXPECT_EQ(SetPrinterDataW(h, u"APUI_A", REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_BUSY);
  auto waited = std::chrono::steady_clock::now() - start;
  std::string text = QrSpoolLastErrorText();
  EXPECT_NE(text.find("locked"), std::string::npos) << text;
  // The write has to wait for the lock before giving up. The bound sits below the configured 200
  // ms to leave room for timer inaccuracy.
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  // Readers are not blocked by a writer, and see the old value.
  DWORD got = 0, type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, u"APUI_A", &type, reinterpret_cast<BYTE *>(&got), 4, &needed), ERROR_SUCCESS);
  // Still 1: the refused write of 2 left no trace.
  EXPECT_EQ(got, 1u);
  // Nor is a reader that opens the store afresh (its own connection).
  std::thread fresh([&] {
    HANDLE r = Open("Demo", 0);
    EXPECT_NE(r, nullptr) << QrSpoolLastErrorText();
    DWORD value = 0, t = 0, n = 0;
    EXPECT_EQ(GetPrinterDataW(r, u"APUI_A", &t, reinterpret_cast<BYTE *>(&value), 4, &n), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    ClosePrinter(r);
  });
  // Joined before the COMMIT, so the fresh reader runs entirely while the lock is held.
  fresh.join();
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // The same handle must work again once the lock is gone; v still holds the 2 that was refused
  // before.
  EXPECT_EQ(SetPrinterDataW(h, u"APUI_A", REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_SUCCESS);
}

} // namespace
