// Test fixture of the graphics driver: a fresh spooler store with one
// installed printer whose port is a file, device contexts on the driver
// (through the recording wrapper), stored job settings and printer data.
#pragma once
#include "recording_driver.h"

#include "job_settings_ops.h"
#include "win/driver.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/spool.h"
#include "win/text.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace gitest {

// Gives each test its own temporary store: SetUp builds it and opens the printer, TearDown closes
// the printer and deletes the directory. A test can store settings or printer data through the
// shared printer handle, open a device context, print, and then read the outcome from the port
// file or the recording log. That log outlives a single test, so SetUp empties it last. Contexts
// returned by Open belong to the test.
class GiTest : public ::testing::Test {
protected:
  std::string root, port_file;
  const std::u16string queue = u"GiTest";
  HANDLE printer = nullptr;

  void SetUp() override {
    char tmpl[] = "/tmp/qr770-gi-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    port_file = root + "/job.prn";
    // The platform layer takes its root directory from this variable, so it has to be set before
    // the printer is added.
    setenv("QR770_ROOT", root.c_str(), 1);
    std::u16string port = win::widen(port_file), driver = u"Korvo QM-R7700", dir = win::widen(QrDriverDirectory());
    // The structure only points into the strings above, so they must outlive the QrAddPrinter
    // call.
    QR770_PRINTER_SETUP setup{queue.c_str(), port.c_str(), driver.c_str(), dir.c_str(), nullptr, nullptr};
    ASSERT_TRUE(QrAddPrinter(&setup));
    HMODULE ui = LoadLibraryW(u"QR770UI.dll");
    ASSERT_NE(ui, nullptr);
    using PrinterEvent = BOOL (*)(LPCWSTR, INT, DWORD, LPARAM);
    auto event = reinterpret_cast<PrinterEvent>(reinterpret_cast<void *>(GetProcAddress(ui, "DrvPrinterEvent")));
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event(queue.c_str(), PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0), TRUE);
    FreeLibrary(ui);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(queue.c_str(), &printer, &all));
    *RecordingDriverLog() = RecordingLog{};
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT ended SetUp early, so the handle may still be null.
    if (printer) ClosePrinter(printer);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  JOB_SETTINGS Defaults() {
    JOB_SETTINGS s{};
    jobsettings::LoadDefaultJobSettings(&s);
    return s;
  }
  void SetDword(const char16_t *name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer, name, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value),
              ERROR_SUCCESS);
  }
  void StoreUserRecord(JOB_SETTINGS s) {
    PRINTER_INFO_9W info{&s.dm};
    ASSERT_TRUE(SetPrinterW(printer, 9, reinterpret_cast<BYTE *>(&info), 0));
  }
  void StorePrinterRecord(JOB_SETTINGS s) {
    DWORD needed = 0;
    // The first call only asks for the size; the second fills the buffer.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), needed, &needed));
    // Only the DEVMODE pointer is swapped; the other fields go back as they were read.
    reinterpret_cast<PRINTER_INFO_2W *>(buffer.data())->pDevMode = &s.dm;
    ASSERT_TRUE(SetPrinterW(printer, 2, buffer.data(), 0));
  }

  HDC Open(const JOB_SETTINGS *settings) {
    std::u16string driver = win::widen(RECORDING_DRIVER_PATH);
    return CreateDCW(driver.c_str(), queue.c_str(), nullptr, settings ? &settings->dm : nullptr);
  }
  // The log keeps its pointers after a PDEV is disabled, so use the result only while its device
  // context is open.
  APPDEV *LastPdev() {
    auto &p = RecordingDriverLog()->pdevs;
    return p.empty() ? nullptr : p.back();
  }

  // One page with a black rectangle; returns whether every call succeeded.
  bool PrintPage(HDC dc, RECT black) {
    DOCINFOW doc{sizeof(DOCINFOW), u"gi test", nullptr, nullptr, 0};
    if (StartDocW(dc, &doc) <= 0) return false;
    if (StartPage(dc) <= 0) return false;
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &black, brush);
    DeleteObject(brush);
    if (EndPage(dc) <= 0) return false;
    return EndDoc(dc) > 0;
  }
  // The error_code overload reports a missing file without throwing, and that case counts as zero
  // bytes.
  uintmax_t PortBytes() const {
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(port_file, ec);
    return ec ? 0 : size; // no file: nothing was sent
  }
};

} // namespace gitest
