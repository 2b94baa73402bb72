// Access rights: who is granted administer access at open, and which calls
// need it. Callers are chosen with QrSpoolSetUidForTesting.
#include "spool_fixture.h"

using namespace spooltest;

namespace {

// Checks that the access asked for when a printer is opened decides what its handle may change
// later. SetUp adds the printer as the owner and registers one more administrator, so that both
// can be set against root and an unrelated uid. The table test opens the printer under each uid
// and tries the same writes and reads on the handle it gets. The other tests cover calls that take
// the printer's name and handles that are not valid.
constexpr LONGLONG kOwner = 5000, kOther = 6000, kAddedAdmin = 7000, kRoot = 0;

class AccessTest : public SpoolTest {
 protected:
  void SetUp() override {
    SpoolTest::SetUp();
    QrSpoolSetUidForTesting(kOwner);
    AddPrinter("Acl", "FILE:");
    ASSERT_TRUE(QrAddPrinterAdministrator(u"Acl", kAddedAdmin)) << QrSpoolLastErrorText();
  }
};

// Rights follow the request and not just the identity: the owner who asks for use access, for 0 or
// with no defaults gets a handle that cannot write. An unrelated uid is refused at open only when
// it asks for administer rights.
TEST_F(AccessTest, OpenGrantsByCallerAndRequest) {
  struct Case {
    LONGLONG uid;
    bool null_defaults;
    DWORD desired;
    bool opens;
    DWORD open_error;
    bool writes; // SetPrinterDataW / DeletePrinterDataW / SetPrinterW 2 allowed
  } cases[] = {
      {kOwner, false, PRINTER_ALL_ACCESS, true, 0, true},
      {kOwner, false, PRINTER_ACCESS_ADMINISTER, true, 0, true},
      {kOwner, false, PRINTER_ACCESS_USE, true, 0, false},
      {kOwner, false, 0, true, 0, false},
      {kOwner, true, 0, true, 0, false},
      {kRoot, false, PRINTER_ALL_ACCESS, true, 0, true},
      {kAddedAdmin, false, PRINTER_ALL_ACCESS, true, 0, true},
      {kOther, false, PRINTER_ALL_ACCESS, false, ERROR_ACCESS_DENIED, false},
      {kOther, false, PRINTER_ACCESS_ADMINISTER, false, ERROR_ACCESS_DENIED, false},
      {kOther, false, 0x10000000u /* GENERIC_ALL */, false, ERROR_ACCESS_DENIED, false},
      {kOther, false, PRINTER_ACCESS_USE, true, 0, false},
      {kOther, false, GENERIC_READ, true, 0, false},
      {kOther, true, 0, true, 0, false},
  };
  for (const auto &tc : cases) {
    QrSpoolSetUidForTesting(tc.uid);
    PRINTER_DEFAULTSW def{nullptr, nullptr, tc.desired};
    HANDLE h = nullptr;
    // Cleared so that a code left by the previous case cannot pass for this one's.
    SetLastError(0);
    BOOL ok = OpenPrinterW(u"Acl", &h, tc.null_defaults ? nullptr : &def);
    std::string what = "uid " + std::to_string(tc.uid) + " access 0x" + std::to_string(tc.desired) +
                       (tc.null_defaults ? " (no defaults)" : "");
    EXPECT_EQ(ok != 0, tc.opens) << what;
    if (!ok) {
      EXPECT_EQ(GetLastError(), tc.open_error) << what;
      EXPECT_EQ(h, nullptr) << what;
      continue;
    }
    Closer c{h};
    DWORD v = 1;
    DWORD want = tc.writes ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    EXPECT_EQ(SetPrinterDataW(h, u"APUI_T", REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), want) << what;
    EXPECT_EQ(QrAddPrinterDataDword(h, u"APUI_T", 1, nullptr), want) << what;
    PRINTER_INFO_2W info{};
    SetLastError(0);
    EXPECT_EQ(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0) != 0, tc.writes) << what;
    if (!tc.writes) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << what;
    }
    EXPECT_EQ(DeletePrinterDataW(h, u"APUI_T"), tc.writes ? ERROR_SUCCESS : ERROR_ACCESS_DENIED) << what;
    // Reading and the caller's own record need only use access.
    DWORD type = 0, needed = 0;
    // Not found is right for both kinds of handle: a writer has just deleted the value and the
    // others could not store it. Access denied here would mean that reading had been blocked.
    EXPECT_EQ(GetPrinterDataW(h, u"APUI_T", &type, reinterpret_cast<BYTE *>(&v), 4, &needed), ERROR_FILE_NOT_FOUND) << what;
    PRINTER_INFO_9W mine{nullptr};
    EXPECT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&mine), 0)) << what;
  }
}

TEST_F(AccessTest, AdministrationNeedsAnAdministrator) {
  QrSpoolSetUidForTesting(kOther);
  EXPECT_FALSE(QrAddPrinterAdministrator(u"Acl", kOther));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(QrDeletePrinter(u"Acl"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The added administrator is not the owner, yet may delete. This comes last because it also
  // shows that the refused calls left the printer in place.
  QrSpoolSetUidForTesting(kAddedAdmin);
  EXPECT_TRUE(QrDeletePrinter(u"Acl")) << QrSpoolLastErrorText();
}

TEST_F(AccessTest, InvalidHandlesAreRefused) {
  // A readable address that was not handed out as a handle, so a null test alone would not catch
  // it.
  int not_a_handle = 0;
  DWORD needed = 0, type = 0;
  EXPECT_FALSE(GetPrinterW(&not_a_handle, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetPrinterDataW(nullptr, u"X", &type, nullptr, 0, &needed), ERROR_INVALID_HANDLE);
  HANDLE h = Open("Acl", 0);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(ClosePrinter(h));
  // The second close must report the stale handle as invalid.
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
