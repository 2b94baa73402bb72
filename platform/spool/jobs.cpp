// Jobs: a document written through a printer handle into a spool file
// (StartDocPrinterW, pages, WritePrinter), then sent to the printer's port at
// EndDocPrinter; cancelling (AbortPrinter, SetJobW), reading a job (GetJobW)
// and listing a printer's jobs. A cancelled or unfinished document is never
// sent; a port that fails leaves the job kept as failed.
#include "handles.h"
#include "packing.h"
#include "ports.h"
#include "printers.h"
#include "win/spool.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace qrspool {

namespace {

// Turns calls on a printer handle into a row in the jobs table and a spool file, then sends that
// file to a port. StartDocPrinterW creates both and leaves a Document in the handle, WritePrinter
// appends to the file, and EndDocPrinter closes it, marks the row as printing, runs deliver and
// records the outcome. A cancel travels through shared state: a bit in the row's status, which the
// sender polls, and the unlinked spool file, which the writer notices. Calls that take a handle
// hold its mutex, so cancelling during a delivery has to come through another handle.
constexpr DWORD kMaxWrite = 1024 * 1024; // per WritePrinter call; callers loop
// Tested as a bit, not by equality, because a row can carry it together with JOB_STATUS_PRINTING
// or JOB_STATUS_PRINTED.
constexpr DWORD kCancelled = JOB_STATUS_DELETED;
// States in which a writer or sender still relies on the row. SetJobW marks such a job instead of
// deleting its row.
constexpr DWORD kActive = JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING;

// Wall-clock time, because the value is stored and later shown as a date. For example, 5 s and
// 250000000 ns give 5250.
int64_t now_unix_ms() {
  struct timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// Gives UTC, not local time. The tm fields count years from 1900 and months from 0, hence the
// additions: 1500 ms becomes 1 January 1970, 00:00:01 with 500 in wMilliseconds.
SYSTEMTIME to_systemtime(int64_t unix_ms) {
  time_t secs = static_cast<time_t>(unix_ms / 1000);
  struct tm tm{};
  gmtime_r(&secs, &tm);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  st.wMilliseconds = static_cast<WORD>(unix_ms % 1000);
  return st;
}

// The file name a FILE: job gets: the printer's name made safe, and the job id.
std::string output_file_name(const std::string &printer, DWORD job) {
  std::string safe;
  // Works on bytes, so a character of two UTF-8 bytes becomes two underscores in the C locale. A
  // slash is replaced too, which keeps the result a single path component.
  for (unsigned char c : printer) safe.push_back(std::isalnum(c) || c == '.' || c == '_' || c == '-' ? char(c) : '_');
  // An empty name or a leading dot gets an underscore in front, so the file is not hidden and its
  // name does not begin with the hyphen added below.
  if (safe.empty() || safe[0] == '.') safe.insert(safe.begin(), '_');
  char num[16];
  // Pads to four digits but does not cut longer ids: 7 gives 0007 and 123456 stays whole. Ten
  // digits, the longest DWORD, still fit the buffer.
  std::snprintf(num, sizeof num, "%04u", job);
  return safe + "-" + num + ".prn";
}

// The reference points into h.doc and dies when that is reset. The caller must hold the handle's
// mutex for as long as it uses it.
Document &require_doc(PrinterHandle &h) {
  if (!h.doc) fail(ERROR_SPL_NO_STARTDOC, "no document has been started on this printer handle");
  return *h.doc;
}

// A missing row returns 0 as its status, so callers must look at *exists to tell it from a row
// with no bits set.
DWORD job_status(sqlite3 *db, DWORD job, bool *exists) {
  Stmt s(db, "SELECT status FROM jobs WHERE id = ?1");
  s.bind(1, int64_t{job});
  *exists = s.step();
  return *exists ? static_cast<DWORD>(s.int64(0)) : 0;
}

// A missing row counts as cancelled, because SetJobW deletes the row when a job already marked is
// cancelled a second time. The delivery calls this between chunks, outside a transaction.
bool cancelled(DWORD job) {
  bool exists = false;
  DWORD status = job_status(connection(), job, &exists);
  return !exists || (status & kCancelled);
}

// The spool file is unlinked when the job is cancelled or its printer deleted.
bool spool_removed(const Document &d) {
  struct stat st{};
  // fstat works on the open descriptor even after the name is gone, and the link count is then 0.
  // A closed descriptor or a failing fstat also counts as removed.
  return d.fd < 0 || fstat(d.fd, &st) != 0 || st.st_nlink == 0;
}

// Resetting fd makes a second call harmless; otherwise it could close a number the system has
// since given to another file. The result of close is dropped because the callers discard the
// document anyway.
void close_spool(Document &d) {
  if (d.fd >= 0) close(d.fd);
  d.fd = -1;
}

// Marks the job cancelled (nothing is sent) and drops its spool file.
void cancel_document(PrinterHandle &h) {
  // The handle must have a document, as nothing here checks for one. If the update below throws,
  // h.doc stays set with its descriptor already closed, and abandon_document clears it.
  Document &d = *h.doc;
  close_spool(d);
  in_transaction(Txn::Write, [&](sqlite3 *db) {
    // Clears the spooling and printing bits before setting the cancelled one. The coalesce keeps a
    // result that is already recorded, such as the one SetJobW writes.
    Stmt s(db, "UPDATE jobs SET status = (status & ~?2) | ?3, result = coalesce(result, 'cancelled') WHERE id = ?1");
    s.bind(1, int64_t{d.job_id}).bind(2, int64_t{kActive}).bind(3, int64_t{kCancelled}).run();
  });
  unlink(d.spool_path.c_str());
  // Must come last: it destroys the Document that d refers to, including the path used just above.
  h.doc.reset();
}

// A job copied out of the statement, so that packing can run after the transaction has ended and
// can go over the same data twice. The optional fields stand for columns that may be NULL.
struct JobRow {
  DWORD id = 0;
  std::string printer, driver, document, datatype, user;
  uint32_t uid = 0;
  DWORD status = 0;
  int64_t size = 0, pages = 0, submitted = 0;
  std::optional<std::vector<uint8_t>> devmode;
  std::optional<std::string> spool_path, output, result;
};

// The column order is a contract with read_job, which reads by index from 0 to 14, so change both
// together. Callers append their WHERE clause directly, which is why the text ends in a space.
const char *const kJobSelect =
    "SELECT j.id, p.name, p.driver, j.document, j.datatype, j.user, j.uid, j.status, j.size, j.pages, "
    "j.submitted, j.devmode, j.spool_path, j.output, j.result FROM jobs j JOIN printers p ON p.id = j.printer ";

// The statement must be standing on a row of kJobSelect, that is, step must just have returned
// true.
JobRow read_job(const Stmt &s) {
  JobRow j;
  j.id = static_cast<DWORD>(s.int64(0));
  j.printer = s.text(1);
  j.driver = s.text(2);
  j.document = s.text(3);
  j.datatype = s.text(4);
  j.user = s.text(5);
  j.uid = static_cast<uint32_t>(s.int64(6));
  j.status = static_cast<DWORD>(s.int64(7));
  j.size = s.int64(8);
  j.pages = s.int64(9);
  j.submitted = s.int64(10);
  if (!s.is_null(11)) j.devmode = s.blob(11);
  j.spool_path = s.opt_text(12);
  j.output = s.opt_text(13);
  j.result = s.opt_text(14);
  // The size of a job still being written is its spool file's.
  struct stat st{};
  // EndDocPrinter fills the size column when writing is over. If the file cannot be examined, the
  // stored value stands.
  if ((j.status & JOB_STATUS_SPOOLING) && j.spool_path && stat(j.spool_path->c_str(), &st) == 0) j.size = st.st_size;
  return j;
}

// Limits instead of wrapping: -1 becomes 0, and 5000000000 becomes 4294967295, where a plain cast
// would give 705032704.
DWORD clamp_dword(int64_t v) { return v < 0 ? 0 : v > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<DWORD>(v); }

std::string host_name() {
  // The buffer is zeroed and its last byte is withheld from gethostname, so a name cut to fit
  // still ends in NUL.
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

} // namespace

// Call it with a document in progress, since cancel_document does not check. It tries a full
// cancel first; if that throws, it only closes the descriptor and drops the Document, and no
// exception reaches the caller.
void abandon_document(PrinterHandle &h) {
  try {
    cancel_document(h);
  } catch (...) {
    // The handle goes away regardless; the job stays as it was, never sent.
    if (h.doc) {
      close_spool(*h.doc);
      h.doc.reset();
    }
  }
}

} // namespace qrspool

using namespace qrspool;

// Returns the job id, or 0 on failure. The handle receives its document after the transaction has
// succeeded, so a failed start leaves it ready for another attempt.
QR770_EXTERN_C DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, const DOC_INFO_1W *pDocInfo) {
  return guarded<DWORD>(0, [&]() -> DWORD {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    if (Level != 1) fail(ERROR_INVALID_LEVEL, "StartDocPrinterW: level " + std::to_string(Level) + " is not supported");
    if (!pDocInfo) fail(ERROR_INVALID_PARAMETER, "StartDocPrinterW: no document information");
    // Replacing a document in progress would lose its open descriptor and leave its row marked as
    // spooling.
    if (h->doc) fail(ERROR_INVALID_PARAMETER, "a document is already being written on this printer handle");
    std::string document = utf8(pDocInfo->pDocName);
    // The caller's datatype wins if it is not empty, then the handle's default, then RAW.
    std::string datatype = pDocInfo->pDatatype && *pDocInfo->pDatatype ? utf8(pDocInfo->pDatatype)
                                                                        : h->datatype.value_or("RAW");
    std::optional<std::string> output_file;
    if (pDocInfo->pOutputFile && *pDocInfo->pOutputFile) {
      output_file = utf8(pDocInfo->pOutputFile);
      // Only a plain path is accepted: /tmp/a.prn passes, while FILE:, /dev/lp0 and a socket
      // address are refused. Checking here means a bad name fails before a row or file exists.
      auto kind = port_kind(*output_file);
      if (!kind || *kind != PortKind::Path)
        fail(ERROR_INVALID_PARAMETER, "output file must be an absolute file path: " + *output_file);
    }
    std::string spool_dir = store_folder("spool");
    Document doc;
    doc.output_file = output_file;
    uint32_t uid = h->uid;
    in_transaction(Txn::Write, [&](sqlite3 *db) {
      require_printer(db, h->printer_id);
      // Settings given when the handle was opened take precedence over those found by job_devmode.
      // The row stores the chosen bytes with the job.
      auto devmode = h->devmode ? h->devmode : job_devmode(db, h->printer_id, uid);
      Stmt ins(db, "INSERT INTO jobs(printer, document, datatype, user, uid, status, submitted, devmode) "
                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      ins.bind(1, h->printer_id).bind(2, document).bind(3, datatype).bind(4, user_name(uid)).bind(5, int64_t{uid});
      ins.bind(6, int64_t{JOB_STATUS_SPOOLING}).bind(7, now_unix_ms());
      if (devmode)
        ins.bind_blob(8, devmode->data(), devmode->size());
      else
        ins.bind_null(8);
      ins.run();
      int64_t id = sqlite3_last_insert_rowid(db);
      // Row ids have 64 bits and job ids 32. Id 4294967296 would be cut to 0, which
      // StartDocPrinterW returns for failure.
      if (id <= 0 || id > 0xFFFFFFFFll) fail(ERROR_INTERNAL_ERROR, "job ids are exhausted");
      doc.job_id = static_cast<DWORD>(id);
      // The file is named after the row id, which exists only after the insert. That is why
      // spool_path is filled in by a second statement.
      doc.spool_path = spool_dir + "/" + std::to_string(id) + ".spl";
      // Mode 0600 limits the file to its owner, O_NOFOLLOW refuses a symbolic link at this name,
      // and O_TRUNC empties a file left under the same id.
      doc.fd = open(doc.spool_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (doc.fd < 0) fail(ERROR_WRITE_FAULT, "cannot create the spool file " + doc.spool_path + ": " + strerror(errno));
      // Document has no destructor that closes fd, so the file must be closed and removed by hand
      // if the path cannot be stored.
      try {
        Stmt up(db, "UPDATE jobs SET spool_path = ?2 WHERE id = ?1");
        up.bind(1, id).bind(2, doc.spool_path).run();
      } catch (...) {
        close(doc.fd);
        unlink(doc.spool_path.c_str());
        throw;
      }
    });
    h->doc = std::move(doc);
    return h->doc->job_id;
  });
}

// Only notes that a page is open; counting happens when it ends. Two calls in a row without
// EndPagePrinter therefore count as one page.
QR770_EXTERN_C BOOL StartPagePrinter(HANDLE hPrinter) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    Document &d = require_doc(*h);
    if (spool_removed(d)) fail(ERROR_PRINT_CANCELLED, "the job has been cancelled");
    d.in_page = true;
    return TRUE;
  });
}

QR770_EXTERN_C BOOL EndPagePrinter(HANDLE hPrinter) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    Document &d = require_doc(*h);
    // Cleared before the update, so EndDocPrinter does not count this page again even if the
    // update throws.
    d.in_page = false;
    bool counted = in_transaction(Txn::Write, [&](sqlite3 *db) {
      Stmt s(db, "UPDATE jobs SET pages = pages + 1 WHERE id = ?1 AND (status & ?2) = 0");
      s.bind(1, int64_t{d.job_id}).bind(2, int64_t{kCancelled}).run();
      // No changed row means the job is cancelled or its row is gone, so the check and the count
      // need just one statement.
      return sqlite3_changes(db) > 0;
    });
    if (!counted) fail(ERROR_PRINT_CANCELLED, "the job has been cancelled");
    return TRUE;
  });
}

QR770_EXTERN_C BOOL WritePrinter(HANDLE hPrinter, LPCVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    // Set before anything can throw, so a failing call reports 0 bytes written.
    if (pcWritten) *pcWritten = 0;
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    Document &d = require_doc(*h);
    if (!pcWritten) fail(ERROR_INVALID_PARAMETER, "WritePrinter: no count argument");
    if (cbBuf && !pBuf) fail(ERROR_INVALID_PARAMETER, "WritePrinter: no data");
    if (d.fd < 0) fail(ERROR_WRITE_FAULT, "the spool file is closed");
    // Cancelling removes the spool file; its link count tells the writer at
    // once, without a store round trip on every write.
    if (spool_removed(d)) fail(ERROR_PRINT_CANCELLED, "the job has been cancelled");
    // A 3 MiB request takes at least three calls, with the caller moving its pointer on by
    // *pcWritten after each.
    DWORD want = cbBuf < kMaxWrite ? cbBuf : kMaxWrite;
    ssize_t w = 0;
    // An empty write skips the loop and succeeds with a count of 0. Only an interrupted write is
    // repeated; a short one is passed on to the caller as it is.
    while (want) {
      w = write(d.fd, pBuf, want);
      if (w >= 0 || errno != EINTR) break;
    }
    if (w < 0) fail(ERROR_WRITE_FAULT, std::string("cannot write the spool file: ") + strerror(errno));
    d.size += static_cast<uint64_t>(w);
    *pcWritten = static_cast<DWORD>(w);
    return TRUE;
  });
}

QR770_EXTERN_C BOOL EndDocPrinter(HANDLE hPrinter) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    Document &d = require_doc(*h);
    // A page still open at the end of the document is counted here, as EndPagePrinter was not
    // called for it.
    if (d.in_page) {
      in_transaction(Txn::Write, [&](sqlite3 *db) {
        Stmt s(db, "UPDATE jobs SET pages = pages + 1 WHERE id = ?1");
        s.bind(1, int64_t{d.job_id}).run();
      });
      d.in_page = false;
    }
    // Taken out of the document before closing, so that no later path closes the same number
    // again.
    int fd = d.fd;
    d.fd = -1;
    std::string close_error;
    // close can report a write error that was held back until now. The text is kept instead of
    // thrown, so the row can still be marked as failed below.
    if (fd >= 0 && close(fd) != 0) close_error = std::string("cannot write the spool file: ") + strerror(errno);
    Document doc = std::move(*h->doc);
    h->doc.reset(); // the handle may start another document whatever happens below
    const DWORD job = doc.job_id;

    // Spooled -> printing, unless cancelled meanwhile.
    PrinterRow printer;
    // The check and the status change share one write transaction. A cancel lands either before it
    // and stops the job here, or after it, where the check during delivery finds it.
    bool go = in_transaction(Txn::Write, [&](sqlite3 *db) {
      // The printer is read again now, so a port changed since StartDocPrinterW applies to this
      // job.
      printer = load_printer(db, h->printer_id);
      bool exists = false;
      DWORD status = job_status(db, job, &exists);
      if (!exists || (status & kCancelled)) return false;
      Stmt s(db, "UPDATE jobs SET status = (status & ~?2) | ?3, size = ?4 WHERE id = ?1");
      s.bind(1, int64_t{job}).bind(2, int64_t{JOB_STATUS_SPOOLING}).bind(3, int64_t{JOB_STATUS_PRINTING});
      s.bind(4, static_cast<int64_t>(doc.size)).run();
      return true;
    });
    if (!go) {
      unlink(doc.spool_path.c_str());
      fail(ERROR_PRINT_CANCELLED, "job " + std::to_string(job) + " was cancelled; nothing was sent");
    }

    Delivery sent;
    if (!close_error.empty()) {
      sent.error = close_error;
    } else {
      const std::string port = doc.output_file.value_or(printer.port);
      // No transaction is open during the transfer, which lets a cancel from another handle reach
      // the row. The handle's own mutex stays held throughout.
      sent = deliver(port, doc.spool_path, output_file_name(printer.name, job), [&] { return !cancelled(job); });
    }

    DWORD status = sent.ok ? (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE) : sent.cancelled ? kCancelled : JOB_STATUS_ERROR;
    std::string result = sent.ok ? "printed" : sent.cancelled ? "cancelled while printing" : sent.error;
    in_transaction(Txn::Write, [&](sqlite3 *db) {
      // A cancel that came too late to stop the transfer stays visible.
      Stmt s(db, "UPDATE jobs SET status = (status & ?2) | ?3, output = ?4, result = ?5, spool_path = ?6 WHERE id = ?1");
      // If SetJobW marks the job during its last chunk and the transfer still succeeds, the row
      // ends with the deleted, printed and complete bits all set.
      s.bind(1, int64_t{job}).bind(2, int64_t{kCancelled}).bind(3, int64_t{status});
      s.bind(4, sent.output.empty() ? std::optional<std::string>() : std::optional<std::string>(sent.output));
      s.bind(5, result);
      // A failed job keeps its spool file, so nothing is lost.
      s.bind(6, sent.ok || sent.cancelled ? std::optional<std::string>() : std::optional<std::string>(doc.spool_path));
      s.run();
    });
    // Done after the row has stopped naming the file, so a failed update does not leave a row that
    // points to a removed file.
    if (sent.ok || sent.cancelled) unlink(doc.spool_path.c_str());
    if (sent.cancelled) fail(ERROR_PRINT_CANCELLED, "job " + std::to_string(job) + " was cancelled while printing");
    if (!sent.ok) fail(ERROR_WRITE_FAULT, "job " + std::to_string(job) + " failed on port " + printer.port + ": " + sent.error);
    return TRUE;
  });
}

QR770_EXTERN_C BOOL AbortPrinter(HANDLE hPrinter) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    // Needed before cancel_document, which uses the document without checking that there is one.
    require_doc(*h);
    cancel_document(*h);
    return TRUE;
  });
}

QR770_EXTERN_C BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    if (Level != 2) fail(ERROR_INVALID_LEVEL, "GetJobW: level " + std::to_string(Level) + " is not supported");
    JobRow j = in_transaction(Txn::Read, [&](sqlite3 *db) {
      // Matching the printer as well makes an id that belongs to another printer look like an
      // unknown job.
      std::string sql = std::string(kJobSelect) + "WHERE j.id = ?1 AND j.printer = ?2";
      Stmt s(db, sql.c_str());
      s.bind(1, int64_t{JobId}).bind(2, h->printer_id);
      if (!s.step()) fail(ERROR_INVALID_PARAMETER, "no job " + std::to_string(JobId) + " on printer " + h->name);
      return read_job(s);
    });
    // Fetched once, before packing, because the fill function runs twice and both passes must lay
    // out the same strings.
    const std::string machine = host_name();
    pack_result(pJob, cbBuf, pcbNeeded, [&](Packer &p) {
      JOB_INFO_2W info{};
      void *slot = p.reserve(sizeof info, alignof(JOB_INFO_2W));
      info.JobId = j.id;
      if (j.devmode) info.pDevMode = static_cast<DEVMODEW *>(p.bytes(*j.devmode));
      info.pPrinterName = p.wide(j.printer);
      info.pMachineName = p.wide(machine);
      info.pUserName = p.wide(j.user);
      info.pDocument = p.wide(j.document);
      info.pNotifyName = p.wide(j.user);
      info.pDatatype = p.wide(j.datatype);
      info.pPrintProcessor = p.wide(std::string("raw"));
      info.pParameters = p.wide(std::string());
      info.pDriverName = p.wide(j.driver);
      // The result text is shown as a status only for a failed job; otherwise the pointer is null
      // and Status speaks for itself.
      info.pStatus = (j.status & JOB_STATUS_ERROR) && j.result ? p.wide(j.result) : nullptr;
      info.Status = j.status;
      info.Priority = 1;
      info.TotalPages = clamp_dword(j.pages);
      info.Size = clamp_dword(j.size);
      info.Submitted = to_systemtime(j.submitted);
      // All or nothing: a job of 5 pages reports 0 until it is marked printed, then 5.
      info.PagesPrinted = (j.status & JOB_STATUS_PRINTED) ? clamp_dword(j.pages) : 0;
      if (slot) std::memcpy(slot, &info, sizeof info);
    });
    return TRUE;
  });
}

QR770_EXTERN_C BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  (void)pJob;
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    if (Level != 0) fail(ERROR_NOT_SUPPORTED, "SetJobW: changing job information is not supported");
    if (Command == JOB_CONTROL_PAUSE || Command == JOB_CONTROL_RESUME || Command == JOB_CONTROL_RESTART)
      fail(ERROR_NOT_SUPPORTED, "SetJobW: pausing and restarting jobs is not supported");
    if (Command != JOB_CONTROL_CANCEL && Command != JOB_CONTROL_DELETE)
      fail(ERROR_INVALID_PARAMETER, "SetJobW: unknown command " + std::to_string(Command));
    // The transaction hands back the path, so the file is unlinked only once the row's change has
    // gone through.
    std::optional<std::string> spool = in_transaction(Txn::Write, [&](sqlite3 *db) {
      Stmt s(db, "SELECT uid, status, spool_path FROM jobs WHERE id = ?1 AND printer = ?2");
      s.bind(1, int64_t{JobId}).bind(2, h->printer_id);
      if (!s.step()) fail(ERROR_INVALID_PARAMETER, "no job " + std::to_string(JobId) + " on printer " + h->name);
      uint32_t owner = static_cast<uint32_t>(s.int64(0));
      DWORD status = static_cast<DWORD>(s.int64(1));
      std::optional<std::string> path = s.opt_text(2);
      if (owner != h->uid && !is_administer(h->access))
        fail(ERROR_ACCESS_DENIED, "access denied: job " + std::to_string(JobId) + " belongs to another user");
      // An active job keeps its row because EndDocPrinter still reads and updates it. A finished,
      // failed or already marked job has its row deleted, so cancelling a printing job twice first
      // marks it and then removes it.
      if ((status & kActive) && !(status & kCancelled)) {
        // Still being written or sent: the writer and the sender see the mark.
        Stmt c(db, "UPDATE jobs SET status = (status & ~?2) | ?3, result = 'cancelled', spool_path = NULL WHERE id = ?1");
        c.bind(1, int64_t{JobId}).bind(2, int64_t{JOB_STATUS_SPOOLING}).bind(3, int64_t{kCancelled}).run();
      } else {
        Stmt d(db, "DELETE FROM jobs WHERE id = ?1");
        d.bind(1, int64_t{JobId}).run();
      }
      return path;
    });
    // Unlinking an open spool file is safe: its writer and reader keep it.
    if (spool) unlink(spool->c_str());
    return TRUE;
  });
}

QR770_EXTERN_C BOOL QrEnumJobs(LPCWSTR pPrinterName, LPBYTE pJobs, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!pcReturned) fail(ERROR_INVALID_PARAMETER, "QrEnumJobs: no count argument");
    *pcReturned = 0;
    std::string name = utf8(pPrinterName);
    std::vector<JobRow> jobs = in_transaction(Txn::Read, [&](sqlite3 *db) {
      // Looked up separately so that an unknown printer is an error, while a printer without jobs
      // gives an empty list.
      Stmt p(db, "SELECT id FROM printers WHERE name = ?1");
      p.bind(1, name);
      if (!p.step()) fail(ERROR_INVALID_PRINTER_NAME, "no printer named \"" + name + "\"");
      std::string sql = std::string(kJobSelect) + "WHERE j.printer = ?1 ORDER BY j.id";
      Stmt s(db, sql.c_str());
      s.bind(1, p.int64(0));
      std::vector<JobRow> list;
      while (s.step()) list.push_back(read_job(s));
      return list;
    });
    pack_result(pJobs, cbBuf, pcbNeeded, [&](Packer &p) {
      // The array comes first and the strings follow it. The pointer is null in the measuring
      // pass, hence the test before each copy.
      auto *entries = static_cast<QR770_JOB_ENTRY *>(
          p.reserve(sizeof(QR770_JOB_ENTRY) * jobs.size(), alignof(QR770_JOB_ENTRY)));
      for (size_t i = 0; i < jobs.size(); ++i) {
        const JobRow &j = jobs[i];
        QR770_JOB_ENTRY e{};
        e.JobId = j.id;
        e.Status = j.status;
        e.Size = clamp_dword(j.size);
        e.TotalPages = clamp_dword(j.pages);
        // Whole seconds, unlike the stored milliseconds: 1500 becomes 1.
        e.Submitted = j.submitted / 1000;
        e.pDocument = p.wide(j.document);
        e.pDatatype = p.wide(j.datatype);
        e.pUserName = p.wide(j.user);
        e.pOutput = p.wide(j.output);
        e.pResult = p.wide(j.result);
        if (entries) std::memcpy(&entries[i], &e, sizeof e);
      }
    });
    *pcReturned = static_cast<DWORD>(jobs.size());
    return TRUE;
  });
}
