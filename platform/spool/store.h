// The spooler's store: one SQLite database under the store root, opened once
// per thread (and again after a fork), with the schema, statement helpers and
// the transaction wrapper every spooler call runs in.
#pragma once
#include "win/types.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrspool {

// A failure that ends a spooler call: the last-error value it sets and the
// message QrSpoolLastErrorText returns.
struct SpoolError {
  DWORD code;
  std::string text;
};

// Sets the calling thread's spooler message (UTF-8) alongside SetLastError.
void set_error(DWORD code, std::string text);
// Clears the message after a call that succeeded.
void clear_error();
// Runs an export's body: a SpoolError or any other exception becomes the last
// error and the given failure result; nothing escapes.
template <class R, class F> R guarded(R failure, F &&body);

// The store root (QR770_ROOT, else $XDG_DATA_HOME/qr770, else
// ~/.local/share/qr770), without creating it.
std::string store_root();
// The root with its subfolder created ("spool", "output"); throws SpoolError.
std::string store_folder(const char *sub);

// The calling process's user for access checks and per-user records.
uint32_t caller_uid();
std::string user_name(uint32_t uid);

// A prepared statement bound by position (1-based); reset on destruction.
class Stmt {
 public:
  Stmt(sqlite3 *db, const char *sql);
  ~Stmt();
  Stmt(const Stmt &) = delete;
  Stmt &operator=(const Stmt &) = delete;

  Stmt &bind(int i, int64_t v);
  Stmt &bind(int i, std::string_view text);
  Stmt &bind(int i, const std::string &text) { return bind(i, std::string_view(text)); }
  Stmt &bind(int i, const std::optional<std::string> &text);
  Stmt &bind_blob(int i, const void *data, size_t size);
  Stmt &bind_null(int i);
  // true while a row is available.
  bool step();
  // Runs a statement that yields no rows.
  void run();

  int64_t int64(int col) const;
  bool is_null(int col) const;
  std::string text(int col) const;
  std::optional<std::string> opt_text(int col) const;
  std::vector<uint8_t> blob(int col) const;

 private:
  sqlite3 *db_;
  sqlite3_stmt *stmt_ = nullptr;
};

enum class Txn { Read, Write };

// The calling thread's open store (opened and the schema made on first use).
sqlite3 *connection();
// Throws the SpoolError for a failed SQLite call (busy, damaged, full, ...).
[[noreturn]] void throw_sqlite(sqlite3 *db, int rc, const char *what);

// Runs body(db) in one transaction (BEGIN IMMEDIATE for writes); commits when
// it returns, rolls back when it throws.
template <class F> auto in_transaction(Txn kind, F &&body) -> decltype(body(static_cast<sqlite3 *>(nullptr)));

void begin(sqlite3 *db, Txn kind);
void commit(sqlite3 *db);
void rollback(sqlite3 *db) noexcept;

template <class F> auto in_transaction(Txn kind, F &&body) -> decltype(body(static_cast<sqlite3 *>(nullptr))) {
  sqlite3 *db = connection();
  begin(db, kind);
  try {
    if constexpr (std::is_void_v<decltype(body(db))>) {
      body(db);
      commit(db);
    } else {
      auto result = body(db);
      commit(db);
      return result;
    }
  } catch (...) {
    rollback(db);
    throw;
  }
}

template <class R, class F> R guarded(R failure, F &&body) {
  try {
    R r = body();
    return r;
  } catch (const SpoolError &e) {
    set_error(e.code, e.text);
  } catch (const std::bad_alloc &) {
    set_error(ERROR_NOT_ENOUGH_MEMORY, "out of memory");
  } catch (const std::exception &e) {
    set_error(ERROR_INTERNAL_ERROR, e.what());
  } catch (...) {
    set_error(ERROR_INTERNAL_ERROR, "internal error");
  }
  return failure;
}

// Fails the call with this code and message.
[[noreturn]] inline void fail(DWORD code, std::string text) { throw SpoolError{code, std::move(text)}; }

// UTF-16 argument to UTF-8 (null stays empty).
std::string utf8(const WCHAR *s);

} // namespace qrspool
