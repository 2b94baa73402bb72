// A printer store with the printer "Test" installed by the interface driver,
// and readers of its printer data.
#pragma once
#include "QR770UI.h"
#include "settings_fixture.h"

namespace uitest {

// Installs the printer through the driver's own initialize event after the base set-up, so each
// test starts from the data the driver itself wrote. The readers fetch that data by value name.
class InstalledTest : public settingstest::StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(DrvPrinterEvent(u"Test", PRINTER_EVENT_INITIALIZE, 0, 0), TRUE);
  }

  std::vector<BYTE> Data(const WCHAR *name) {
    DWORD type = 0, needed = 0;
    GetPrinterDataW(printer, name, &type, nullptr, 0, &needed);
    std::vector<BYTE> data(needed);
    // A failed read yields an empty vector.
    if (GetPrinterDataW(printer, name, &type, data.data(), needed, &needed) != ERROR_SUCCESS) return {};
    return data;
  }
  DWORD Dword(const WCHAR *name) {
    std::vector<BYTE> d = Data(name);
    DWORD v = 0;
    // A missing value or one of another size reads as 0, just like a stored 0.
    if (d.size() == 4) std::memcpy(&v, d.data(), 4);
    return v;
  }
  std::vector<PAPER_INFO> InstalledPapers() {
    std::vector<BYTE> d = Data(u"APUI_PAPERINFO");
    std::vector<PAPER_INFO> papers(d.size() / sizeof(PAPER_INFO));
    std::memcpy(papers.data(), d.data(), papers.size() * sizeof(PAPER_INFO));
    return papers;
  }
};

} // namespace uitest
