// Test fixture: a fresh spooler store in a temporary folder with one printer
// "Demo" on the FILE: port, and small helpers for wide strings and handles.
#pragma once
#include "win/spool.h"
#include "win/text.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace spooltest {

inline std::u16string W(const std::string &s) { return win::widen(s); }
inline std::string N(const WCHAR *s) { return s ? win::narrow(std::u16string_view(s, win::wcslen16(s))) : "(null)"; }

inline std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class SpoolTest : public ::testing::Test {
 protected:
  std::string root;

  void SetUp() override {
    char tmpl[] = "/tmp/qr770-spool-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    setenv("QR770_ROOT", root.c_str(), 1);
    QrSpoolSetUidForTesting(-1);
    AddPrinter("Demo", "FILE:");
  }
  void TearDown() override {
    QrSpoolSetUidForTesting(-1);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  void AddPrinter(const std::string &name, const std::string &port) {
    std::u16string n = W(name), p = W(port), d = W("QR770"), dir = W("/opt/qr770/driver");
    QR770_PRINTER_SETUP setup{n.c_str(), p.c_str(), d.c_str(), dir.c_str(), nullptr, nullptr};
    ASSERT_TRUE(QrAddPrinter(&setup)) << QrSpoolLastErrorText();
  }

  // Opens a printer; null on failure (GetLastError tells why).
  HANDLE Open(const std::string &name, DWORD access) {
    std::u16string n = W(name);
    PRINTER_DEFAULTSW def{nullptr, nullptr, access};
    HANDLE h = nullptr;
    if (!OpenPrinterW(n.c_str(), &h, &def)) return nullptr;
    return h;
  }
};

// Closes a printer handle at scope end.
struct Closer {
  HANDLE h;
  ~Closer() {
    if (h) ClosePrinter(h);
  }
};

} // namespace spooltest
