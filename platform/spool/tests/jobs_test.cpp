// Jobs end to end: bytes written reach the port unchanged (output folder,
// file path, device, TCP socket), a port that fails leaves the job failed,
// a cancelled or unfinished document sends nothing, and GetJobW reports the
// document, data type and settings record.
#include "spool_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace spooltest;

namespace {

// Sends known bytes through the spooler and compares what reaches the port, and what the job
// record says, with what was written. The data is pseudo-random but repeatable from its seed, so
// lost, repeated or reordered bytes show up. A typical test opens a printer, starts a document,
// writes in chunks and ends or abandons it, then looks the job up by its id. For network ports a
// listener on its own thread plays the printer, and its received bytes may be read only after
// join().
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto &b : v) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return v;
}

// Writes all of data the way callers do: looping until WritePrinter took it.
bool write_all(HANDLE h, const std::vector<uint8_t> &data, DWORD chunk, DWORD *largest = nullptr) {
  // Advances by what WritePrinter reports, not by what was asked, since one call may take less
  // than the chunk.
  size_t off = 0;
  while (off < data.size()) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(chunk, data.size() - off)), wrote = 0;
    if (!WritePrinter(h, data.data() + off, want, &wrote)) return false;
    // A success that took no bytes would otherwise loop forever.
    if (wrote == 0) return false;
    if (largest) *largest = std::max(*largest, wrote);
    off += wrote;
  }
  return true;
}

// Returns the job id, or 0 on failure. A null datatype is passed through, and the settings test
// expects the job to report RAW for it.
DWORD start_doc(HANDLE h, const char16_t *name, const char16_t *datatype = nullptr) {
  DOC_INFO_1W di{const_cast<LPWSTR>(name), nullptr, const_cast<LPWSTR>(datatype)};
  return StartDocPrinterW(h, 1, &di);
}

struct JobView {
  DWORD status = 0, size = 0;
  std::string output, result;
};

// The first call only learns the size needed, and the second fills the buffer. The strings are
// copied into the view because the buffer is gone on return. A missing id fails the test and gives
// an empty view.
JobView find_job(const char16_t *printer, DWORD id) {
  DWORD needed = 0, count = 0;
  QrEnumJobs(printer, nullptr, 0, &needed, &count);
  std::vector<uint8_t> buf(needed);
  EXPECT_TRUE(QrEnumJobs(printer, buf.data(), needed, &needed, &count)) << QrSpoolLastErrorText();
  auto *jobs = reinterpret_cast<QR770_JOB_ENTRY *>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    if (jobs[i].JobId == id)
      return {jobs[i].Status, jobs[i].Size, jobs[i].pOutput ? N(jobs[i].pOutput) : "", jobs[i].pResult ? N(jobs[i].pResult) : ""};
  ADD_FAILURE() << "no job " << id;
  return {};
}

// A TCP listener on 127.0.0.1 that takes one connection and reads until the
// peer closes, or drops the connection after close_after bytes. Every wait
// is bounded, so a broken sender cannot hang the test.
class Listener {
 public:
  // SIZE_MAX means no byte limit. A test that expects no connection passes a short accept_ms so
  // that join() returns soon.
  explicit Listener(size_t close_after = SIZE_MAX, int accept_ms = 5000)
      : close_after_(close_after), accept_ms_(accept_ms) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one, which getsockname then reads back
    // for url().
    bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(fd_, 4);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, because run() uses the listening socket and the limits set above.
    thread_ = std::thread([this] { run(); });
  }
  ~Listener() {
    // The thread may still be polling or accepting on the socket, so it must finish before the
    // close.
    join();
    close(fd_);
  }
  std::string url() const { return "socket://127.0.0.1:" + std::to_string(port_); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // Whether anyone connected, or is waiting to be accepted.
  bool contacted() {
    // A connection can complete in the listen queue after run() has given up waiting. The
    // zero-timeout poll catches such a late caller, which the accepted flag alone would miss.
    pollfd p{fd_, POLLIN, 0};
    return accepted || poll(&p, 1, 0) > 0;
  }
  std::vector<uint8_t> received;
  std::atomic<bool> accepted{false};

 private:
  void run() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, accept_ms_) <= 0) return;
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    accepted = true;
    uint8_t buf[65536];
    for (;;) {
      pollfd q{c, POLLIN, 0};
      if (poll(&q, 1, 10000) <= 0) break;
      // Caps each read at what is left of the limit: with close_after 1000 and 600 bytes received,
      // room is 400, and once 1000 are in it is 0 and the loop ends.
      size_t room = std::min(sizeof buf, close_after_ - received.size());
      if (room == 0) break;
      ssize_t n = recv(c, buf, room, 0);
      if (n <= 0) break;
      received.insert(received.end(), buf, buf + n);
    }
    // Closing while the sender still has data to deliver is what makes the limited listener look
    // like a printer that drops out mid-job.
    close(c);
  }
  int fd_ = -1;
  uint16_t port_ = 0;
  size_t close_after_;
  int accept_ms_;
  std::thread thread_;
};

class JobsTest : public SpoolTest {};

TEST_F(JobsTest, EmptyJobListNeedsNoBuffer) {
  // Preset to 99 so that the zeros below prove the call wrote both values.
  DWORD needed = 99, count = 99;
  EXPECT_TRUE(QrEnumJobs(u"Demo", nullptr, 0, &needed, &count)) << QrSpoolLastErrorText();
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(QrEnumJobs(u"Nobody", nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST_F(JobsTest, FilePortWritesTheBytesToTheOutputFolder) {
  HANDLE h = Open("Demo", 0);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  // The odd 17 bytes keep the size off a block boundary. With 4 MiB offered and at most 1 MiB
  // taken per call, at least four calls are needed, which exercises the loop in write_all.
  auto data = pattern(3 * 1024 * 1024 + 17, 1);
  DWORD id = start_doc(h, u"Labels");
  ASSERT_NE(id, 0u) << QrSpoolLastErrorText();
  ASSERT_TRUE(StartPagePrinter(h));
  DWORD largest = 0;
  ASSERT_TRUE(write_all(h, data, 4u << 20, &largest)) << QrSpoolLastErrorText();
  EXPECT_LE(largest, 1024u * 1024u) << "WritePrinter takes at most 1 MiB a call";
  ASSERT_TRUE(EndPagePrinter(h));
  // This second page is left open on purpose: EndDocPrinter must still succeed, and the page is
  // counted in the total of 2 checked below.
  ASSERT_TRUE(StartPagePrinter(h));
  ASSERT_TRUE(EndDocPrinter(h)) << QrSpoolLastErrorText();

  char name[32];
  // The id is padded to four digits, so job 7 gives Demo-0007.prn.
  snprintf(name, sizeof name, "Demo-%04u.prn", id);
  std::string out = root + "/output/" + name;
  EXPECT_EQ(read_file(out), data);
  JobView j = find_job(u"Demo", id);
  EXPECT_EQ(j.output, out);
  EXPECT_EQ(j.status & (JOB_STATUS_PRINTED | JOB_STATUS_ERROR), JOB_STATUS_PRINTED);
  EXPECT_EQ(j.size, data.size());
  EXPECT_EQ(j.result, "printed");
  EXPECT_TRUE(std::filesystem::is_empty(root + "/spool")) << "spool file left behind";

  // The page count and size reach GetJobW too.
  DWORD needed = 0;
  // Called without a buffer just to learn the size.
  GetJobW(h, id, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(GetJobW(h, id, 2, buf.data(), needed, &needed));
  auto *info = reinterpret_cast<JOB_INFO_2W *>(buf.data());
  EXPECT_EQ(info->TotalPages, 2u);
  EXPECT_EQ(info->Size, data.size());
}

TEST_F(JobsTest, OtherPortsReceiveTheBytes) {
  std::string path = root + "/direct.prn";
  struct Case {
    const char *what;
    std::string port;
    bool prints;
  } cases[] = {
      {"file path", path, true},
      {"file path again (replaced)", path, true},
      {"device", "/dev/null", true},
      {"missing device is not created", "/dev/qr770-no-such-device", false},
      {"path in a missing folder", root + "/no/such/folder/out.prn", false},
  };
  int n = 0;
  for (const auto &tc : cases) {
    std::string printer = "P" + std::to_string(n);
    AddPrinter(printer, tc.port);
    HANDLE h = Open(printer, 0);
    ASSERT_NE(h, nullptr) << tc.what;
    Closer c{h};
    // Size and seed differ per case. The repeated path gets 100000 bytes and then 101000 others,
    // so the second comparison fails if the file is appended to or left as it was.
    auto data = pattern(100000 + n * 1000, n + 7);
    ++n;
    DWORD id = start_doc(h, u"doc");
    ASSERT_NE(id, 0u) << tc.what;
    ASSERT_TRUE(write_all(h, data, 65536)) << tc.what;
    SetLastError(0);
    EXPECT_EQ(EndDocPrinter(h) != 0, tc.prints) << tc.what << ": " << QrSpoolLastErrorText();
    // Saved before find_job makes further spooler calls that could change it.
    DWORD error = GetLastError();
    std::u16string wname = W(printer);
    JobView j = find_job(wname.c_str(), id);
    if (tc.prints) {
      EXPECT_TRUE(j.status & JOB_STATUS_PRINTED) << tc.what;
      if (tc.port == path) {
        EXPECT_EQ(read_file(path), data) << tc.what;
      }
    } else {
      EXPECT_EQ(error, ERROR_WRITE_FAULT) << tc.what;
      EXPECT_EQ(j.status & (JOB_STATUS_PRINTED | JOB_STATUS_ERROR), JOB_STATUS_ERROR) << tc.what;
      EXPECT_FALSE(j.result.empty()) << tc.what;
      // A missing device must not turn into an ordinary file of that name.
      EXPECT_FALSE(std::filesystem::exists(tc.port)) << tc.what;
    }
  }
}

TEST_F(JobsTest, PipeWhoseReaderLeavesFailsTheJobNotTheProgram) {
  std::string fifo = root + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  AddPrinter("Pipe", fifo);
  HANDLE h = Open("Pipe", 0);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  // Far more than a pipe normally buffers, so the sender cannot finish before the reader has left.
  auto data = pattern(4 * 1024 * 1024, 6);
  struct Case {
    const char *what;
    bool reader;
  } cases[] = {{"no reader", false}, {"reader leaves after 1000 bytes", true}};
  for (const auto &tc : cases) {
    std::thread reader;
    std::atomic<bool> opened{false};
    if (tc.reader) {
      reader = std::thread([&] {
        // A non-blocking open for reading returns at once even though no writer exists yet; a
        // blocking one would wait for the sender.
        int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        opened = true;
        char buf[1000];
        size_t got = 0;
        // Bounded to 500 polls of up to 10 ms, about 5 seconds, so a sender that writes nothing
        // cannot hang the test.
        for (int tries = 0; got < sizeof buf && tries < 500; ++tries) {
          pollfd p{fd, POLLIN, 0};
          poll(&p, 1, 10);
          ssize_t n = read(fd, buf, sizeof buf - got);
          if (n > 0) got += static_cast<size_t>(n);
        }
        close(fd);
      });
      while (!opened) std::this_thread::yield();
    }
    // By now the reading end is open, so this case tests a reader that leaves and not one that was
    // absent.
    DWORD id = start_doc(h, u"to a pipe");
    ASSERT_NE(id, 0u) << tc.what;
    ASSERT_TRUE(write_all(h, data, 1 << 20)) << tc.what;
    SetLastError(0);
    // Reaching this check at all shows that writing to the broken pipe did not end the process
    // with SIGPIPE.
    EXPECT_FALSE(EndDocPrinter(h)) << tc.what;
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT) << tc.what;
    if (reader.joinable()) reader.join();
    EXPECT_EQ(find_job(u"Pipe", id).status & (JOB_STATUS_PRINTED | JOB_STATUS_ERROR), JOB_STATUS_ERROR) << tc.what;
  }
}

TEST_F(JobsTest, SocketPortDeliversAllBytes) {
  Listener listener;
  AddPrinter("Net", listener.url());
  HANDLE h = Open("Net", 0);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  auto data = pattern(2 * 1024 * 1024 + 5, 3);
  DWORD id = start_doc(h, u"net job");
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(write_all(h, data, 300000));
  EXPECT_TRUE(EndDocPrinter(h)) << QrSpoolLastErrorText();
  // The listener reads until the sender closes, and join() is what makes its received bytes
  // complete and readable from this thread.
  listener.join();
  EXPECT_EQ(listener.received.size(), data.size());
  EXPECT_TRUE(listener.received == data);
  EXPECT_TRUE(find_job(u"Net", id).status & JOB_STATUS_PRINTED);
}

TEST_F(JobsTest, SocketThatFailsLeavesTheJobFailed) {
  // A port nobody listens on: take a free port number and release it.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
  std::string refused = "socket://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  close(s);

  // Held by pointer and declared outside the loop, so it stays alive until its byte count is
  // checked at the end.
  auto listener = std::make_unique<Listener>(1000);
  struct Case {
    const char *what;
    std::string port;
  } cases[] = {{"peer closes mid-job", listener->url()}, {"connection refused", refused}};
  int n = 0;
  for (const auto &tc : cases) {
    std::string printer = "Net" + std::to_string(n++);
    AddPrinter(printer, tc.port);
    HANDLE h = Open(printer, 0);
    ASSERT_NE(h, nullptr);
    Closer c{h};
    // Far larger than the 1000 bytes the listener takes before it closes, so the peer leaves while
    // most of the job is unsent.
    auto data = pattern(8 * 1024 * 1024, 4);
    DWORD id = start_doc(h, u"doomed");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(write_all(h, data, 1 << 20));
    SetLastError(0);
    EXPECT_FALSE(EndDocPrinter(h)) << tc.what;
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT) << tc.what;
    std::u16string wname = W(printer);
    JobView j = find_job(wname.c_str(), id);
    EXPECT_EQ(j.status & (JOB_STATUS_PRINTED | JOB_STATUS_ERROR), JOB_STATUS_ERROR) << tc.what << ": " << j.result;
    EXPECT_FALSE(j.result.empty()) << tc.what;
  }
  listener->join();
  EXPECT_LE(listener->received.size(), 1000u);
}

TEST_F(JobsTest, CancelledOrUnfinishedDocumentsSendNothing) {
  enum class How { SetJobCancel, SetJobDelete, Abort, CloseWithoutEnd };
  struct Case {
    const char *what;
    How how;
  } cases[] = {{"SetJobW cancel while writing", How::SetJobCancel},
               {"SetJobW delete while writing", How::SetJobDelete},
               {"AbortPrinter", How::Abort},
               {"closed without EndDocPrinter", How::CloseWithoutEnd}};
  for (const auto &tc : cases) {
    // No connection is expected, so the accept wait is only 100 ms.
    Listener listener(SIZE_MAX, 100);
    std::string printer = std::string("C") + std::to_string(static_cast<int>(tc.how));
    AddPrinter(printer, listener.url());
    HANDLE h = Open(printer, 0);
    ASSERT_NE(h, nullptr) << tc.what;
    DWORD id = start_doc(h, u"to cancel");
    ASSERT_NE(id, 0u) << tc.what;
    auto data = pattern(5000, 5);
    ASSERT_TRUE(write_all(h, data, 5000)) << tc.what;
    if (tc.how == How::SetJobCancel || tc.how == How::SetJobDelete) {
      // From a second handle, as the status monitor does.
      HANDLE other = Open(printer, 0);
      ASSERT_NE(other, nullptr);
      EXPECT_TRUE(SetJobW(other, id, 0, nullptr, tc.how == How::SetJobCancel ? JOB_CONTROL_CANCEL : JOB_CONTROL_DELETE))
          << tc.what << ": " << QrSpoolLastErrorText();
      ClosePrinter(other);
      // Preset to 99 so that the 0 below shows the refused write reset the count.
      DWORD wrote = 99;
      SetLastError(0);
      EXPECT_FALSE(WritePrinter(h, data.data(), 100, &wrote)) << tc.what;
      EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED) << tc.what;
      EXPECT_EQ(wrote, 0u) << tc.what;
      // Ending a cancelled document must report the cancellation too, not a successful print.
      EXPECT_FALSE(EndDocPrinter(h)) << tc.what;
      EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED) << tc.what;
      ClosePrinter(h);
    } else if (tc.how == How::Abort) {
      EXPECT_TRUE(AbortPrinter(h)) << tc.what;
      ClosePrinter(h);
    } else {
      ClosePrinter(h);
    }
    // Wait for the listener's thread first, so that a connection it was just accepting is counted.
    listener.join();
    EXPECT_FALSE(listener.contacted()) << tc.what << ": the port was contacted";
    std::u16string wname = W(printer);
    JobView j = find_job(wname.c_str(), id);
    // The mask leaves other status bits aside: the job must be marked deleted and not printed.
    EXPECT_EQ(j.status & (JOB_STATUS_PRINTED | JOB_STATUS_DELETED), JOB_STATUS_DELETED) << tc.what;
    EXPECT_TRUE(std::filesystem::is_empty(root + "/spool")) << tc.what << ": spool file left behind";
  }
}

TEST_F(JobsTest, JobSettingsRecordComesFromHandleUserOrPrinter) {
  // Fills a settings record and its 8 extra bytes with one tag, so a record from the wrong source
  // or one cut short is noticed. dmSize and dmDriverExtra are then set to real values, because
  // they state how long the record is.
  auto record = [](uint8_t tag) {
    std::vector<uint8_t> dm(sizeof(DEVMODEW) + 8, tag);
    WORD size = sizeof(DEVMODEW), extra = 8;
    std::memcpy(dm.data() + offsetof(DEVMODEW, dmSize), &size, 2);
    std::memcpy(dm.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
    return dm;
  };
  auto printer_dm = record(0x11), user_dm = record(0x22), handle_dm = record(0x33);
  {
    HANDLE admin = Open("Demo", PRINTER_ALL_ACCESS);
    ASSERT_NE(admin, nullptr);
    PRINTER_INFO_2W set{};
    set.pDevMode = reinterpret_cast<DEVMODEW *>(printer_dm.data());
    ASSERT_TRUE(SetPrinterW(admin, 2, reinterpret_cast<LPBYTE>(&set), 0));
    ClosePrinter(admin);
  }
  // Each case adds one source on top of the last: the printer's record alone, then the user's,
  // then the handle's. The order matters, because the first case needs a user without a record of
  // their own.
  struct Case {
    const char *what;
    bool set_user;
    bool give_handle;
    const std::vector<uint8_t> *want;
    const char16_t *datatype;
  } cases[] = {
      {"printer's record", false, false, &printer_dm, nullptr},
      {"user's record first", true, false, &user_dm, u"NT EMF 1.008"},
      {"handle's own record first", true, true, &handle_dm, u"RAW"},
  };
  for (const auto &tc : cases) {
    PRINTER_DEFAULTSW def{nullptr, tc.give_handle ? reinterpret_cast<DEVMODEW *>(handle_dm.data()) : nullptr, 0};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"Demo", &h, &def)) << QrSpoolLastErrorText();
    Closer c{h};
    PRINTER_INFO_9W mine{tc.set_user ? reinterpret_cast<DEVMODEW *>(user_dm.data()) : nullptr};
    ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&mine), 0));
    DWORD id = start_doc(h, u"// *** Utility Command *** //", tc.datatype);
    ASSERT_NE(id, 0u);
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetJobW(h, id, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<uint8_t> buf(needed);
    ASSERT_TRUE(GetJobW(h, id, 2, buf.data(), needed, &needed)) << QrSpoolLastErrorText();
    auto *info = reinterpret_cast<JOB_INFO_2W *>(buf.data());
    EXPECT_EQ(info->JobId, id) << tc.what;
    EXPECT_EQ(N(info->pDocument), "// *** Utility Command *** //") << tc.what;
    EXPECT_EQ(N(info->pDatatype), tc.datatype ? N(tc.datatype) : "RAW") << tc.what;
    EXPECT_EQ(N(info->pPrinterName), "Demo") << tc.what;
    EXPECT_TRUE(info->Status & JOB_STATUS_SPOOLING) << tc.what;
    EXPECT_GE(info->Submitted.wYear, 2024) << tc.what;
    ASSERT_NE(info->pDevMode, nullptr) << tc.what;
    // Compares the full record, including the 8 bytes that follow the DEVMODEW structure.
    auto *p = reinterpret_cast<const uint8_t *>(info->pDevMode);
    EXPECT_EQ(std::vector<uint8_t>(p, p + tc.want->size()), *tc.want) << tc.what;
    // Ends the open document without printing it, before the handle is closed.
    EXPECT_TRUE(AbortPrinter(h));
  }
  // Unknown job ids and calls out of order.
  HANDLE h = Open("Demo", 0);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  DWORD needed = 0, wrote = 0;
  EXPECT_FALSE(GetJobW(h, 999999, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WritePrinter(h, "x", 1, &wrote));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
}

TEST_F(JobsTest, OnlyTheOwnerOrAnAdministratorCancels) {
  HANDLE h = Open("Demo", 0);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  DWORD id = start_doc(h, u"mine");
  ASSERT_NE(id, 0u);
  // A uid that neither submitted the job nor added the printer. It opens its own handle, because
  // the refusal must come from who is asking.
  QrSpoolSetUidForTesting(getuid() + 1000);
  HANDLE other = Open("Demo", 0);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(SetJobW(other, id, 0, nullptr, JOB_CONTROL_CANCEL));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ClosePrinter(other);
  // Back to the real user before the original handle is used again. The write that follows shows
  // that the refused cancel left the job open and still accepting data.
  QrSpoolSetUidForTesting(-1);
  DWORD wrote = 0;
  EXPECT_TRUE(WritePrinter(h, "abc", 3, &wrote));
  EXPECT_EQ(wrote, 3u);
  EXPECT_TRUE(AbortPrinter(h));
}

} // namespace
