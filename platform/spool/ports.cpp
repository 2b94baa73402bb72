// Ports: which names are ports, EnumPortsW, registering a port, and sending a
// finished job to a file, a device or a raw TCP socket. A port name is only
// ever used as a path or an address; it never reaches a shell.
#include "ports.h"

#include "packing.h"
#include "store.h"
#include "win/spool.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace qrspool {

namespace {

// Decides from its text what kind of port a name is, and carries a spooled job to that port.
// deliver picks the route with port_kind, opens the target, and lets stream_file read the spool
// file in chunks, asking keep_going before each read and passing the data to a writer for
// descriptors or for sockets. The helpers report failure as error text, with an empty string for
// success, and deliver gathers this into a Delivery. EnumPortsW and QrAddPort list and store port
// names under the same port_kind rules.
constexpr size_t kChunk = 256 * 1024;
// Applies to each address in turn, so a host with three silent addresses can take 30 seconds to
// fail.
constexpr int kConnectTimeoutMs = 10000;
constexpr int kWriteStallTimeoutMs = 30000;
// A limit for the whole wait after sending, not for each read.
constexpr int kCloseWaitMs = 2000;

// Sizes are compared first because std::equal reads as many characters from b as a has. The casts
// matter since tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The port stays as text because getaddrinfo takes it that way; parse_socket has already checked
// its range.
struct HostPort {
  std::string host, port;
};

std::optional<HostPort> parse_socket(std::string_view port) {
  constexpr std::string_view prefix = "socket://";
  if (port.size() <= prefix.size() || !iequals(port.substr(0, prefix.size()), prefix)) return std::nullopt;
  std::string_view rest = port.substr(prefix.size());
  std::string_view host, num;
  // Brackets set off an IPv6 address, whose own colons would blur the port: [::1]:9100 gives host
  // ::1 and port 9100. The closing bracket must be followed directly by a colon.
  if (rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return std::nullopt;
    host = rest.substr(1, close - 1);
    num = rest.substr(close + 2);
  } else {
    // Splits at the last colon, so whatever precedes it, other colons included, belongs to the
    // host.
    size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, colon);
    num = rest.substr(colon + 1);
  }
  // At most five digits keeps the value below 100000, so the sum further down cannot overflow.
  if (host.empty() || num.empty() || num.size() > 5) return std::nullopt;
  for (char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '_' || c == '%'))
      return std::nullopt;
  unsigned value = 0;
  for (char c : num) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return HostPort{std::string(host), std::string(num)};
}

// Monotonic, so setting the system clock does not stretch or cut short a deadline.
int64_t now_ms() {
  struct timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

std::string errno_text(const char *what, int err) { return std::string(what) + ": " + strerror(err); }

// Owns one descriptor and closes it on scope exit, including early returns. To hand it on, copy
// the number out and set fd to -1, as connect_socket does; copying is barred because both copies
// would close it.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
};

// Holds SIGPIPE back while writing to a pipe or device whose reader may go
// away: the write fails with EPIPE instead of the signal ending the program.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // Remembers a SIGPIPE that was waiting beforehand, so the destructor does not swallow a signal
    // that these writes did not cause.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    // Changes the mask of the calling thread only, so the object must be destroyed on the thread
    // that created it.
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~SigpipeBlock() {
    if (!was_pending_) {
      sigset_t pending;
      sigpending(&pending);
      struct timespec zero{0, 0};
      // Takes the signal raised by a failed write off the queue, without waiting. Left there, it
      // would be delivered as soon as the old mask returns.
      if (sigismember(&pending, SIGPIPE) == 1) sigtimedwait(&set_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock &) = delete;
  SigpipeBlock &operator=(const SigpipeBlock &) = delete;

 private:
  sigset_t set_{}, old_{};
  bool was_pending_ = false;
};

// Opens a device or FIFO for writing, never creating it. A FIFO without a
// reader fails at once (ENXIO) instead of waiting forever; writes block.
int open_device(const std::string &path) {
  int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  int flags = fcntl(fd, F_GETFL);
  // Non-blocking mode was wanted for the open alone; write_all_fd has no handling for EAGAIN and
  // needs writes that wait.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // A regular file reached this way is replaced, not overwritten in part.
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    // close may overwrite errno, and the caller reads it after getting -1.
    int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Writes all of data to a blocking descriptor; the error text or empty.
std::string write_all_fd(int fd, const uint8_t *data, size_t n) {
  SigpipeBlock no_sigpipe;
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno_text("write failed", errno);
    }
    // Without this, a write that accepts nothing would repeat forever with n unchanged.
    if (w == 0) return "write failed: nothing accepted";
    data += w;
    n -= static_cast<size_t>(w);
  }
  return {};
}

// Writes all of data to a non-blocking socket, waiting at most the stall
// timeout for room each time.
std::string write_all_socket(int fd, const uint8_t *data, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a broken connection into EPIPE, so sockets do not need SigpipeBlock.
    ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    // The send buffer is full. The wait starts afresh after any progress, so a slow printer may
    // take much longer than 30 seconds overall provided it keeps accepting data.
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p{fd, POLLOUT, 0};
      int r = poll(&p, 1, kWriteStallTimeoutMs);
      if (r == 0) return "the printer took no data for 30 seconds";
      if (r < 0 && errno != EINTR) return errno_text("poll failed", errno);
      continue;
    }
    return errno_text("the connection failed while sending", w < 0 ? errno : EPIPE);
  }
  return {};
}

// Tries the resolved addresses in order and keeps the first that connects; if none does, the last
// error is returned. On success the socket passes to out, which must be empty because its old
// descriptor is overwritten unclosed.
std::string connect_socket(const HostPort &hp, Fd &out) {
  struct addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is digits already, so no service name lookup is wanted.
  hints.ai_flags = AI_NUMERICSERV;
  struct addrinfo *res = nullptr;
  int rc = getaddrinfo(hp.host.c_str(), hp.port.c_str(), &hints, &res);
  if (rc != 0) return "cannot resolve " + hp.host + ": " + gai_strerror(rc);
  std::string last = "no address for " + hp.host;
  for (struct addrinfo *ai = res; ai; ai = ai->ai_next) {
    // Declared inside the loop, so a failed attempt closes its socket on continue. The socket
    // stays non-blocking after connecting, as write_all_socket expects.
    Fd s(socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
    if (s.fd < 0) {
      last = errno_text("socket failed", errno);
      continue;
    }
    if (connect(s.fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      // EINPROGRESS is the normal answer from a non-blocking connect and means the outcome is
      // still to come.
      if (errno != EINPROGRESS) {
        last = errno_text(("cannot connect to " + hp.host + ":" + hp.port).c_str(), errno);
        continue;
      }
      struct pollfd p{s.fd, POLLOUT, 0};
      int r;
      do r = poll(&p, 1, kConnectTimeoutMs);
      while (r < 0 && errno == EINTR);
      if (r == 0) {
        last = "cannot connect to " + hp.host + ":" + hp.port + ": timed out";
        continue;
      }
      int err = 0;
      socklen_t len = sizeof err;
      // Becoming writable only says that the attempt has ended; SO_ERROR tells whether it
      // succeeded.
      getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (r < 0 || err != 0) {
        last = errno_text(("cannot connect to " + hp.host + ":" + hp.port).c_str(), r < 0 ? errno : err);
        continue;
      }
    }
    freeaddrinfo(res);
    out.fd = s.fd;
    s.fd = -1;
    return {};
  }
  freeaddrinfo(res);
  return last;
}

// After the last byte: half-close and wait briefly for the printer to close
// its side. A reset means it dropped the connection before taking the data.
std::string finish_socket(int fd) {
  // Closing just the sending side tells the printer that the data is complete while its answer can
  // still be received.
  if (shutdown(fd, SHUT_WR) != 0) return errno_text("the connection failed", errno);
  int64_t deadline = now_ms() + kCloseWaitMs;
  uint8_t sink[4096];
  for (;;) {
    // Worked out again on each round, so a printer that keeps sending bytes cannot hold the job
    // beyond the deadline.
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0) return {};
    struct pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, left);
    // Silence is not a failure: many bytes may still be printing, and all of them were accepted by
    // the socket.
    if (r == 0) return {};
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno_text("poll failed", errno);
    }
    ssize_t got = recv(fd, sink, sizeof sink, 0);
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno_text("the printer dropped the connection", errno);
    }
    // Back-channel bytes are not used here.
  }
}

// Streams the spool file through send(chunk) with a cancel check between chunks.
template <class Send>
std::string stream_file(const std::string &spool_path, const std::function<bool()> &keep_going, bool &cancelled,
                        Send &&send_chunk) {
  // Returns empty at end of file. A file of 600 KiB goes out as 256, 256 and 88 KiB with four
  // cancel checks, the fourth before the read that finds the end, so a cancel during the last
  // chunk is still noticed.
  Fd in(open(spool_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return errno_text(("cannot read the spool file " + spool_path).c_str(), errno);
  std::vector<uint8_t> buf(kChunk);
  for (;;) {
    if (!keep_going()) {
      // The flag separates a cancel from a failure, since both come back as non-empty text.
      cancelled = true;
      return "cancelled";
    }
    ssize_t n = read(in.fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_text("cannot read the spool file", errno);
    }
    if (n == 0) return {};
    std::string err = send_chunk(buf.data(), static_cast<size_t>(n));
    if (!err.empty()) return err;
  }
}

std::string port_description(PortKind kind) {
  switch (kind) {
    case PortKind::File: return "Print to a file in the output folder";
    case PortKind::Path: return "Local file";
    case PortKind::Device: return "Local device";
    case PortKind::Socket: return "Raw TCP/IP port";
  }
  return {};
}

} // namespace

// The order matters: /dev/lp0 would also pass as a path, so devices are tested first. A path must
// not end in a slash, and /dev/ alone is no port. Only the text is judged; nothing is looked up on
// disk.
std::optional<PortKind> port_kind(std::string_view port) {
  if (iequals(port, "FILE:")) return PortKind::File;
  if (port.size() > 5 && port.substr(0, 5) == "/dev/") return PortKind::Device;
  if (port.size() > 1 && port.front() == '/' && port.back() != '/') return PortKind::Path;
  if (parse_socket(port)) return PortKind::Socket;
  return std::nullopt;
}

// These words are stored in the kind column of the ports table, so changing one leaves existing
// rows with the old word.
const char *port_kind_name(PortKind kind) {
  switch (kind) {
    case PortKind::File: return "file";
    case PortKind::Path: return "path";
    case PortKind::Device: return "device";
    case PortKind::Socket: return "socket";
  }
  return "";
}

Delivery deliver(const std::string &port, const std::string &spool_path, const std::string &file_name,
                 const std::function<bool()> &keep_going) {
  Delivery d;
  auto kind = port_kind(port);
  if (!kind) {
    d.error = "unknown port " + port;
    return d;
  }
  // Asked before anything is opened, so a job already cancelled does not touch the target or
  // connect to the printer.
  if (!keep_going()) {
    d.cancelled = true;
    d.error = "cancelled";
    return d;
  }
  std::string err;
  switch (*kind) {
    case PortKind::File:
    case PortKind::Path: {
      std::string target;
      if (*kind == PortKind::File) {
        // Turned into an error in the Delivery because EndDocPrinter records the outcome after
        // this returns; an exception would skip that and leave the job marked as printing.
        try {
          target = store_folder("output") + "/" + file_name;
        } catch (const SpoolError &e) {
          d.error = e.text;
          return d;
        }
      } else {
        target = port;
      }
      // Set before the transfer, so a job that fails from here on still names its target.
      d.output = target;
      struct stat st{};
      // A target that does not exist yet fails stat and takes the route through a temporary file
      // below.
      if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
          d.error = target + " is a folder";
          return d;
        }
        // A FIFO or device named by path: written as a device.
        Fd out(open_device(target));
        if (out.fd < 0) {
          d.error = errno_text(("cannot open " + target).c_str(), errno);
          return d;
        }
        err = stream_file(spool_path, keep_going, d.cancelled,
                          [&](const uint8_t *p, size_t n) { return write_all_fd(out.fd, p, n); });
        break;
      }
      // Written beside the target and renamed over it, so a failed job never
      // leaves a half-written file in its place.
      std::string temp = target + ".partXXXXXX";
      // mkostemp replaces the X characters in place, so it needs a writable, NUL-terminated
      // buffer; tmpl then holds the real name for rename and unlink.
      std::vector<char> tmpl(temp.begin(), temp.end());
      tmpl.push_back('\0');
      Fd out(mkostemp(tmpl.data(), O_CLOEXEC));
      if (out.fd < 0) {
        d.error = errno_text(("cannot write " + target).c_str(), errno);
        return d;
      }
      // mkostemp creates the file for its owner only; this lets other users read the finished
      // output.
      fchmod(out.fd, 0644);
      err = stream_file(spool_path, keep_going, d.cancelled,
                        [&](const uint8_t *p, size_t n) { return write_all_fd(out.fd, p, n); });
      // Flushed before the rename, so that after a crash the final name does not stand for data
      // that had not reached the disk.
      if (err.empty() && fsync(out.fd) != 0) err = errno_text("cannot write", errno);
      if (err.empty() && rename(tmpl.data(), target.c_str()) != 0) err = errno_text(("cannot write " + target).c_str(), errno);
      // Covers a cancel too, since that also leaves text in err. Whatever was at the target before
      // is untouched.
      if (!err.empty()) unlink(tmpl.data());
      break;
    }
    case PortKind::Device: {
      d.output = port;
      Fd out(open_device(port));
      if (out.fd < 0) {
        d.error = errno_text(("cannot open " + port).c_str(), errno);
        return d;
      }
      err = stream_file(spool_path, keep_going, d.cancelled,
                        [&](const uint8_t *p, size_t n) { return write_all_fd(out.fd, p, n); });
      break;
    }
    case PortKind::Socket: {
      d.output = port;
      Fd sock;
      // Can be dereferenced without a test: port_kind answers Socket only when parse_socket
      // accepts the same text.
      err = connect_socket(*parse_socket(port), sock);
      if (err.empty())
        err = stream_file(spool_path, keep_going, d.cancelled,
                          [&](const uint8_t *p, size_t n) { return write_all_socket(sock.fd, p, n); });
      // Reached with an empty err only when the whole file was sent, and a reset during the
      // closing wait still turns the job into a failure.
      if (err.empty()) err = finish_socket(sock.fd);
      break;
    }
  }
  // A cancelled transfer is not ok either, because stream_file returns text for it.
  d.ok = err.empty();
  d.error = err;
  return d;
}

} // namespace qrspool

using namespace qrspool;

// Merges three sources: the built-in FILE: entry, the registered ports and the ports that printers
// use. The list is complete before packing starts, so both packing passes see the same entries.
QR770_EXTERN_C BOOL EnumPortsW(LPCWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                               LPDWORD pcReturned) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (pName && *pName) fail(ERROR_INVALID_NAME, "only the local spooler has ports");
    if (Level != 2) fail(ERROR_INVALID_LEVEL, "EnumPortsW: level " + std::to_string(Level) + " is not supported");
    if (!pcReturned) fail(ERROR_INVALID_PARAMETER, "EnumPortsW: no count argument");
    *pcReturned = 0;
    struct Entry {
      std::string name, monitor, description;
    };
    std::vector<Entry> entries{{"FILE:", "Local Port", port_description(PortKind::File)}};
    // The first entry with a name wins, ignoring case. Registered ports are added before those in
    // use, so a registered description is kept.
    auto add = [&](const std::string &name, const std::string &description) {
      for (const auto &e : entries)
        if (iequals(e.name, name)) return;
      auto kind = port_kind(name);
      // A name that port_kind does not recognise is still listed, as a local port with the
      // description it came with.
      entries.push_back({name, kind == PortKind::Socket ? "Standard TCP/IP Port" : "Local Port",
                         description.empty() && kind ? port_description(*kind) : description});
    };
    in_transaction(Txn::Read, [&](sqlite3 *db) {
      Stmt ports(db, "SELECT name, description FROM ports ORDER BY name");
      while (ports.step()) add(ports.text(0), ports.text(1));
      Stmt used(db, "SELECT DISTINCT port FROM printers ORDER BY port");
      while (used.step()) add(used.text(0), "");
    });
    pack_result(pPort, cbBuf, pcbNeeded, [&](Packer &p) {
      auto *infos = static_cast<PORT_INFO_2W *>(p.reserve(sizeof(PORT_INFO_2W) * entries.size(), alignof(PORT_INFO_2W)));
      for (size_t i = 0; i < entries.size(); ++i) {
        PORT_INFO_2W info{};
        info.pPortName = p.wide(entries[i].name);
        info.pMonitorName = p.wide(entries[i].monitor);
        info.pDescription = p.wide(entries[i].description);
        info.fPortType = PORT_TYPE_WRITE;
        if (infos) std::memcpy(&infos[i], &info, sizeof info);
      }
    });
    *pcReturned = static_cast<DWORD>(entries.size());
    return TRUE;
  });
}

QR770_EXTERN_C BOOL QrAddPort(LPCWSTR pPortName, LPCWSTR pDescription) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::string name = utf8(pPortName);
    auto kind = port_kind(name);
    if (!kind) fail(ERROR_UNKNOWN_PORT, "not a port: \"" + name + "\" (FILE:, /path, /dev/..., socket://host:port)");
    // Only a null description gets the default here. An empty one is stored as it is, and
    // EnumPortsW fills in the default when listing.
    std::string description = pDescription ? utf8(pDescription) : port_description(*kind);
    in_transaction(Txn::Write, [&](sqlite3 *db) {
      // Registering a name again updates its kind and description instead of failing, so callers
      // may repeat the call.
      Stmt s(db, "INSERT INTO ports(name, kind, description) VALUES(?1, ?2, ?3) "
                 "ON CONFLICT(name) DO UPDATE SET kind = excluded.kind, description = excluded.description");
      s.bind(1, name).bind(2, std::string_view(port_kind_name(*kind))).bind(3, description).run();
    });
    return TRUE;
  });
}
