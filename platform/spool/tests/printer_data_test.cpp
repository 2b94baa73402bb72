// Printer data: each type stored and read back, small and missing buffers,
// case-insensitive names, deletion.
#include "spool_fixture.h"

using namespace spooltest;

namespace {

// Lets the tables mix numbers and characters without casts. Each int is narrowed to one byte, so
// entries have to stay within 0 to 255 to come back as written.
std::vector<uint8_t> bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

// One row drives a write followed by a read of the same name. Where set_result is an error,
// get_result is ERROR_FILE_NOT_FOUND, because a refused write must leave no value behind.
struct DataCase {
  const char *what;
  DWORD type;
  std::vector<uint8_t> stored;
  DWORD set_result;
  DWORD buffer_size;          // offered to GetPrinterDataW
  DWORD get_result;
  // Compared only when the read gives ERROR_SUCCESS or ERROR_MORE_DATA, so the 0 in the refused
  // rows is a filler and not an expectation.
  DWORD needed;               // *pcbNeeded afterwards
  std::vector<uint8_t> read;  // bytes read back when get_result is success
};

class PrinterDataTest : public SpoolTest {};

TEST_F(PrinterDataTest, StoresAndReadsEachType) {
  const DataCase cases[] = {
      {"dword", REG_DWORD, bytes({1, 2, 3, 4}), ERROR_SUCCESS, 4, ERROR_SUCCESS, 4, bytes({1, 2, 3, 4})},
      {"dword of 3 bytes refused", REG_DWORD, bytes({1, 2, 3}), ERROR_INVALID_PARAMETER, 4, ERROR_FILE_NOT_FOUND, 0, {}},
      {"binary, buffer too small", REG_BINARY, bytes({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}), ERROR_SUCCESS, 4, ERROR_MORE_DATA, 10, {}},
      {"binary, size query without buffer", REG_BINARY, bytes({1, 2, 3}), ERROR_SUCCESS, 0, ERROR_MORE_DATA, 3, {}},
      {"binary, larger buffer", REG_BINARY, bytes({1, 2, 3}), ERROR_SUCCESS, 64, ERROR_SUCCESS, 3, bytes({1, 2, 3})},
      {"empty binary", REG_BINARY, {}, ERROR_SUCCESS, 0, ERROR_SUCCESS, 0, {}},
      {"string with terminator", REG_SZ, bytes({'a', 0, 'b', 0, 0, 0}), ERROR_SUCCESS, 6, ERROR_SUCCESS, 6, bytes({'a', 0, 'b', 0, 0, 0})},
      {"string without terminator gets one", REG_SZ, bytes({'a', 0, 'b', 0}), ERROR_SUCCESS, 6, ERROR_SUCCESS, 6, bytes({'a', 0, 'b', 0, 0, 0})},
      {"string of odd length refused", REG_SZ, bytes({'a', 0, 'b'}), ERROR_INVALID_PARAMETER, 6, ERROR_FILE_NOT_FOUND, 0, {}},
      {"other type stored as given", 0x4242, bytes({5, 6, 7}), ERROR_SUCCESS, 3, ERROR_SUCCESS, 3, bytes({5, 6, 7})},
  };
  HANDLE h = Open("Demo", PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr) << QrSpoolLastErrorText();
  // Declared after the assertion because a failed ASSERT leaves the test at once; from here on the
  // handle is closed on each way out.
  Closer c{h};
  int n = 0;
  for (const auto &tc : cases) {
    // A new name per row (APUI_CASE0, APUI_CASE1 and so on) keeps a value stored by an earlier row
    // from hiding a refused write.
    std::u16string name = W("APUI_CASE" + std::to_string(n++));
    DWORD set = SetPrinterDataW(h, name.c_str(), tc.type, tc.stored.data(), static_cast<DWORD>(tc.stored.size()));
    EXPECT_EQ(set, tc.set_result) << tc.what;
    // The extra byte is a guard beyond the size offered, and it also keeps the vector non-empty
    // when buffer_size is 0. The 0xEE fill makes stray writes visible.
    std::vector<uint8_t> buf(tc.buffer_size + 1, 0xEE);
    // Starting from 0xFFFF shows up an output that the call left unset, which a start of 0 would
    // hide in the empty binary row.
    DWORD type = 0xFFFF, needed = 0xFFFF;
    // A size of 0 goes with a null buffer. That is a size query for the 3-byte binary, which gives
    // ERROR_MORE_DATA and 3, but a complete read for the empty one, which gives ERROR_SUCCESS and
    // 0.
    DWORD got = GetPrinterDataW(h, name.c_str(), &type, tc.buffer_size ? buf.data() : nullptr, tc.buffer_size, &needed);
    EXPECT_EQ(got, tc.get_result) << tc.what;
    // Type and size must be right even when the data does not fit, since a caller uses them to
    // allocate the second buffer: 10 stored bytes offered 4 report 10.
    if (got == ERROR_SUCCESS || got == ERROR_MORE_DATA) {
      EXPECT_EQ(type, tc.type) << tc.what;
      EXPECT_EQ(needed, tc.needed) << tc.what;
    }
    if (got == ERROR_SUCCESS) {
      EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + needed), tc.read) << tc.what;
      // Checks the byte right after the value, not just after the buffer. With 64 bytes offered
      // and 3 stored, buf[3] must still be 0xEE; when the value fills the buffer, this is the
      // guard byte.
      EXPECT_EQ(buf[needed], 0xEE) << tc.what << ": wrote past the value";
    }
  }
}

TEST_F(PrinterDataTest, NamesIgnoreCaseAndReplaceType) {
  HANDLE h = Open("Demo", PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  DWORD v = 7;
  ASSERT_EQ(SetPrinterDataW(h, u"APGD_Value", REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_SUCCESS);
  uint8_t bin[2] = {1, 2};
  // Same name in other letter case, with another type and a shorter length. The read below must
  // find one value that is wholly the new one: REG_BINARY and 2 bytes, not a leftover 4.
  ASSERT_EQ(SetPrinterDataW(h, u"apgd_value", REG_BINARY, bin, 2), ERROR_SUCCESS);
  DWORD type = 0, needed = 0;
  uint8_t out[8] = {};
  EXPECT_EQ(GetPrinterDataW(h, u"APGD_VALUE", &type, out, sizeof out, &needed), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(needed, 2u);
}

TEST_F(PrinterDataTest, DeleteAndMissing) {
  HANDLE h = Open("Demo", PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  DWORD v = 1, type = 0, needed = 0, out = 0;
  ASSERT_EQ(SetPrinterDataW(h, u"APUI_X", REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_SUCCESS);
  EXPECT_EQ(DeletePrinterDataW(h, u"APUI_X"), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataW(h, u"APUI_X", &type, reinterpret_cast<BYTE *>(&out), 4, &needed), ERROR_FILE_NOT_FOUND);
  // A second delete reports the missing name instead of passing silently, so callers can tell the
  // two outcomes apart.
  EXPECT_EQ(DeletePrinterDataW(h, u"APUI_X"), ERROR_FILE_NOT_FOUND);
  // Values belong to their printer.
  AddPrinter("Other", "FILE:");
  HANDLE o = Open("Other", PRINTER_ALL_ACCESS);
  ASSERT_NE(o, nullptr);
  Closer co{o};
  ASSERT_EQ(SetPrinterDataW(o, u"APUI_Y", REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_SUCCESS);
  // Written through the handle for "Other" and read through the one for "Demo", while both are
  // open.
  EXPECT_EQ(GetPrinterDataW(h, u"APUI_Y", &type, reinterpret_cast<BYTE *>(&out), 4, &needed), ERROR_FILE_NOT_FOUND);
}

TEST_F(PrinterDataTest, AddDwordCountsFromZeroAndRefusesOtherTypes) {
  HANDLE h = Open("Demo", PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  DWORD v = 0;
  // A missing value counts as 0, so the first call stores 0 + 5 = 5 and the next one 5 - 2 = 3.
  // The new total comes back through the last argument.
  EXPECT_EQ(QrAddPrinterDataDword(h, u"APSM_COUNT", 5, &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(QrAddPrinterDataDword(h, u"APSM_COUNT", -2, &v), ERROR_SUCCESS);
  EXPECT_EQ(v, 3u);
  // Four bytes, the size of a DWORD, so the refusal below can only come from the type and not from
  // the length.
  uint8_t bin[4] = {};
  ASSERT_EQ(SetPrinterDataW(h, u"APSM_BIN", REG_BINARY, bin, 4), ERROR_SUCCESS);
  EXPECT_EQ(QrAddPrinterDataDword(h, u"APSM_BIN", 1, &v), ERROR_INVALID_DATA);
}

} // namespace

namespace {

// B is written before A so that insertion order and alphabetical order differ; a sorted listing
// would fail the first two rows.
TEST_F(PrinterDataTest, EnumeratesInTheOrderFirstWritten) {
  HANDLE h = Open("Demo", PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  Closer c{h};
  DWORD one = 1, two = 2;
  ASSERT_EQ(SetPrinterDataW(h, u"APUI_B", REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS);
  ASSERT_EQ(SetPrinterDataW(h, u"APUI_A", REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS);
  // Rewriting keeps the value's place.
  ASSERT_EQ(SetPrinterDataW(h, u"APUI_B", REG_DWORD, reinterpret_cast<BYTE *>(&two), 4), ERROR_SUCCESS);
  // Both rooms are in bytes: 64 is the whole of name[32] below. The two ERROR_MORE_DATA rows each
  // make just one buffer too small, and index 2 is one past the two stored values.
  struct Case {
    DWORD index, name_room, data_room, result;
    const char16_t *name;
    DWORD value;
  } cases[] = {
      {0, 64, 4, ERROR_SUCCESS, u"APUI_B", 2},
      {1, 64, 4, ERROR_SUCCESS, u"APUI_A", 1},
      {0, 4, 4, ERROR_MORE_DATA, nullptr, 0},
      {0, 64, 2, ERROR_MORE_DATA, nullptr, 0},
      {2, 64, 4, ERROR_NO_MORE_ITEMS, nullptr, 0},
  };
  for (const auto &tc : cases) {
    WCHAR name[32] = {};
    DWORD value = 0, name_size = 0, data_size = 0, type = 0;
    DWORD rc = EnumPrinterDataW(h, tc.index, name, tc.name_room, &name_size, &type, reinterpret_cast<BYTE *>(&value),
                                tc.data_room, &data_size);
    EXPECT_EQ(rc, tc.result) << "index " << tc.index << " rooms " << tc.name_room << "/" << tc.data_room;
    if (rc == ERROR_MORE_DATA) {
      // The name size is in bytes and includes the terminator: "APUI_B" is 6 characters, so (6 +
      // 1) * 2 = 14. Both sizes are reported even if only one buffer was too small.
      EXPECT_EQ(name_size, 14u) << "index " << tc.index;
      EXPECT_EQ(data_size, 4u) << "index " << tc.index;
    }
    // A null name marks the rows that fail, where the output buffers are not compared.
    if (tc.name) {
      EXPECT_EQ(std::u16string(name), tc.name) << "index " << tc.index;
      EXPECT_EQ(value, tc.value) << "index " << tc.index;
      EXPECT_EQ(type, REG_DWORD) << "index " << tc.index;
    }
  }
}

} // namespace
