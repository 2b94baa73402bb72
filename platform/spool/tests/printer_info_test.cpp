// Variable-size results: the two-call sizing of GetPrinterW (levels 2 and 9),
// GetPrinterA, GetPrinterDriverW and EnumPortsW, and where their strings and
// records are packed.
#include "spool_fixture.h"

#include <cstring>

using namespace spooltest;

namespace {

// Runs call(buf, size, &needed) the Windows way: a size query, a buffer one
// byte short, then the exact size. Returns the filled buffer.
template <class F> std::vector<uint8_t> two_call(F &&call, const char *what) {
  DWORD needed = 0;
  // Cleared first so that an error left by earlier code cannot satisfy the check after the size
  // query.
  SetLastError(0);
  EXPECT_FALSE(call(nullptr, 0, &needed)) << what;
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER) << what;
  EXPECT_GT(needed, 0u) << what;
  // The 16 spare bytes are not announced to the call, which is told needed or one less. They are
  // cut off again before the buffer is returned.
  std::vector<uint8_t> buf(needed + 16, 0);
  DWORD again = 0;
  // One byte short must fail and report the same size again, which shows that the first answer was
  // exact and not rounded up.
  EXPECT_FALSE(call(buf.data(), needed - 1, &again)) << what;
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER) << what;
  EXPECT_EQ(again, needed) << what;
  EXPECT_TRUE(call(buf.data(), needed, &again)) << what << ": " << QrSpoolLastErrorText();
  // Shrinking does not reallocate, so the pointers the call stored in the buffer stay valid, and
  // returning the vector keeps its storage too. After this, size() equals the reported size, which
  // is the limit inside() tests against.
  buf.resize(needed);
  return buf;
}

// Tests only the address where an object starts, not where it ends. A null pointer counts as
// outside.
bool inside(const std::vector<uint8_t> &buf, const void *p) {
  auto *b = reinterpret_cast<const uint8_t *>(p);
  return b >= buf.data() && b < buf.data() + buf.size();
}

// A job settings record with a private part: 220 + extra bytes, patterned.
std::vector<uint8_t> make_devmode(WORD extra, uint8_t seed) {
  std::vector<uint8_t> dm(sizeof(DEVMODEW) + extra);
  // The byte pattern repeats only after 256 bytes, so shifted or cut copies compare unequal. It
  // also fills the two size fields, which is why they are written afterwards.
  for (size_t i = 0; i < dm.size(); ++i) dm[i] = static_cast<uint8_t>(seed + i * 7);
  WORD size = sizeof(DEVMODEW);
  std::memcpy(dm.data() + offsetof(DEVMODEW, dmSize), &size, 2);
  // Both sizes must describe the vector exactly, as readers take the record's length from them:
  // with extra 1164 that is 220 + 1164 = 1384 bytes.
  std::memcpy(dm.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
  return dm;
}

// Takes the length from the record's own size fields, so private bytes are compared as well. Null
// gives an empty vector, which differs from a record built by make_devmode.
std::vector<uint8_t> devmode_of(const DEVMODEW *dm) {
  if (!dm) return {};
  auto *p = reinterpret_cast<const uint8_t *>(dm);
  return std::vector<uint8_t>(p, p + dm->dmSize + dm->dmDriverExtra);
}

class PrinterInfoTest : public SpoolTest {};

TEST_F(PrinterInfoTest, Level2PacksStringsAndRecord) {
  HANDLE h = Open("Demo", PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr) << QrSpoolLastErrorText();
  Closer c{h};
  auto level2 = [&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h, 2, b, n, need); };

  auto buf = two_call(level2, "level 2 without a record");
  auto *info = reinterpret_cast<PRINTER_INFO_2W *>(buf.data());
  EXPECT_EQ(info->pDevMode, nullptr);
  EXPECT_EQ(info->pServerName, nullptr);
  EXPECT_EQ(N(info->pPrinterName), "Demo");
  EXPECT_EQ(N(info->pPortName), "FILE:");
  EXPECT_EQ(N(info->pDriverName), "QR770");
  // An unset share name is an empty string and not null; N() would turn null into "(null)".
  EXPECT_EQ(N(info->pShareName), "");
  EXPECT_TRUE(info->Attributes & PRINTER_ATTRIBUTE_LOCAL);

  auto dm = make_devmode(1164, 3);
  std::u16string port = W("socket://127.0.0.1:9100"), share = W("labels"), comment = W("Bay 4");
  // Members left null here, such as the printer name and location, are not changed by the call.
  PRINTER_INFO_2W set{};
  set.pPortName = port.data();
  set.pShareName = share.data();
  set.pComment = comment.data();
  set.pDevMode = reinterpret_cast<DEVMODEW *>(dm.data());
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&set), 0)) << QrSpoolLastErrorText();

  buf = two_call(level2, "level 2 with a record");
  // Has to be taken again after each two_call, because the assignment replaces the buffer that the
  // old pointer referred to.
  info = reinterpret_cast<PRINTER_INFO_2W *>(buf.data());
  ASSERT_NE(info->pDevMode, nullptr);
  EXPECT_TRUE(inside(buf, info->pDevMode));
  // The record must start a multiple of 8 bytes from the start of the buffer. Comparing both
  // remainders makes the check independent of how the vector itself is aligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(info->pDevMode) % 8, reinterpret_cast<uintptr_t>(buf.data()) % 8);
  EXPECT_EQ(devmode_of(info->pDevMode), dm);
  // pLocation and pDatatype were not set above, yet they too must point into the buffer instead of
  // being null.
  for (LPWSTR s : {info->pPrinterName, info->pShareName, info->pPortName, info->pDriverName, info->pComment,
                   info->pLocation, info->pDatatype})
    EXPECT_TRUE(inside(buf, s));
  EXPECT_EQ(N(info->pPortName), "socket://127.0.0.1:9100");
  EXPECT_EQ(N(info->pShareName), "labels");
  EXPECT_EQ(N(info->pComment), "Bay 4");
  // The share name alone turns this flag on, as set.Attributes was left at 0.
  EXPECT_TRUE(info->Attributes & PRINTER_ATTRIBUTE_SHARED);

  // Null members keep what is stored.
  PRINTER_INFO_2W keep{};
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&keep), 0));
  buf = two_call(level2, "level 2 after an empty set");
  info = reinterpret_cast<PRINTER_INFO_2W *>(buf.data());
  EXPECT_EQ(N(info->pPortName), "socket://127.0.0.1:9100");
  EXPECT_EQ(devmode_of(info->pDevMode), dm);
}

TEST_F(PrinterInfoTest, SetPrinterRefusesBadRecordsAndPorts) {
  HANDLE h = Open("Demo", PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  // Each row has a single fault, either in the record or in the port. The first record is 220 +
  // 65535 = 65755 bytes, just above 65536; the second says it is 10 bytes long, written as low
  // byte 10 and high byte 0.
  struct Case {
    const char *what;
    std::vector<uint8_t> dm;
    const char *port;
    DWORD error;
  } cases[] = {
      {"record above 64 KiB", make_devmode(65535, 1), nullptr, ERROR_INVALID_PARAMETER},
      {"record with dmSize 10", [] { auto d = make_devmode(0, 1); d[offsetof(DEVMODEW, dmSize)] = 10; d[offsetof(DEVMODEW, dmSize) + 1] = 0; return d; }(), nullptr, ERROR_INVALID_PARAMETER},
      {"unknown port", {}, "LPT1:", ERROR_UNKNOWN_PORT},
      {"relative path port", {}, "out/file.prn", ERROR_UNKNOWN_PORT},
      {"socket without port number", {}, "socket://127.0.0.1", ERROR_UNKNOWN_PORT},
  };
  for (auto &tc : cases) {
    PRINTER_INFO_2W set{};
    std::u16string port = tc.port ? W(tc.port) : u"";
    // Rows without a port leave the member null, so the stored port is kept and only the record
    // can cause the refusal.
    if (tc.port) set.pPortName = port.data();
    if (!tc.dm.empty()) set.pDevMode = reinterpret_cast<DEVMODEW *>(tc.dm.data());
    SetLastError(0);
    EXPECT_FALSE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&set), 0)) << tc.what;
    EXPECT_EQ(GetLastError(), tc.error) << tc.what;
  }
}

TEST_F(PrinterInfoTest, Level9IsTheCallersOwnRecord) {
  // Asks for no access rights at all: a user's own record must be settable without administering
  // the printer.
  HANDLE h = Open("Demo", 0);
  ASSERT_NE(h, nullptr);
  auto level9 = [&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(h, 9, b, n, need); };
  // Even without a record the size is above 0, because the PRINTER_INFO_9W structure with its null
  // pointer takes room.
  auto buf = two_call(level9, "level 9 empty");
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_9W *>(buf.data())->pDevMode, nullptr);

  auto dm = make_devmode(1164, 9);
  PRINTER_INFO_9W set{reinterpret_cast<DEVMODEW *>(dm.data())};
  ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&set), 0)) << "use access is enough: " << QrSpoolLastErrorText();
  buf = two_call(level9, "level 9 set");
  auto *info = reinterpret_cast<PRINTER_INFO_9W *>(buf.data());
  EXPECT_TRUE(inside(buf, info->pDevMode));
  EXPECT_EQ(devmode_of(info->pDevMode), dm);
  ClosePrinter(h);

  // Another user sees none of it.
  QrSpoolSetUidForTesting(getuid() + 1000);
  h = Open("Demo", 0);
  ASSERT_NE(h, nullptr);
  buf = two_call(level9, "level 9 of another user");
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_9W *>(buf.data())->pDevMode, nullptr);
  ClosePrinter(h);
  // Goes back to the value the fixture starts with, so that the clearing below acts on the record
  // stored at the start of this test.
  QrSpoolSetUidForTesting(-1);

  // A null record removes the user's own.
  h = Open("Demo", 0);
  ASSERT_NE(h, nullptr);
  // Null means removal at level 9, whereas a null pDevMode at level 2 leaves the stored record
  // alone.
  PRINTER_INFO_9W clear{nullptr};
  ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&clear), 0));
  buf = two_call(level9, "level 9 cleared");
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_9W *>(buf.data())->pDevMode, nullptr);
  ClosePrinter(h);
}

TEST_F(PrinterInfoTest, AnsiLevel2IsUtf8) {
  // The accented letter is one UTF-16 unit but two bytes in UTF-8, so a size computed by counting
  // wide characters would come out one byte short here.
  AddPrinter("Étiquettes 108", "/tmp/qr770-unused.prn");
  HANDLE h = Open("Étiquettes 108", 0);
  ASSERT_NE(h, nullptr) << QrSpoolLastErrorText();
  Closer c{h};
  auto buf = two_call([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterA(h, 2, b, n, need); }, "ANSI level 2");
  auto *info = reinterpret_cast<PRINTER_INFO_2A *>(buf.data());
  EXPECT_STREQ(info->pPrinterName, "Étiquettes 108");
  EXPECT_STREQ(info->pPortName, "/tmp/qr770-unused.prn");
  EXPECT_TRUE(inside(buf, info->pPrinterName));
}

TEST_F(PrinterInfoTest, DriverLevel3NamesTheDriverFolder) {
  HANDLE h = Open("Demo", 0);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  auto buf = two_call([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterDriverW(h, nullptr, 3, b, n, need); },
                      "driver level 3");
  auto *d = reinterpret_cast<DRIVER_INFO_3W *>(buf.data());
  EXPECT_EQ(N(d->pName), "QR770");
  EXPECT_EQ(N(d->pDriverPath), "/opt/qr770/driver/QR770GI.so");
  EXPECT_EQ(N(d->pDataFile), "/opt/qr770/driver/QR770DI.dif");
  EXPECT_EQ(N(d->pConfigFile), "/opt/qr770/driver/QR770UI.so");
  EXPECT_EQ(N(d->pHelpFile), "/opt/qr770/driver/QR770.chm");
  EXPECT_EQ(N(d->pDefaultDataType), "RAW");
  std::vector<std::string> deps;
  // The list is a run of terminated strings closed by an empty one. Each step skips the string and
  // its terminator, and the walk stops at the empty string.
  for (const WCHAR *p = d->pDependentFiles; *p; p += win::wcslen16(p) + 1) {
    ASSERT_TRUE(inside(buf, p));
    deps.push_back(N(p));
  }
  EXPECT_NE(std::find(deps.begin(), deps.end(), "/opt/qr770/driver/QR770CC.so"), deps.end());
  // The driver file already has its own member, pDriverPath, and must not be listed a second time
  // among the dependent files.
  EXPECT_EQ(std::find(deps.begin(), deps.end(), "/opt/qr770/driver/QR770GI.so"), deps.end());
}

TEST_F(PrinterInfoTest, PortsListFileAddedAndUsedPorts) {
  ASSERT_TRUE(QrAddPort(u"socket://127.0.0.1:9100", u"Label bay"));
  EXPECT_FALSE(QrAddPort(u"LPT1:", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PORT);
  // This port is not registered with QrAddPort; it can be listed only because a printer uses it.
  AddPrinter("Dev", "/dev/null");
  // The lambda passes this to all three calls in two_call; the last one, which succeeds, leaves
  // the count used below.
  DWORD returned = 0;
  auto buf = two_call([&](LPBYTE b, DWORD n, LPDWORD need) { return EnumPortsW(nullptr, 2, b, n, need, &returned); },
                      "ports");
  auto *ports = reinterpret_cast<PORT_INFO_2W *>(buf.data());
  std::vector<std::string> names;
  for (DWORD i = 0; i < returned; ++i) names.push_back(N(ports[i].pPortName));
  // Order matters: FILE: first, then added ports, then ports known only from printers. FILE:
  // appears once although "Demo" uses it too.
  const std::vector<std::string> want{"FILE:", "socket://127.0.0.1:9100", "/dev/null"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(N(ports[1].pDescription), "Label bay");
  EXPECT_EQ(ports[0].fPortType & PORT_TYPE_WRITE, PORT_TYPE_WRITE);
}

TEST_F(PrinterInfoTest, AddDeleteAndListPrinters) {
  // Differs from the fixture's "Demo" only in case, so names must be compared without regard to
  // it.
  QR770_PRINTER_SETUP dup{u"demo", u"FILE:", u"QR770", u"/opt/qr770/driver", nullptr, nullptr};
  EXPECT_FALSE(QrAddPrinter(&dup));
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
  // The comma is what makes this name invalid; the port and driver are the same as in an accepted
  // setup.
  QR770_PRINTER_SETUP bad{u"a,b", u"FILE:", u"QR770", nullptr, nullptr, nullptr};
  EXPECT_FALSE(QrAddPrinter(&bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  AddPrinter("Zeta", "FILE:");
  DWORD need = 0;
  EXPECT_FALSE(QrEnumPrinterNames(nullptr, 0, &need));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The size counts UTF-16 units, not bytes. Filling with 'x' exposes any unit the call leaves
  // unwritten.
  std::u16string list(need, u'x');
  ASSERT_TRUE(QrEnumPrinterNames(list.data(), need, &need));
  // The explicit length is needed because the text holds nulls: 4 + 1 + 4 + 1 + 1 = 11 units, the
  // last being the empty string that ends the list.
  EXPECT_EQ(list, std::u16string(u"Demo\0Zeta\0\0", 11));

  HANDLE h = Open("Zeta", 0);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(QrDeletePrinter(u"Zeta")) << QrSpoolLastErrorText();
  // The old handle does not reach a new printer of the same name.
  AddPrinter("Zeta", "FILE:");
  DWORD needed = 0;
  // A size query on a live handle would fail with ERROR_INSUFFICIENT_BUFFER, so the error code is
  // what shows that the handle stays tied to the deleted printer.
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  ClosePrinter(h);
  EXPECT_EQ(Open("Nobody", 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

} // namespace
