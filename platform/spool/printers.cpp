// Printers: adding, deleting and listing queues, opening and closing printer
// handles with their access rights, the level-2 and level-9 information
// (GetPrinterW, GetPrinterA, SetPrinterW) and the driver information.
#include "printers.h"

#include "handles.h"
#include "packing.h"
#include "ports.h"
#include "win/module.h"
#include "win/spool.h"

#include <unistd.h>

#include <algorithm>

namespace qrspool {

namespace {

// Keeps printers as rows of the printers table and serves them through handles and packed
// information structures. OpenPrinterW finds a row by name, works out the access rights and
// registers a handle holding the row's id. Calls that read or change the printer through that
// handle lock its mutex and look the row up again by id, so a printer deleted in the meantime is
// noticed. The Qr calls take names instead of handles and check the caller's uid before they
// change an existing printer. Query results are copied out of the transaction before they are
// packed into the caller's buffer.
constexpr DWORD kDelete = 0x00010000u;
constexpr DWORD kWriteDac = 0x00040000u;
constexpr DWORD kWriteOwner = 0x00080000u;
constexpr DWORD kGenericAll = 0x10000000u;

// Rights that only a printer's administrators are granted.
constexpr DWORD kAdministerRights = PRINTER_ACCESS_ADMINISTER | kGenericAll | kDelete | kWriteDac | kWriteOwner;

// The deliverables besides the driver, data, interface and help files.
const char *const kDependentFiles[] = {"QR770DI.so", "QR770GD.so", "QR770CC.so", "QR770GS.so",
                                       "QR770AN.so", "QR770RD.so", "QR770SM"};

// The order is tied to read_row, which reads by position from id at 0 to owner_uid at 12. A new
// column belongs at the end, or the indexes there must move with it.
const char *const kPrinterColumns =
    "id, name, port, driver, driver_dir, share, server, comment, location, devmode, attributes, status, owner_uid";

// Expects a statement that selects kPrinterColumns and already stands on a row.
PrinterRow read_row(const Stmt &s) {
  PrinterRow r;
  r.id = s.int64(0);
  r.name = s.text(1);
  r.port = s.text(2);
  r.driver = s.text(3);
  r.driver_dir = s.text(4);
  r.share = s.opt_text(5);
  r.server = s.opt_text(6);
  r.comment = s.opt_text(7);
  r.location = s.opt_text(8);
  // A null devmode leaves the member unset, which fill_level2 turns into a null pDevMode.
  if (!s.is_null(9)) r.devmode = s.blob(9);
  r.attributes = static_cast<DWORD>(s.int64(10));
  r.status = static_cast<DWORD>(s.int64(11));
  r.owner = static_cast<uint32_t>(s.int64(12));
  return r;
}

// Gives nullopt instead of failing, because a missing printer is an error when opening or deleting
// but the wanted result when adding.
std::optional<PrinterRow> find_printer(sqlite3 *db, const std::string &name) {
  std::string sql = std::string("SELECT ") + kPrinterColumns + " FROM printers WHERE name = ?1";
  Stmt s(db, sql.c_str());
  s.bind(1, name);
  if (!s.step()) return std::nullopt;
  return read_row(s);
}

// Adds to the stored attributes the bits that follow from other columns, so a change of share
// shows at once without rewriting attributes. A printer with a server and an empty share gets
// NETWORK but neither LOCAL nor SHARED from here.
DWORD derived_attributes(const PrinterRow &r) {
  DWORD a = r.attributes;
  if (r.server && !r.server->empty())
    a |= PRINTER_ATTRIBUTE_NETWORK;
  else
    a |= PRINTER_ATTRIBUTE_LOCAL;
  if (r.share && !r.share->empty()) a |= PRINTER_ATTRIBUTE_SHARED;
  return a;
}

// A printer's row with its count of open jobs, read together for the level-2 structures.
struct Level2 {
  PrinterRow row;
  DWORD jobs = 0;
};

// Row and job count come from one read transaction, so they describe the same moment.
Level2 read_level2(const PrinterHandle &h) {
  return in_transaction(Txn::Read, [&](sqlite3 *db) {
    Level2 l{load_printer(db, h.printer_id), 0};
    // A job counts as open while none of the three status bits is set; a job with
    // JOB_STATUS_PRINTED and some other bit is left out as well.
    Stmt c(db, "SELECT count(*) FROM jobs WHERE printer = ?1 AND (status & ?2) = 0");
    c.bind(1, h.printer_id).bind(2, int64_t{JOB_STATUS_PRINTED | JOB_STATUS_DELETED | JOB_STATUS_ERROR});
    if (c.step()) l.jobs = static_cast<DWORD>(c.int64(0));
    return l;
  });
}

// Fills the fields both forms of level 2 share; strings go through put().
template <class Info, class Put> void fill_level2(Packer &p, const Level2 &l, Put &&put) {
  Info info{};
  // The structure is reserved before any string or devmode, because callers read it from the start
  // of the buffer. It is filled in a local copy, since its pointers become known only as the later
  // items are packed.
  void *slot = p.reserve(sizeof(Info), alignof(Info));
  const PrinterRow &r = l.row;
  if (r.devmode) info.pDevMode = static_cast<DEVMODEW *>(p.bytes(*r.devmode));
  // A local printer reports a null server name, while an unset share, comment or location is
  // reported as an empty string.
  info.pServerName = r.server && !r.server->empty() ? put(*r.server) : nullptr;
  info.pPrinterName = put(r.name);
  info.pShareName = put(r.share.value_or(""));
  info.pPortName = put(r.port);
  info.pDriverName = put(r.driver);
  info.pComment = put(r.comment.value_or(""));
  info.pLocation = put(r.location.value_or(""));
  info.pSepFile = put("");
  info.pPrintProcessor = put("raw");
  info.pDatatype = put("RAW");
  info.pParameters = put("");
  info.pSecurityDescriptor = nullptr;
  info.Attributes = derived_attributes(r);
  info.Priority = 1;
  info.DefaultPriority = 1;
  info.Status = r.status;
  info.cJobs = l.jobs;
  // The slot can be null; the strings have still gone through put by then, and only this copy is
  // skipped.
  if (slot) std::memcpy(slot, &info, sizeof info);
}

// Turns the requested rights into those the handle gets. A request of 0 means plain use. One
// administer bit is enough to ask for the full set, so an administrator requesting just kDelete
// gets PRINTER_ALL_ACCESS with kDelete, and anybody else is refused instead of being given less.
DWORD granted_access(DWORD desired, bool admin, const std::string &name) {
  if (desired == 0) desired = PRINTER_ACCESS_USE;
  if (desired & kAdministerRights) {
    if (!admin) fail(ERROR_ACCESS_DENIED, "access denied: only the administrators of " + name + " may administer it");
    return PRINTER_ALL_ACCESS | (desired & (kDelete | kWriteDac | kWriteOwner | READ_CONTROL));
  }
  // Bits outside use and READ_CONTROL are dropped without an error.
  return PRINTER_ACCESS_USE | (desired & READ_CONTROL);
}

// Checks a name in UTF-8, so the limit of 220 counts bytes: a letter such as "é" uses two of them.
// A backslash is allowed only for connections, whose names contain the server part.
void check_printer_name(const std::string &name, bool connection) {
  if (name.empty()) fail(ERROR_INVALID_PRINTER_NAME, "a printer needs a name");
  if (name.size() > 220) fail(ERROR_INVALID_PRINTER_NAME, "printer name longer than 220 bytes");
  // The unsigned type matters: as signed chars, the bytes of non-ASCII letters would be negative
  // and fail the test against 0x20.
  for (unsigned char c : name) {
    if (c < 0x20 || c == ',' || c == '!' || c == '/' || (c == '\\' && !connection))
      fail(ERROR_INVALID_PRINTER_NAME, "printer name \"" + name + "\" holds a character printer names cannot have");
  }
}

} // namespace

// Reads the row behind an open handle. The handle holds only the id, so a missing row means the
// printer was deleted after the handle was opened.
PrinterRow load_printer(sqlite3 *db, int64_t id) {
  std::string sql = std::string("SELECT ") + kPrinterColumns + " FROM printers WHERE id = ?1";
  Stmt s(db, sql.c_str());
  s.bind(1, id);
  if (!s.step()) fail(ERROR_INVALID_PRINTER_NAME, "the printer has been deleted");
  return read_row(s);
}

// The check of load_printer without reading the row. Call it inside the transaction that does the
// work, so the printer cannot disappear between check and write.
void require_printer(sqlite3 *db, int64_t id) {
  Stmt s(db, "SELECT 1 FROM printers WHERE id = ?1");
  s.bind(1, id);
  if (!s.step()) fail(ERROR_INVALID_PRINTER_NAME, "the printer has been deleted");
}

// Root passes without a query, even for an id that has no row. Otherwise the uid must be the
// printer's owner or be listed in administrators; one row from either half of the union is enough.
bool is_administrator(sqlite3 *db, int64_t printer_id, uint32_t uid) {
  if (uid == 0) return true;
  Stmt s(db, "SELECT 1 FROM printers WHERE id = ?1 AND owner_uid = ?2 "
             "UNION ALL SELECT 1 FROM administrators WHERE printer = ?1 AND uid = ?2");
  s.bind(1, printer_id).bind(2, int64_t{uid});
  return s.step();
}

// Picks the settings for a user's job: the user's own record for this printer first, then the
// printer's default, and nullopt when neither is stored.
std::optional<std::vector<uint8_t>> job_devmode(sqlite3 *db, int64_t printer_id, uint32_t uid) {
  Stmt u(db, "SELECT devmode FROM user_devmodes WHERE printer = ?1 AND uid = ?2");
  u.bind(1, printer_id).bind(2, int64_t{uid});
  if (u.step()) return u.blob(0);
  Stmt p(db, "SELECT devmode FROM printers WHERE id = ?1 AND devmode IS NOT NULL");
  p.bind(1, printer_id);
  if (p.step()) return p.blob(0);
  return std::nullopt;
}

} // namespace qrspool

using namespace qrspool;

QR770_EXTERN_C BOOL OpenPrinterW(LPCWSTR pPrinterName, HANDLE *phPrinter, const PRINTER_DEFAULTSW *pDefault) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!phPrinter) fail(ERROR_INVALID_PARAMETER, "OpenPrinterW: no handle argument");
    *phPrinter = nullptr;
    // The handle was cleared just before, so a caller that ignores the result finds null and not
    // an old value.
    if (!pPrinterName || !*pPrinterName) fail(ERROR_INVALID_PRINTER_NAME, "OpenPrinterW: no printer name");
    std::string name = utf8(pPrinterName);
    auto h = std::make_unique<PrinterHandle>();
    h->uid = caller_uid();
    if (pDefault && pDefault->pDevMode) h->devmode = devmode_bytes(pDefault->pDevMode);
    // An empty datatype is treated like a missing one.
    if (pDefault && pDefault->pDatatype && *pDefault->pDatatype) h->datatype = utf8(pDefault->pDatatype);
    in_transaction(Txn::Read, [&](sqlite3 *db) {
      auto row = find_printer(db, name);
      if (!row) fail(ERROR_INVALID_PRINTER_NAME, "no printer named \"" + name + "\"");
      h->printer_id = row->id;
      h->name = row->name;
      // The rights are decided in the same transaction that found the row, so the administrator
      // check and the id belong to the same printer.
      h->access = granted_access(pDefault ? pDefault->DesiredAccess : 0, is_administrator(db, row->id, h->uid), row->name);
    });
    // Registering comes last: if the name or the access is refused, the unique_ptr frees the
    // handle and no caller has seen it.
    register_handle(std::move(h), phPrinter);
    return TRUE;
  });
}

// Ends a document left open on the handle without sending it (jobs.cpp).
namespace qrspool {
void abandon_document(PrinterHandle &h);
}

QR770_EXTERN_C BOOL ClosePrinter(HANDLE hPrinter) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    // The handle is unregistered before its mutex is taken, and the lock then waits for a call
    // still working on it. As lock is declared after h, the mutex is released before h lets go of
    // the object.
    auto h = unregister_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    if (h->doc) abandon_document(*h);
    return TRUE;
  });
}

QR770_EXTERN_C BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    // Level 2 describes the printer itself; level 9 gives the settings of the user who opened the
    // handle.
    if (Level == 2) {
      Level2 l = read_level2(*h);
      pack_result(pPrinter, cbBuf, pcbNeeded, [&](Packer &p) {
        fill_level2<PRINTER_INFO_2W>(p, l, [&](const std::string &s) { return p.wide(s); });
      });
      return TRUE;
    }
    if (Level == 9) {
      // No record for this user is not an error: the call succeeds with a null pDevMode and does
      // not fall back to the printer's default. Only a deleted printer fails here.
      auto dm = in_transaction(Txn::Read, [&](sqlite3 *db) {
        require_printer(db, h->printer_id);
        Stmt s(db, "SELECT devmode FROM user_devmodes WHERE printer = ?1 AND uid = ?2");
        s.bind(1, h->printer_id).bind(2, int64_t{h->uid});
        return s.step() ? std::optional<std::vector<uint8_t>>(s.blob(0)) : std::nullopt;
      });
      pack_result(pPrinter, cbBuf, pcbNeeded, [&](Packer &p) {
        PRINTER_INFO_9W info{};
        void *slot = p.reserve(sizeof info, alignof(PRINTER_INFO_9W));
        if (dm) info.pDevMode = static_cast<DEVMODEW *>(p.bytes(*dm));
        if (slot) std::memcpy(slot, &info, sizeof info);
      });
      return TRUE;
    }
    // fail does not return, so this path needs no return value.
    fail(ERROR_INVALID_LEVEL, "GetPrinterW: level " + std::to_string(Level) + " is not supported");
  });
}

QR770_EXTERN_C BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    if (Level != 2) fail(ERROR_INVALID_LEVEL, "GetPrinterA: level " + std::to_string(Level) + " is not supported");
    Level2 l = read_level2(*h);
    pack_result(pPrinter, cbBuf, pcbNeeded, [&](Packer &p) {
      // Only the strings differ from GetPrinterW; the devmode bytes are packed the same way in
      // both forms.
      fill_level2<PRINTER_INFO_2A>(p, l, [&](const std::string &s) { return p.narrow(s); });
    });
    return TRUE;
  });
}

QR770_EXTERN_C BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    // Level 0 is refused even with Command 0, and this test comes first, so it reports
    // ERROR_NOT_SUPPORTED and not ERROR_INVALID_LEVEL.
    if (Level == 0 || Command != 0)
      fail(ERROR_NOT_SUPPORTED, "SetPrinterW: printer control commands are not supported");
    if (Level != 2 && Level != 9) fail(ERROR_INVALID_LEVEL, "SetPrinterW: level " + std::to_string(Level) + " is not supported");
    if (!pPrinter) fail(ERROR_INVALID_PARAMETER, "SetPrinterW: no printer information");
    if (Level == 9) {
      // The caller's own per-user record: use access is enough.
      PRINTER_INFO_9W info;
      // Copied out because a byte pointer promises no alignment for the structure.
      std::memcpy(&info, pPrinter, sizeof info);
      std::optional<std::vector<uint8_t>> dm;
      if (info.pDevMode) dm = devmode_bytes(info.pDevMode);
      in_transaction(Txn::Write, [&](sqlite3 *db) {
        require_printer(db, h->printer_id);
        // A null pDevMode removes the user's record, after which job_devmode falls back to the
        // printer's default. Removing a record that does not exist succeeds too.
        if (dm) {
          Stmt s(db, "INSERT INTO user_devmodes(printer, uid, devmode) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(printer, uid) DO UPDATE SET devmode = excluded.devmode");
          s.bind(1, h->printer_id).bind(2, int64_t{h->uid}).bind_blob(3, dm->data(), dm->size()).run();
        } else {
          Stmt s(db, "DELETE FROM user_devmodes WHERE printer = ?1 AND uid = ?2");
          s.bind(1, h->printer_id).bind(2, int64_t{h->uid}).run();
        }
      });
      return TRUE;
    }
    // From here on the printer's shared settings change, which needs administer rights, unlike the
    // per-user record above.
    require_administer(*h);
    PRINTER_INFO_2W info;
    std::memcpy(&info, pPrinter, sizeof info);
    // Members left null keep their stored value.
    std::optional<std::string> port, share, comment, location;
    if (info.pPortName) {
      port = utf8(info.pPortName);
      // The port is checked before the transaction starts, so a bad one leaves the other members
      // unchanged too.
      if (!port_kind(*port)) fail(ERROR_UNKNOWN_PORT, "not a port: \"" + *port + "\"");
    }
    // An empty string differs from null: it is stored, and derived_attributes then no longer
    // reports the printer as shared.
    if (info.pShareName) share = utf8(info.pShareName);
    if (info.pComment) comment = utf8(info.pComment);
    if (info.pLocation) location = utf8(info.pLocation);
    std::optional<std::vector<uint8_t>> dm;
    if (info.pDevMode) dm = devmode_bytes(info.pDevMode);
    in_transaction(Txn::Write, [&](sqlite3 *db) {
      require_printer(db, h->printer_id);
      // Each optional column has a flag and a value. With only pComment set to "Floor 2", ?5 is 1
      // and ?6 holds the text, while the other flags are 0 and a null ?2 lets coalesce keep the
      // port. Members not named here, such as the printer and driver names, are ignored.
      Stmt s(db, "UPDATE printers SET port = coalesce(?2, port), share = CASE WHEN ?3 THEN ?4 ELSE share END, "
                 "comment = CASE WHEN ?5 THEN ?6 ELSE comment END, location = CASE WHEN ?7 THEN ?8 ELSE location END, "
                 "devmode = CASE WHEN ?9 THEN ?10 ELSE devmode END WHERE id = ?1");
      s.bind(1, h->printer_id).bind(2, port);
      s.bind(3, int64_t{share.has_value()}).bind(4, share);
      s.bind(5, int64_t{comment.has_value()}).bind(6, comment);
      s.bind(7, int64_t{location.has_value()}).bind(8, location);
      s.bind(9, int64_t{dm.has_value()});
      // A null pDevMode binds null with its flag at 0, so this level can replace the default
      // devmode but not clear it.
      if (dm)
        s.bind_blob(10, dm->data(), dm->size());
      else
        s.bind_null(10);
      s.run();
    });
    return TRUE;
  });
}

QR770_EXTERN_C BOOL GetPrinterDriverW(HANDLE hPrinter, LPCWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                      DWORD cbBuf, LPDWORD pcbNeeded) {
  (void)pEnvironment; // one environment on this platform
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    auto h = lookup_handle(hPrinter);
    std::lock_guard lock(h->mutex);
    if (Level != 3) fail(ERROR_INVALID_LEVEL, "GetPrinterDriverW: level " + std::to_string(Level) + " is not supported");
    PrinterRow r = in_transaction(Txn::Read, [&](sqlite3 *db) { return load_printer(db, h->printer_id); });
    // QrAddPrinter strips trailing slashes, so a folder stored as /opt/qr gives
    // /opt/qr/QR770GI.so. The paths are only put together here, without checking that the files
    // exist.
    const std::string dir = r.driver_dir + "/";
    std::vector<std::string> deps;
    for (const char *f : kDependentFiles) deps.push_back(dir + f);
    pack_result(pDriverInfo, cbBuf, pcbNeeded, [&](Packer &p) {
      DRIVER_INFO_3W info{};
      void *slot = p.reserve(sizeof info, alignof(DRIVER_INFO_3W));
      info.cVersion = 3;
      info.pName = p.wide(r.driver);
      info.pEnvironment = p.wide(std::string("Linux x86-64"));
      info.pDriverPath = p.wide(dir + "QR770GI.so");
      info.pDataFile = p.wide(dir + "QR770DI.dif");
      info.pConfigFile = p.wide(dir + "QR770UI.so");
      info.pHelpFile = p.wide(dir + "QR770.chm");
      // The list holds full paths like the single members, so callers need not add the folder.
      info.pDependentFiles = p.wide_list(deps);
      info.pMonitorName = nullptr;
      info.pDefaultDataType = p.wide(std::string("RAW"));
      if (slot) std::memcpy(slot, &info, sizeof info);
    });
    return TRUE;
  });
}

QR770_EXTERN_C BOOL QrAddPrinter(const QR770_PRINTER_SETUP *setup) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!setup || !setup->pPrinterName || !setup->pPortName || !setup->pDriverName)
      fail(ERROR_INVALID_PARAMETER, "a printer needs a name, a port and a driver name");
    std::optional<std::string> server;
    // An empty server name means a local printer, the same as null.
    if (setup->pServerName && *setup->pServerName) server = utf8(setup->pServerName);
    std::string name = utf8(setup->pPrinterName);
    // A connection is named "\\server\printer", as its level-2 information reports it.
    if (server && name.rfind(*server + "\\", 0) != 0) name = *server + "\\" + name;
    // Checked after the prefix is added, so the server part counts towards the length limit.
    check_printer_name(name, server.has_value());
    std::string port = utf8(setup->pPortName);
    if (!port_kind(port)) fail(ERROR_UNKNOWN_PORT, "not a port: \"" + port + "\" (FILE:, /path, /dev/..., socket://host:port)");
    std::string driver = utf8(setup->pDriverName);
    if (driver.empty()) fail(ERROR_INVALID_PARAMETER, "a printer needs a driver name");
    std::string dir = setup->pDriverDir && *setup->pDriverDir ? utf8(setup->pDriverDir) : std::string(QrDriverDirectory());
    // Backslashes become slashes before the trimming and the absolute-path test, so "\opt\qr\" is
    // stored as "/opt/qr". A lone "/" is kept, and a relative folder such as "drivers" is refused.
    std::replace(dir.begin(), dir.end(), '\\', '/');
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty() || dir.front() != '/') fail(ERROR_PATH_NOT_FOUND, "the driver folder must be an absolute path: " + dir);
    std::optional<std::string> share;
    if (setup->pShareName && *setup->pShareName) share = utf8(setup->pShareName);
    uint32_t uid = caller_uid();
    in_transaction(Txn::Write, [&](sqlite3 *db) {
      // Check and insert share one write transaction, so two callers adding the same name cannot
      // both pass.
      if (find_printer(db, name)) fail(ERROR_PRINTER_ALREADY_EXISTS, "printer \"" + name + "\" already exists");
      Stmt s(db, "INSERT INTO printers(name, port, driver, driver_dir, share, server, owner_uid) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      // An absent share or server is passed as an empty optional. The caller's uid becomes the
      // owner, which makes the caller an administrator of the new printer.
      s.bind(1, name).bind(2, port).bind(3, driver).bind(4, dir).bind(5, share).bind(6, server).bind(7, int64_t{uid});
      s.run();
    });
    return TRUE;
  });
}

QR770_EXTERN_C BOOL QrDeletePrinter(LPCWSTR pPrinterName) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::string name = utf8(pPrinterName);
    uint32_t uid = caller_uid();
    std::vector<std::string> spool_files = in_transaction(Txn::Write, [&](sqlite3 *db) {
      auto row = find_printer(db, name);
      if (!row) fail(ERROR_INVALID_PRINTER_NAME, "no printer named \"" + name + "\"");
      if (!is_administrator(db, row->id, uid))
        fail(ERROR_ACCESS_DENIED, "access denied: only the administrators of " + row->name + " may delete it");
      std::vector<std::string> files;
      // The spool paths must be collected before the job rows go, as they are read from nowhere
      // else here.
      Stmt j(db, "SELECT spool_path FROM jobs WHERE printer = ?1 AND spool_path IS NOT NULL");
      j.bind(1, row->id);
      while (j.step()) files.push_back(j.text(0));
      // Rows that refer to the printer are removed before the printer's own row. A new table keyed
      // by printer needs its own line, or its rows stay behind.
      for (const char *sql : {"DELETE FROM jobs WHERE printer = ?1", "DELETE FROM printer_data WHERE printer = ?1",
                              "DELETE FROM user_devmodes WHERE printer = ?1", "DELETE FROM administrators WHERE printer = ?1",
                              "DELETE FROM printers WHERE id = ?1"}) {
        Stmt d(db, sql);
        d.bind(1, row->id).run();
      }
      return files;
    });
    // Files are removed only after the transaction has succeeded, so a failed deletion does not
    // leave jobs without their files. The result of unlink is ignored, and a file already gone
    // does not fail the call.
    for (const auto &f : spool_files) unlink(f.c_str());
    return TRUE;
  });
}

// Returns the names as a list in which each ends with a null and one more null closes the list.
// Sizes count 16-bit units, not bytes.
QR770_EXTERN_C BOOL QrEnumPrinterNames(LPWSTR pBuf, DWORD cchBuf, LPDWORD pcchNeeded) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!pcchNeeded) fail(ERROR_INVALID_PARAMETER, "QrEnumPrinterNames: no size argument");
    std::u16string all = in_transaction(Txn::Read, [&](sqlite3 *db) {
      std::u16string list;
      Stmt s(db, "SELECT name FROM printers ORDER BY name");
      while (s.step()) {
        list += win::widen(s.text(0));
        list.push_back(u'\0');
      }
      // "A" and "BC" give A, 0, B, C, 0, 0, which is 6 units. With no printers the list is this
      // single null, so the needed size is at least 1.
      list.push_back(u'\0');
      return list;
    });
    *pcchNeeded = static_cast<DWORD>(all.size());
    // The needed size is already stored, so a first call with a null pBuf and cchBuf 0 ends here
    // with the size to allocate.
    if (cchBuf < all.size()) fail(ERROR_INSUFFICIENT_BUFFER, "buffer too small");
    if (!pBuf) fail(ERROR_INVALID_PARAMETER, "QrEnumPrinterNames: no buffer");
    std::memcpy(pBuf, all.data(), all.size() * sizeof(WCHAR));
    return TRUE;
  });
}

QR770_EXTERN_C BOOL QrAddPrinterAdministrator(LPCWSTR pPrinterName, DWORD uid) {
  return guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::string name = utf8(pPrinterName);
    uint32_t caller = caller_uid();
    in_transaction(Txn::Write, [&](sqlite3 *db) {
      auto row = find_printer(db, name);
      if (!row) fail(ERROR_INVALID_PRINTER_NAME, "no printer named \"" + name + "\"");
      // Being listed is enough to add others; the caller need not be the owner.
      if (!is_administrator(db, row->id, caller))
        fail(ERROR_ACCESS_DENIED, "access denied: only the administrators of " + row->name + " may add administrators");
      // With OR IGNORE, a row that would break a uniqueness rule of the table is skipped and the
      // call still succeeds.
      Stmt s(db, "INSERT OR IGNORE INTO administrators(printer, uid) VALUES(?1, ?2)");
      s.bind(1, row->id).bind(2, int64_t{uid}).run();
    });
    return TRUE;
  });
}
