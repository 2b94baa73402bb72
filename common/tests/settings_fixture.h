// Test fixture: a fresh printer store in a temporary folder with the printer
// "Test" opened for administration, stored papers written as printer data,
// and the record helpers the tests share.
#pragma once
#include "job_settings_fields.h"
#include "job_settings_ops.h"
#include "win/module.h"
#include "win/spool.h"
#include "win/text.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace settingstest {

using FieldValues = std::vector<std::pair<const char *, const char *>>;

// Builds a paper with fixed margins and the printable area they leave: 1016 x 1524 gives 956 x
// 1494. The subtraction is unsigned, so width must be at least 60 and length at least 30.
inline PAPER_INFO Paper(DWORD id, DWORD kind, DWORD width, DWORD length, const char *name = "Paper") {
  PAPER_INFO p{};
  p.dwPaperId = id;
  std::u16string n = win::widen(name);
  // The record was zeroed, so a name cut to 63 characters is still followed by its terminator.
  std::memcpy(p.szPaperName, n.data(), std::min<size_t>(n.size(), 63) * sizeof(WCHAR));
  p.dwPaperKind = kind;
  p.dwPaperWidth = width;
  p.dwPaperLength = length;
  p.dwTopMargin = p.dwBottomMargin = 15;
  p.dwLeftMargin = p.dwRightMargin = 30;
  p.dwPrintableWidth = width - 60;
  p.dwPrintableLength = length - 30;
  return p;
}

// Sets fields by name; a wrong name or value fails the test.
inline void Set(JOB_SETTINGS *r, const FieldValues &values) {
  for (auto [name, value] : values) {
    const jobsettings::Field *f = jobsettings::FindField(name);
    // A failed ASSERT returns from this function only. The caller runs on, with the fields before
    // the bad one already set.
    ASSERT_NE(f, nullptr) << name;
    auto error = jobsettings::ParseField(r, *f, value);
    ASSERT_FALSE(error) << name << ": " << *error;
  }
}

// Every expected field value that differs, as "name: got X, want Y".
inline std::string Differences(const JOB_SETTINGS &r, const FieldValues &expected) {
  std::string out;
  for (auto [name, value] : expected) {
    const jobsettings::Field *f = jobsettings::FindField(name);
    // An unknown name replaces the differences collected so far, so a misspelt field cannot pass
    // as a match. An empty result means that all the values agree.
    if (!f) return std::string("no field ") + name;
    std::string got = jobsettings::FormatField(r, *f);
    if (got != value) out += std::string(name) + ": got " + got + ", want " + value + "; ";
  }
  return out;
}

// Gives each test its own store: SetUp creates the folder and opens the printer, and TearDown
// closes the handle before it deletes the folder.
class StoreTest : public ::testing::Test {
public:
  static JOB_SETTINGS Defaults() {
    JOB_SETTINGS r{};
    jobsettings::LoadDefaultJobSettings(&r);
    return r;
  }

protected:
  std::string root;
  HANDLE printer = nullptr;

  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be writable and root can be set
    // only after the call.
    char tmpl[] = "/tmp/qr770-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    // Must come before AddPrinter, which is to work in the new folder. The last argument replaces
    // the value left by an earlier test.
    setenv("QR770_ROOT", root.c_str(), 1);
    printer = AddPrinter("Test");
    ASSERT_NE(printer, nullptr);
  }
  void TearDown() override {
    if (printer) ClosePrinter(printer);
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(root, ec);
  }

  // Returns null when either adding or opening fails. TearDown closes only the handle kept in
  // printer, so a test that adds another printer closes that one itself.
  HANDLE AddPrinter(const std::string &name) {
    std::u16string n = win::widen(name), port = u"FILE:", driver = u"Korvo QM-R7700";
    std::u16string dir = win::widen(QrDriverDirectory());
    QR770_PRINTER_SETUP setup{n.c_str(), port.c_str(), driver.c_str(), dir.c_str(), nullptr, nullptr};
    if (!QrAddPrinter(&setup)) return nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    return OpenPrinterW(n.c_str(), &h, &access) ? h : nullptr;
  }

  // The count is passed apart from the table, so a test can store a number that disagrees with the
  // papers.
  static void StorePapers(HANDLE h, const std::vector<PAPER_INFO> &papers, DWORD count) {
    ASSERT_EQ(SetPrinterDataW(h, u"APUI_PAPERNUM", REG_DWORD, reinterpret_cast<const BYTE *>(&count), 4), 0u);
    ASSERT_EQ(SetPrinterDataW(h, u"APUI_PAPERINFO", REG_BINARY, reinterpret_cast<const BYTE *>(papers.data()),
                              static_cast<DWORD>(papers.size() * sizeof(PAPER_INFO))),
              0u);
  }
  void StorePapers(const std::vector<PAPER_INFO> &papers) {
    StorePapers(printer, papers, static_cast<DWORD>(papers.size()));
  }
  void SetDword(const WCHAR *name, DWORD value) {
    // SetPrinterDataW returns an error code, so 0 is success, unlike the BOOL of SetPrinterW.
    ASSERT_EQ(SetPrinterDataW(printer, name, REG_DWORD, reinterpret_cast<const BYTE *>(&value), 4), 0u);
  }
  // Level 9 writes the per-user record; any other level is handled as 2, the printer's own record.
  void StoreRecord(DWORD level, JOB_SETTINGS *r) {
    if (level == 9) {
      PRINTER_INFO_9W info{&r->dm};
      ASSERT_TRUE(SetPrinterW(printer, 9, reinterpret_cast<BYTE *>(&info), 0));
      return;
    }
    DWORD needed = 0;
    // Called without a buffer only to learn the size needed, so its failure is expected and not
    // checked.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), needed, &needed));
    // Level 2 sets the whole printer description, so the current one is read first and only its
    // record pointer is exchanged.
    reinterpret_cast<PRINTER_INFO_2W *>(buffer.data())->pDevMode = &r->dm;
    ASSERT_TRUE(SetPrinterW(printer, 2, buffer.data(), 0));
  }
};

} // namespace settingstest
