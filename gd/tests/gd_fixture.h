// Test fixture of the command library: a fresh spooler store per test with a
// printer on a chosen port, a job settings record of this driver, printer data
// helpers, the jobs a printer received, and a loopback listener standing in
// for a network printer.
#pragma once
#include "QR770GD.h"
#include "win/spool.h"
#include "win/text.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace gdtest {

using Bytes = std::vector<std::uint8_t>;

// Takes two digits at a time and steps over single spaces: "A5 0F" gives A5 at index 0, skips
// index 2 and gives 0F at index 3. A lone last character is dropped, and std::stoul throws when a
// pair does not start with a number.
inline Bytes hex(const std::string &text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The four-byte buffer is exactly two digits, the space and the terminator.
inline std::string show(const Bytes &b) {
  std::string s;
  char buf[4];
  for (std::uint8_t v : b) std::snprintf(buf, sizeof buf, "%02X ", v), s += buf;
  return s;
}
// A null pointer becomes an empty string, so optional strings of a job entry can be passed
// straight in.
inline std::string narrow(const WCHAR *s) { return s ? win::narrow(std::u16string_view(s, win::wcslen16(s))) : ""; }
// A file that cannot be opened gives an empty result, the same as an empty file.
inline Bytes read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A raw TCP listener on 127.0.0.1 standing in for a network printer: a
// thread accepts each connection, reads it until the sender shuts it down,
// closes it and keeps its bytes.
class Listener {
public:
  Listener() {
    // The address keeps port 0, so the kernel picks a free port and getsockname reads it back. The
    // socket already listens when the constructor returns, so a test can connect to port() at
    // once.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, in the constructor body: serve() uses the descriptor and also the mutex,
    // condition and queue, which are declared after the thread member.
    thread_ = std::thread([this] { serve(); });
  }
  // The thread is joined before the descriptor is closed, because serve() still polls it until it
  // sees the flag.
  ~Listener() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  // The bytes of the next finished connection; empty when none finishes
  // within `timeout`.
  Bytes receive(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also covers bytes queued before the call and spurious wake-ups.
    if (!ready_.wait_for(lock, timeout, [this] { return !received_.empty(); })) return {};
    Bytes out = std::move(received_.front());
    received_.pop_front();
    return out;
  }

private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit lets the loop look at stop_ regularly; waiting in accept alone could block
      // the destructor's join.
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      Bytes out;
      std::uint8_t buf[4096];
      for (int idle = 0; idle < 100 && !stop_;) { // at most 5 s without data
        pollfd q{c, POLLIN, 0};
        int r = poll(&q, 1, 50);
        if (r == 0) {
          ++idle;
          continue;
        }
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
        idle = 0;
      }
      close(c);
      // Connections are served one after another, so the queue keeps their order. One that ended
      // by idling or an error is queued too, with what had arrived; one without data looks like a
      // timeout to receive().
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(std::move(out));
      ready_.notify_all();
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Bytes> received_;
};

// A job as the spooler lists it.
struct Job {
  DWORD id = 0, status = 0, size = 0;
  std::string document, datatype, output, result;
};

class GdTest : public ::testing::Test {
public:
  // This driver's settings record: 600 dpi, four planes, a die-cut label.
  static JOB_SETTINGS Settings();

protected:
  std::string root;
  HANDLE printer = nullptr;
  // Both AddPrinter and Jobs look the printer up by this name, so a test that changes it must do
  // so before AddPrinter.
  std::string printer_name = "Korvo";

  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/qr770-gd-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    setenv("QR770_ROOT", root.c_str(), 1);
    setenv("QR770_FIXED_CLOCK", "202612181105", 1);
  }
  void TearDown() override {
    // Null when the test never opened a printer. The handle is closed before its store directory
    // is removed.
    if (printer) ClosePrinter(printer);
    unsetenv("QR770_FIXED_CLOCK");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Leaves the opened handle in `printer`, which the data helpers and Run use. A failed ASSERT
  // here returns from this helper only, not from the calling test.
  void AddPrinter(const std::string &port) {
    // Named strings, since the setup record holds bare pointers into them during the call.
    std::u16string n = win::widen(printer_name), p = win::widen(port), d = u"Korvo QM-R7700",
                   dir = win::widen(QR770_DRIVER_DIR);
    QR770_PRINTER_SETUP setup{n.c_str(), p.c_str(), d.c_str(), dir.c_str(), nullptr, nullptr};
    ASSERT_TRUE(QrAddPrinter(&setup)) << QrSpoolLastErrorText();
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(n.c_str(), &printer, &def)) << QrSpoolLastErrorText();
  }

  void SetDword(const char16_t *name, DWORD v) {
    ASSERT_EQ(SetPrinterDataW(printer, name, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
  }
  void SetBinary(const char16_t *name, const Bytes &v) {
    ASSERT_EQ(SetPrinterDataW(printer, name, REG_BINARY, v.data(), static_cast<DWORD>(v.size())), ERROR_SUCCESS);
  }

  // The paper sizes are tenths of a millimetre and must agree with each other: 1000 less the side
  // margins of 20 and 20 is 960 printable, and 600 less 20 and 20 is 560. A test that changes one
  // margin does not move the others.
  static JOB_SETTINGS MakeSettings() {
    JOB_SETTINGS s{};
    const char16_t name[] = u"Korvo QM-R7700";
    std::memcpy(s.dm.dmDeviceName, name, sizeof name);
    s.dm.dmSize = JOB_SETTINGS_PUBLIC_SIZE;
    s.dm.dmDriverExtra = JOB_SETTINGS_DRIVER_EXTRA;
    s.dm.dmPrintQuality = 600;
    s.dm.dmYResolution = 600;
    s.dm.dmDefaultSource = 7;
    s.dm.dmCopies = 1;
    // Five UTF-16 units and the terminator, 12 bytes.
    std::memcpy(s.szSignature, u"QR770", 12);
    s.dwJobEndParam = 0x00010102;
    s.color.nPlanes = 4;
    s.color.nMedia = 1;
    PAPER_INFO &p = s.PaperInfo;
    p.dwPaperId = 300;
    p.dwPaperKind = 1;
    p.dwPaperWidth = 1000, p.dwPaperLength = 600, p.dwPrintableWidth = 960, p.dwPrintableLength = 560;
    p.dwTopMargin = 20, p.dwBottomMargin = 20, p.dwLeftMargin = 20, p.dwRightMargin = 20, p.dwGap = 25;
    return s;
  }

  // Every job of the printer, oldest first.
  std::vector<Job> Jobs() {
    std::u16string n = win::widen(printer_name);
    DWORD needed = 0, count = 0;
    // The first call has no buffer and only asks for the size needed.
    QrEnumJobs(n.c_str(), nullptr, 0, &needed, &count);
    // The 16 spare bytes keep the buffer non-empty even when nothing is needed.
    std::vector<std::uint8_t> buf(needed + 16);
    // A failure gives an empty list, which a caller cannot tell from a printer without jobs.
    if (!QrEnumJobs(n.c_str(), buf.data(), static_cast<DWORD>(buf.size()), &needed, &count)) return {};
    auto *entries = reinterpret_cast<QR770_JOB_ENTRY *>(buf.data());
    std::vector<Job> jobs;
    for (DWORD i = 0; i < count; ++i) {
      const QR770_JOB_ENTRY &e = entries[i];
      jobs.push_back({e.JobId, e.Status, e.Size, narrow(e.pDocument), narrow(e.pDatatype), narrow(e.pOutput),
                      narrow(e.pResult)});
    }
    return jobs;
  }

  // Runs one code on a settings-mode context opened on `settings`.
  DWORD Run(DWORD code, JOB_SETTINGS &settings, DWORD caller_param = 0) {
    COMMAND_CONTEXT *c = OpenCommandTransform(&settings, printer);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; 0xFFFF
    // then stands for a context that did not open.
    EXPECT_NE(c, nullptr);
    if (!c) return 0xFFFF;
    // The field lives in the context, so it can be set only between opening and running the code.
    c->dwCallerParam = caller_param;
    DWORD r = ExecCommandTransform(c, code, 0);
    EXPECT_EQ(CloseCommandTransform(c), 1u);
    return r;
  }
};

// Gives code outside the fixture classes access to the protected MakeSettings.
inline JOB_SETTINGS GdTest::Settings() { return MakeSettings(); }

} // namespace gdtest
