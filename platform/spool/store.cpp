// Opening the spooler store: where it lives, the per-thread SQLite connection
// (WAL, busy timeout, schema), transactions, and how SQLite failures become a
// last-error value with a message that names the store and the cause.
#include "store.h"

#include "win/spool.h"
#include "win/text.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <unordered_map>
#include <new>

namespace qrspool {

namespace {

// Turns SQLite into the store behind spooler calls, with failures reported as a code and a
// message. connection() gives the calling thread its own database handle, opening it or replacing
// it when the path, the file or the process has changed. A Stmt borrows a prepared statement from
// that connection's cache and hands it back on destruction. A failing SQLite call goes through
// throw_sqlite(), which throws a SpoolError, and set_error() puts such a code and text in the
// thread-local state that QrSpoolLastErrorText() reads. begin(), commit() and rollback() bracket
// the work, with rollback() harmless when nothing is open.
struct ErrorState {
  DWORD code = ERROR_SUCCESS;
  std::string text;
};
thread_local ErrorState t_error;

// A negative value means no override. The type is wider than a uid so that uid 0 and the highest
// uids stay usable as overrides. It is shared by the whole process, unlike the error and
// connection state, which are per thread.
std::atomic<int64_t> g_test_uid{-1};

// Tables of the store. Printers are referred to by their id everywhere so a
// handle on a deleted printer never reaches a new printer of the same name.
const char *const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS printers(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  port TEXT NOT NULL,
  driver TEXT NOT NULL,
  driver_dir TEXT NOT NULL,
  share TEXT,
  server TEXT,
  comment TEXT,
  location TEXT,
  devmode BLOB,
  attributes INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0,
  owner_uid INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS user_devmodes(
  printer INTEGER NOT NULL,
  uid INTEGER NOT NULL,
  devmode BLOB NOT NULL,
  PRIMARY KEY(printer, uid));
CREATE TABLE IF NOT EXISTS printer_data(
  printer INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(printer, name));
CREATE TABLE IF NOT EXISTS administrators(
  printer INTEGER NOT NULL,
  uid INTEGER NOT NULL,
  PRIMARY KEY(printer, uid));
CREATE TABLE IF NOT EXISTS ports(
  name TEXT PRIMARY KEY COLLATE NOCASE,
  kind TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS jobs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  printer INTEGER NOT NULL,
  document TEXT NOT NULL DEFAULT '',
  datatype TEXT NOT NULL DEFAULT 'RAW',
  user TEXT NOT NULL DEFAULT '',
  uid INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 0,
  size INTEGER NOT NULL DEFAULT 0,
  pages INTEGER NOT NULL DEFAULT 0,
  submitted INTEGER NOT NULL,
  devmode BLOB,
  spool_path TEXT,
  output TEXT,
  result TEXT);
CREATE INDEX IF NOT EXISTS jobs_by_printer ON jobs(printer);
)sql";

constexpr int64_t kSchemaVersion = 1;

// Takes only a complete number from 0 to 600000: "2500" gives 2500, while "5s", "-1" or an empty
// value give 10000. Zero is accepted and means SQLite reports a lock at once instead of waiting.
int busy_timeout_ms() {
  const char *env = getenv("QR770_BUSY_TIMEOUT_MS");
  if (env && *env) {
    char *end = nullptr;
    long v = strtol(env, &end, 10);
    if (end && !*end && v >= 0 && v <= 600000) return static_cast<int>(v);
  }
  return 10000;
}

// Creates the folder and its missing parents, open to the owner only. With only /a present, /a/b/c
// fails with ENOENT, the call recurses to make /a/b, and then c is tried again.
void make_dir(const std::string &path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
    // EEXIST also comes back when a plain file has this name, so the path must prove to be a
    // folder.
    struct stat st{};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    fail(ERROR_PATH_NOT_FOUND, "spooler store: " + path + " exists and is not a folder");
  }
  if (errno == ENOENT) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      make_dir(path.substr(0, slash));
      if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return;
    }
  }
  // Saved first because building the message can change errno.
  int err = errno;
  fail(err == EACCES || err == EPERM || err == EROFS ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND,
       "spooler store: cannot create folder " + path + ": " + strerror(err));
}

// One connection per thread; a connection inherited through fork() is
// abandoned (never used or closed in the child, as SQLite requires).
struct Connection {
  sqlite3 *db = nullptr;
  pid_t pid = 0;
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  bool damaged = false; // reopened on the next call, after statements are gone
  // Prepared statements kept for reuse, by their SQL text.
  std::unordered_map<std::string, sqlite3_stmt *> cache;
  ~Connection() { drop(); }
  // Finalizes the cached statements before closing. sqlite3_close_v2 keeps the connection alive
  // until statements still held by a Stmt are finalized too, so dropping it under a live Stmt does
  // not leave that Stmt dangling.
  void drop() {
    if (db && pid == getpid()) {
      for (auto &entry : cache) sqlite3_finalize(entry.second);
      sqlite3_close_v2(db);
    }
    cache.clear(); // an inherited connection's statements are abandoned with it
    db = nullptr;
  }
};
thread_local Connection t_conn;

void exec(sqlite3 *db, const char *sql, const char *what) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw_sqlite(db, rc, what);
}

} // namespace

// The code is kept beside the text so that QrSpoolLastErrorText can tell whether the text still
// belongs to the thread's current last error.
void set_error(DWORD code, std::string text) {
  t_error.code = code;
  t_error.text = std::move(text);
  SetLastError(code);
}

// Leaves the value held by SetLastError untouched; only the stored message goes.
void clear_error() {
  t_error.code = ERROR_SUCCESS;
  t_error.text.clear();
}

std::string utf8(const WCHAR *s) { return s ? win::narrow(std::u16string_view(s, win::wcslen16(s))) : std::string(); }

// The environment is read again on each call, so a changed root gives connection() a different
// path and makes it reopen. A relative XDG_DATA_HOME is ignored, an empty HOME falls back to the
// password entry, and trailing slashes are cut, so "/srv/q/" becomes "/srv/q".
std::string store_root() {
  const char *root = getenv("QR770_ROOT");
  std::string dir;
  if (root && *root) {
    dir = root;
  } else if (const char *xdg = getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    dir = std::string(xdg) + "/qr770";
  } else {
    const char *home = getenv("HOME");
    std::string h;
    if (home && *home) {
      h = home;
    } else {
      struct passwd pw{}, *res = nullptr;
      char buf[4096];
      if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) h = res->pw_dir;
    }
    dir = h + "/.local/share/qr770";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// A null or empty sub creates and returns just the root.
std::string store_folder(const char *sub) {
  std::string root = store_root();
  make_dir(root);
  if (!sub || !*sub) return root;
  std::string dir = root + "/" + sub;
  make_dir(dir);
  return dir;
}

uint32_t caller_uid() {
  int64_t t = g_test_uid.load();
  return t >= 0 ? static_cast<uint32_t>(t) : static_cast<uint32_t>(geteuid());
}

// Falls back to the number as text when the uid has no entry or the entry does not fit the buffer,
// so the result is not empty for an unknown user.
std::string user_name(uint32_t uid) {
  struct passwd pw{}, *res = nullptr;
  char buf[4096];
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &res) == 0 && res && res->pw_name) return res->pw_name;
  return std::to_string(uid);
}

void throw_sqlite(sqlite3 *db, int rc, const char *what) {
  // Extended codes are switched on for the connection, and the low byte holds the primary code:
  // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
  int primary = rc & 0xFF;
  // Copied right away, since a later call on the same connection can replace SQLite's message.
  std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  std::string where = t_conn.path.empty() ? store_root() + "/spool.db" : t_conn.path;
  switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      fail(ERROR_BUSY, "spooler store " + where + " is locked by another process (" + what + ")");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      // Only marked here, because Stmt objects up the stack may still use the connection; the next
      // connection() call replaces it. The cases need no break, as fail() does not return.
      t_conn.damaged = true;
      fail(ERROR_DATABASE_FAILURE, "spooler store " + where + " is damaged: " + detail + " (" + what + ")");
    case SQLITE_CANTOPEN:
      fail(ERROR_PATH_NOT_FOUND, "spooler store " + where + " cannot be opened: " + detail);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      fail(ERROR_ACCESS_DENIED, "spooler store " + where + " is not writable: " + detail);
    case SQLITE_FULL:
      fail(ERROR_WRITE_FAULT, "spooler store " + where + ": disk full (" + what + ")");
    case SQLITE_IOERR:
      fail(ERROR_WRITE_FAULT, "spooler store " + where + ": I/O error: " + detail + " (" + what + ")");
    case SQLITE_NOMEM:
      fail(ERROR_NOT_ENOUGH_MEMORY, "spooler store: out of memory");
    case SQLITE_TOOBIG:
      fail(ERROR_INVALID_PARAMETER, "spooler store: value too large");
    default:
      fail(ERROR_DATABASE_FAILURE, "spooler store " + where + ": " + detail + " (" + what + ")");
  }
}

sqlite3 *connection() {
  std::string path = store_root() + "/spool.db";
  struct stat st{};
  bool exists = stat(path.c_str(), &st) == 0;
  // The same file as before: reuse the open connection.
  if (t_conn.db && !t_conn.damaged && t_conn.pid == getpid() && t_conn.path == path && exists &&
      st.st_dev == t_conn.dev && st.st_ino == t_conn.ino)
    return t_conn.db;
  // SQLite creates the database file but not the folders above it.
  store_folder(nullptr);
  if (t_conn.pid != getpid()) { // inherited: abandon, never close
    t_conn.db = nullptr;
    t_conn.cache.clear();
  }
  t_conn.drop();
  t_conn.damaged = false;
  t_conn.path = path;
  t_conn.pid = getpid();

  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // A failed open can still hand back a handle, which has to be closed after its message is
  // copied.
  if (rc != SQLITE_OK) {
    std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db) sqlite3_close_v2(db);
    t_conn.path.clear();
    if ((rc & 0xFF) == SQLITE_CANTOPEN)
      fail(ERROR_PATH_NOT_FOUND, "spooler store " + path + " cannot be opened: " + detail);
    fail(ERROR_DATABASE_FAILURE, "spooler store " + path + " cannot be opened: " + detail);
  }
  // Stored before the setup steps so that their statements use the cache and the catch block's
  // drop() releases the lot.
  t_conn.db = db;
  try {
    // Set before the first statement that touches the file, so the opening itself waits for a lock
    // held elsewhere.
    sqlite3_busy_timeout(db, busy_timeout_ms());
    sqlite3_extended_result_codes(db, 1);
    // The journal mode is part of the file; asking for it also proves the
    // file is a database.
    exec(db, "PRAGMA journal_mode=WAL", "opening");
    exec(db, "PRAGMA synchronous=NORMAL", "opening");
    exec(db, "PRAGMA foreign_keys=OFF", "opening");
    // The tables are made once; later opens only read the version, so a
    // new reader is not held up by another process's write.
    int64_t version = 0;
    {
      // The inner block ends this read before the write transaction below begins.
      Stmt v(db, "PRAGMA user_version");
      if (v.step()) version = v.int64(0);
    }
    if (version > kSchemaVersion)
      fail(ERROR_DATABASE_FAILURE, "spooler store " + path + " was written by a newer version (schema " +
                                       std::to_string(version) + ")");
    if (version < kSchemaVersion) {
      // Two processes can both read version 0. The second waits here for the write lock and then
      // finds the tables present, which IF NOT EXISTS tolerates. Tables and version number commit
      // together, so a failure leaves neither.
      begin(db, Txn::Write);
      try {
        exec(db, kSchema, "creating the tables");
        exec(db, "PRAGMA user_version = 1", "creating the tables");
        commit(db);
      } catch (...) {
        rollback(db);
        throw;
      }
    }
    // Integrity of the pages we touch is checked by SQLite as it reads them;
    // a quick check here catches a damaged schema at once.
    Stmt check(db, "PRAGMA quick_check(1)");
    // The check yields one row, either "ok" or the first problem found.
    if (check.step() && check.text(0) != "ok")
      fail(ERROR_DATABASE_FAILURE, "spooler store " + path + " is damaged: " + check.text(0));
  } catch (...) {
    t_conn.drop();
    t_conn.path.clear();
    throw;
  }
  // Taken after the open because the file may have just been created. A store deleted or replaced
  // later no longer matches this device and inode, so the next call reopens it.
  if (stat(path.c_str(), &st) == 0) {
    t_conn.dev = st.st_dev;
    t_conn.ino = st.st_ino;
  }
  return db;
}

// A write takes the lock up front, where the busy timeout applies. A plain BEGIN that reads first
// and writes later can fail at the write without waiting, if another process has committed in
// between.
void begin(sqlite3 *db, Txn kind) {
  Stmt(db, kind == Txn::Write ? "BEGIN IMMEDIATE" : "BEGIN").run();
}

// A COMMIT that fails, for instance as busy, can leave the transaction open, so it is rolled back
// before the error goes on.
void commit(sqlite3 *db) {
  try {
    Stmt(db, "COMMIT").run();
  } catch (...) {
    rollback(db);
    throw;
  }
}

// SQLite ends the transaction by itself after some errors, such as a full disk. The autocommit
// test covers that case and a second rollback by in_transaction after commit() has already done
// one.
void rollback(sqlite3 *db) noexcept {
  if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Taking the statement out of the cache gives it a single user at a time. A nested Stmt with the
// same SQL finds nothing and prepares its own copy.
Stmt::Stmt(sqlite3 *db, const char *sql) : db_(db) {
  if (db == t_conn.db) {
    auto it = t_conn.cache.find(sql);
    if (it != t_conn.cache.end()) {
      stmt_ = it->second;
      t_conn.cache.erase(it);
      return;
    }
  }
  int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) throw_sqlite(db, rc, "preparing a statement");
}

// Reset and cleared before caching, so the next user sees no old bindings and no read stays open.
// If a copy with the same SQL is already cached, or the connection has been replaced, the
// statement is finalized instead.
Stmt::~Stmt() {
  if (!stmt_) return;
  if (db_ == t_conn.db && t_conn.pid == getpid()) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (t_conn.cache.emplace(sqlite3_sql(stmt_), stmt_).second) return;
  }
  sqlite3_finalize(stmt_);
}

Stmt &Stmt::bind(int i, int64_t v) {
  sqlite3_bind_int64(stmt_, i, v);
  return *this;
}
Stmt &Stmt::bind(int i, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before step().
  sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}
Stmt &Stmt::bind(int i, const std::optional<std::string> &text) {
  if (text) return bind(i, std::string_view(*text));
  return bind_null(i);
}
Stmt &Stmt::bind_blob(int i, const void *data, size_t size) {
  // A zero-length blob stays a blob (not NULL).
  static const char empty = 0;
  sqlite3_bind_blob64(stmt_, i, size ? data : &empty, size, SQLITE_TRANSIENT);
  return *this;
}
Stmt &Stmt::bind_null(int i) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw_sqlite(db_, rc, "running a statement");
}

void Stmt::run() {
  while (step()) {
  }
}

int64_t Stmt::int64(int col) const { return sqlite3_column_int64(stmt_, col); }
bool Stmt::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
// The text is fetched before its length, since fetching can convert the value and change the byte
// count. NULL reads as an empty string; opt_text() keeps the two apart.
std::string Stmt::text(int col) const {
  const unsigned char *p = sqlite3_column_text(stmt_, col);
  return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string();
}
std::optional<std::string> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}
// NULL and a zero-length blob both give an empty vector; is_null() tells them apart.
std::vector<uint8_t> Stmt::blob(int col) const {
  const uint8_t *p = static_cast<const uint8_t *>(sqlite3_column_blob(stmt_, col));
  size_t n = static_cast<size_t>(sqlite3_column_bytes(stmt_, col));
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

} // namespace qrspool

using namespace qrspool;

// The pointer refers to this thread's message and holds only until that message next changes. A
// stored text whose code differs from the current last error is replaced, so an old message is not
// shown for a new failure.
QR770_EXTERN_C const char *QrSpoolLastErrorText(void) {
  DWORD code = GetLastError();
  if (code != t_error.code || t_error.text.empty()) {
    // The last error came from elsewhere: describe the code itself.
    t_error.code = code;
    switch (code) {
      case ERROR_SUCCESS: t_error.text = "no error"; break;
      case ERROR_FILE_NOT_FOUND: t_error.text = "not found"; break;
      case ERROR_ACCESS_DENIED: t_error.text = "access denied"; break;
      case ERROR_INVALID_HANDLE: t_error.text = "invalid handle"; break;
      case ERROR_INVALID_PARAMETER: t_error.text = "invalid parameter"; break;
      case ERROR_INSUFFICIENT_BUFFER: t_error.text = "buffer too small"; break;
      case ERROR_MORE_DATA: t_error.text = "more data is available"; break;
      default: t_error.text = "error " + std::to_string(code); break;
    }
  }
  return t_error.text.c_str();
}

QR770_EXTERN_C const char *QrSpoolRoot(void) {
  // Keeps the returned pointer valid until the same thread calls again.
  thread_local std::string root;
  root = store_root();
  return root.c_str();
}

QR770_EXTERN_C void QrSpoolSetUidForTesting(LONGLONG uid) { g_test_uid.store(uid < 0 ? -1 : uid); }
