// Golden bytes of every printer command builder, on the generated device file
// (and on crafted files for missing templates), with the failure rows: unknown
// selectors and kinds, null handles, destinations that are too small.
#include "QR770DI.h"
#include "dif_writer.h"
#include "handle.h"
#include "job_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns "1B 4B" into the bytes 1B and 4B. Blanks may stand between pairs but not inside one, a
// single digit left at the end is ignored, and text that does not start a hex number makes stoul
// throw.
Bytes hex(const std::string &text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}
// The bytes of the string without a terminating zero.
Bytes ascii(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Golden comparisons go through this text form, so a mismatch prints both commands as readable
// hex.
std::string show(const Bytes &b) {
  std::string s;
  // Two digits, a blank and the terminating zero fill the four characters exactly.
  char buf[4];
  // The comma operator keeps the append inside the loop body; as a separate statement it would run
  // once, after the loop.
  for (std::uint8_t v : b) std::snprintf(buf, sizeof buf, "%02X ", v), s += buf;
  return s;
}

// The device file the build generated beside the library.
std::unique_ptr<difm::Handle> generated_device() {
  std::ifstream in(std::string(QR770_DRIVER_DIR) + "/QR770DI.dif", std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto result = difm::load_memory(file, DIFM_ALL_SECTIONS);
  // The handle is null when loading failed, so each caller asserts on it before use.
  return std::move(result.handle);
}

// Every test of this fixture gets a freshly loaded device and a pinned clock, so commands that
// carry a stamp have fixed bytes.
struct EscBuilders : ::testing::Test {
  void SetUp() override {
    // The same twelve digits as kStamp; the two must change together. The final 1 replaces a value
    // already in the environment.
    setenv("QR770_FIXED_CLOCK", "202612181105", 1);
    device = generated_device();
    ASSERT_TRUE(device) << "the generated QR770DI.dif could not be loaded";
  }
  // Removes the pin again so that it does not leak into tests outside the fixture, such as
  // EscStamp.
  void TearDown() override { unsetenv("QR770_FIXED_CLOCK"); }
  DIFM_HANDLE h() { return device.get(); }
  std::unique_ptr<difm::Handle> device;
};

// One builder call into a destination of `capacity` bytes.
using Call = std::function<DWORD(DIFM_HANDLE, DWORD, BYTE *, DWORD *)>;
struct Result {
  DWORD ok;
  DWORD length;
  Bytes bytes;
};
// Calls one builder on a buffer that is 16 bytes longer than the capacity it is told. Those extra
// bytes must keep the fill value, which exposes a write past the end. The fill also matters to the
// '*' query test, where the builder reads a byte it did not write.
Result run(DIFM_HANDLE h, const Call &call, DWORD capacity = 4096, std::uint8_t fill = 0xEE) {
  Bytes buf(capacity + 16, fill);
  // A marker value: if it is still there after the call, the builder did not touch the length.
  // TooSmallReportsNeededLength depends on this.
  DWORD length = 0xDEAD;
  DWORD ok = call(h, capacity, buf.data(), &length);
  Bytes bytes;
  // After a failure bytes stays empty, since the length may then be the marker or a needed size
  // instead of a written one.
  if (ok) bytes.assign(buf.begin(), buf.begin() + length);
  // Nothing is ever written beyond the capacity.
  for (std::size_t i = capacity; i < buf.size(); ++i) EXPECT_EQ(buf[i], fill) << "byte " << i << " past the capacity";
  return {ok, length, bytes};
}

// One row of the table: a call and the whole command it must produce.
struct Golden {
  const char *name;
  Call call;
  Bytes expected; // empty: the call fails
};

// The stamp as it appears inside commands: twelve ASCII digits, matching the clock pinned in
// SetUp.
const Bytes kStamp = cat({ascii("202612181105")});

std::vector<Golden> simple_builders() {
  using namespace std::placeholders;
  // The value 0x00012345 ends the command with its high byte first, as 00 01 23 45. The type is
  // captured by value because the returned lambda outlives this call.
  auto u = [](DWORD type) {
    return [type](DIFM_HANDLE h, DWORD c, BYTE *d, DWORD *l) { return DifmGetEsc_u(h, c, d, l, 0x00012345, type); };
  };
  auto c = [](DWORD sel) {
    return [sel](DIFM_HANDLE h, DWORD cap, BYTE *d, DWORD *l) { return DifmGetEsc_c(h, cap, d, l, sel); };
  };
  auto z = [](DWORD sel) {
    return [sel](DIFM_HANDLE h, DWORD cap, BYTE *d, DWORD *l) { return DifmGetEsc_z(h, cap, d, l, sel); };
  };
  // The length byte 0x18 is 24: two bytes of op, twelve of stamp and ten zeros. With the four-byte
  // head the command takes 28 bytes.
  auto zcmd = [](const char *op) { return cat({hex(std::string("1B 7A 18 00 ") + op), kStamp, Bytes(10, 0)}); };
  // Byte order differs between builders. n writes 999 (0x03E7) high byte first as 03 E7, while f
  // writes 60000 (0xEA60) low byte first as 60 EA, and F writes 70000 (0x11170) as 70 11 01 00. f
  // refuses 65536, which does not fit its two bytes. Selector 13 of c is absent here because its
  // result depends on what the caller already holds; it has its own test.
  return {
      {"K", DifmGetEsc_K, hex("1B 4B 04 00 00 00 00 00")},
      {"b 0", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_b(h, c, d, l, 0); }, hex("1B 62 04 00 00 00 00 00")},
      {"b 1", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_b(h, c, d, l, 1); }, hex("1B 62 04 00 01 00 00 00")},
      {"b 2", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_b(h, c, d, l, 2); }, {}},
      {"n 3", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_n(h, c, d, l, 3); }, hex("1B 6E 04 00 00 03 00 00")},
      {"n 999", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_n(h, c, d, l, 999); }, hex("1B 6E 04 00 03 E7 00 00")},
      {"u 1", u(1), hex("1B 75 0C 00 4B 00 00 00 00 00 00 00 00 01 23 45")},
      {"u 2", u(2), hex("1B 75 0C 00 4B 58 00 00 00 00 00 00 00 01 23 45")},
      {"u 3", u(3), hex("1B 75 0C 00 43 4D 59 4B 00 00 00 00 00 01 23 45")},
      {"u 4", u(4), hex("1B 75 0C 00 43 4D 59 4B 58 00 00 00 00 01 23 45")},
      {"u 5", u(5), hex("1B 75 0C 00 43 4D 59 4B 63 6D 00 00 00 01 23 45")},
      {"u 6", u(6), hex("1B 75 0C 00 43 4D 59 4B 63 6D 58 00 00 01 23 45")},
      {"u 0", u(0), {}},
      {"u 7", u(7), {}},
      {"f 60000", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_f(h, c, d, l, 60000); }, hex("1B 66 60 EA")},
      {"f 65536", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_f(h, c, d, l, 65536); }, {}},
      {"F 70000", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_F(h, c, d, l, 70000); }, hex("1B 46 70 11 01 00 00 00")},
      {"E 3", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_E(h, c, d, l, 3); }, hex("1B 45 04 00 00 03 00 00")},
      {"e 258", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_e(h, c, d, l, 258); }, hex("1B 65 04 00 01 02 00 00")},
      {"s page end, value 0 keeps the template", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_s(h, c, d, l, 0, 1); },
       hex("1B 73 04 00 00 00 01 00")},
      {"s page end, value 0x0203", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_s(h, c, d, l, 0x0203, 1); },
       hex("1B 73 04 00 02 03 01 00")},
      {"s job end, value 7", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_s(h, c, d, l, 7, 2); },
       hex("1B 73 04 00 00 07 02 00")},
      {"s kind 0", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_s(h, c, d, l, 1, 0); }, {}},
      {"s kind 3", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_s(h, c, d, l, 1, 3); }, {}},
      {"c 0", c(0), hex("1B 63 04 00 01 00 00 00")},
      {"c 1", c(1), hex("1B 63 04 00 01 01 00 00")},
      {"c 2", c(2), hex("1B 63 04 00 01 02 00 00")},
      {"c 3", c(3), {}},
      {"c 4", c(4), hex("1B 63 04 00 01 04 00 00")},
      {"c 5", c(5), hex("1B 63 04 00 01 05 00 00")},
      {"c 6", c(6), {}},
      {"c 7", c(7), hex("1B 63 04 00 01 07 00 00")},
      {"c 8", c(8), hex("1B 63 04 00 01 08 00 00")},
      {"c 9", c(9), hex("1B 63 04 00 01 09 00 00")},
      {"c 10", c(10), hex("1B 63 04 00 01 0A 00 00")},
      {"c 11", c(11), hex("1B 63 04 00 01 0B 00 00")},
      {"c 12", c(12), hex("1B 63 04 00 01 0C 00 00")},
      {"c 14", c(14), {}},
      {"z 0", z(0), zcmd("00 00")},
      {"z 1", z(1), zcmd("00 01")},
      {"z 2", z(2), {}},
      {"z 3", z(3), zcmd("00 03")},
      {"z 4", z(4), zcmd("00 04")},
      {"z 5", z(5), zcmd("00 05")},
      {"z 10", z(10), zcmd("00 0A")},
      {"z 11", z(11), {}},
  };
}

TEST_F(EscBuilders, SimpleBuildersGolden) {
  for (const Golden &g : simple_builders()) {
    Result r = run(h(), g.call);
    // Rows that must fail stop here. Going on would also compute size() - 1 of an empty vector,
    // which wraps around.
    if (g.expected.empty()) {
      EXPECT_EQ(r.ok, 0u) << g.name << " should fail";
      continue;
    }
    // A fatal check, because the bytes and size compared below mean nothing after a failed call.
    ASSERT_EQ(r.ok, 1u) << g.name;
    EXPECT_EQ(show(r.bytes), show(g.expected)) << g.name;
    // The exact size fits; one byte less does not, and nothing is written then.
    Result exact = run(h(), g.call, static_cast<DWORD>(g.expected.size()));
    EXPECT_EQ(exact.ok, 1u) << g.name << " in exactly its size";
    // The capacity is the only thing changed from the call above, so a failure here comes from the
    // size check.
    Result tight = run(h(), g.call, static_cast<DWORD>(g.expected.size() - 1));
    EXPECT_EQ(tight.ok, 0u) << g.name << " one byte short";
    // A null handle fails every builder.
    EXPECT_EQ(run(nullptr, g.call).ok, 0u) << g.name << " without a handle";
  }
}

// u, f, F and z report the size they would have needed.
TEST_F(EscBuilders, TooSmallReportsNeededLength) {
  // Each capacity is below the size of the command. For u that is 4 head bytes plus 12 of payload,
  // 16 in all, tried with 15.
  struct Row {
    const char *name;
    Call call;
    DWORD capacity;
    DWORD needed; // 0xDEAD: the length is left alone
  } rows[] = {
      {"u", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_u(h, c, d, l, 10, 3); }, 15, 16},
      {"f", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_f(h, c, d, l, 10); }, 3, 4},
      {"F", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_F(h, c, d, l, 10); }, 0, 8},
      {"z", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_z(h, c, d, l, 1); }, 27, 28},
      {"K", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_K(h, c, d, l); }, 7, 0xDEAD},
      {"n", [](auto h, auto c, auto d, auto l) { return DifmGetEsc_n(h, c, d, l, 1); }, 4, 0xDEAD},
  };
  for (const Row &row : rows) {
    // The row with capacity 0 still passes a valid pointer, because run() adds its 16 guard bytes.
    Result r = run(h(), row.call, row.capacity);
    EXPECT_EQ(r.ok, 0u) << row.name;
    EXPECT_EQ(r.length, row.needed) << row.name;
  }
}

// This selector takes the length as input, so the test cannot use run(): the marker 0xDEAD set
// there is 57005, far beyond the capacity.
TEST_F(EscBuilders, SelectorThirteenKeepsWhatTheCallerHolds) {
  BYTE buf[16];
  std::memset(buf, 0x42, sizeof buf);
  // States that 8 bytes are already in the buffer; the call must accept them and leave both buffer
  // and length as they are.
  DWORD length = 8;
  EXPECT_EQ(DifmGetEsc_c(h(), sizeof buf, buf, &length, 13), 1u);
  EXPECT_EQ(length, 8u);
  for (BYTE b : buf) EXPECT_EQ(b, 0x42);
  // One more than the 16 bytes of the buffer.
  length = 17;
  EXPECT_EQ(DifmGetEsc_c(h(), sizeof buf, buf, &length, 13), 0u) << "a held length beyond the capacity";
}

// A device file without the command and item sections builds nothing.
TEST(EscMissingTemplates, EveryBuilderFails) {
  // A writer to which nothing is added still yields a file that loads, so the failures below come
  // from the template lookups and not from a null handle.
  dif::Writer w;
  Bytes file = w.build();
  auto loaded = difm::load_memory(file, DIFM_ALL_SECTIONS);
  ASSERT_TRUE(loaded.handle);
  DIFM_HANDLE h = loaded.handle.get();
  JOB_SETTINGS s{};
  // Five UTF-16 characters and the terminator make 12 bytes. Without the signature DifmGetEsc_p
  // would take the path that copies a foreign record.
  std::memcpy(s.szSignature, u"QR770", 12);
  SETTING_PARAMS p{};
  p.nItems = 1;
  BYTE buf[256];
  DWORD len = 0;
  EXPECT_EQ(DifmGetEsc_K(h, sizeof buf, buf, &len), 0u);
  EXPECT_EQ(DifmGetEsc_b(h, sizeof buf, buf, &len, 1), 0u);
  EXPECT_EQ(DifmGetEsc_p(h, sizeof buf, buf, &len, &s, 2), 0u);
  EXPECT_EQ(DifmGetEsc_s(h, sizeof buf, buf, &len, 0, 1), 0u);
  EXPECT_EQ(DifmGetEsc_c(h, sizeof buf, buf, &len, 0), 0u);
  EXPECT_EQ(DifmGetEsc_z(h, sizeof buf, buf, &len, 1), 0u);
  EXPECT_EQ(DifmGetEsc_m(h, sizeof buf, buf, &len, &p), 0u);
  EXPECT_EQ(DifmGetEsc_u(h, sizeof buf, buf, &len, 1, 1), 0u);
}

// An item template that is missing fails the whole multi-item command.
TEST(EscMissingTemplates, MissingItemFailsMultiItem) {
  dif::Writer w;
  // The head template has two bytes; the item count that follows them in the command comes from
  // nItems. The item template is a whole item with a payload length of 0.
  Bytes head = hex("1B 6D"), plain = hex("57 01 00 00");
  w.add_template(6024, head);
  w.add_template(7014, plain);
  Bytes file = w.build();
  auto loaded = difm::load_memory(file, DIFM_ALL_SECTIONS);
  ASSERT_TRUE(loaded.handle);
  BYTE buf[64];
  DWORD len = 0;
  SETTING_PARAMS p{};
  p.nItems = 1;
  p.bPlainItem = 1;
  // This must succeed first: it shows that the two templates are found, so the failure below can
  // be put down to the missing one.
  ASSERT_EQ(DifmGetEsc_m(loaded.handle.get(), sizeof buf, buf, &len, &p), 1u);
  EXPECT_EQ(show(Bytes(buf, buf + len)), show(hex("1B 6D 01 00 57 01 00 00")));
  p.bLevelItem = 1; // 7000 is not in this file
  // nItems is still 1 although two items are now set. That is not what fails the call: the
  // estimate test below succeeds with a count of 3 and one item.
  EXPECT_EQ(DifmGetEsc_m(loaded.handle.get(), sizeof buf, buf, &len, &p), 0u);
}

// --- page set-up --------------------------------------------------------

JOB_SETTINGS settings(std::uint32_t kind, short xres, short yres) {
  JOB_SETTINGS s{};
  // 12 bytes cover the five UTF-16 characters and their terminator.
  std::memcpy(s.szSignature, u"QR770", 12);
  s.dm.dmPrintQuality = xres;
  s.dm.dmYResolution = yres;
  // Default values for the rows below; the kind 8 row overrides both the source and the plane
  // count.
  s.dm.dmDefaultSource = 7;
  s.color.nPlanes = 4;
  s.PaperInfo.dwPaperKind = kind;
  return s;
}
// Sets the sizes and margins by hand. The printable sizes are passed in and not derived, so each
// caller keeps them consistent: 1000 wide with margins of 20 gives 960.
void paper(JOB_SETTINGS &s, DWORD w, DWORD l, DWORD pw, DWORD pl, DWORD top, DWORD bottom, DWORD left, DWORD gap,
           DWORD loff, DWORD roff) {
  PAPER_INFO &p = s.PaperInfo;
  p.dwPaperWidth = w, p.dwPaperLength = l, p.dwPrintableWidth = pw, p.dwPrintableLength = pl;
  // The left value serves for both side margins.
  p.dwTopMargin = top, p.dwBottomMargin = bottom, p.dwLeftMargin = left, p.dwRightMargin = left;
  p.dwGap = gap, p.dwLeftOffset = loff, p.dwRightOffset = roff;
}

// Compares whole page set-up commands. Each payload is 40 bytes, written as two lines of 20, with
// 16-bit numbers high byte first. The two resolutions stand at payload bytes 30..33: 1200 by 600
// shows as 04 B0 02 58.
TEST_F(EscBuilders, PageSetupGolden) {
  struct Row {
    const char *name;
    JOB_SETTINGS s;
    DWORD mode;
    const char *payload;
  };
  std::vector<Row> rows;
  {
    // Gapped labels with side offsets, margins kept (utility jobs).
    JOB_SETTINGS s = settings(0, 1200, 1200);
    // The width with both side offsets is 1000 + 5 + 5 = 1010. At 1200 per inch, with 254 units to
    // the inch, that is 4771 after cutting the fraction, the 12 A3 in the payload. The gap of 30
    // becomes 141, the 00 8D.
    paper(s, 1000, 500, 960, 460, 20, 20, 20, 30, 5, 5);
    s.color.nMedia = 1;
    // Shows as 03 at payload byte 22.
    s.nPageParam = 3;
    // Only the low byte, 34, shows up, at payload byte 23.
    s.dwJobEndParam = 0x1234;
    // Shows as 01 02 at payload bytes 26 and 27, high byte first.
    s.wPageParam26 = 0x0102;
    rows.push_back({"kind 0, mode 2", s, 2,
                    "00 03 09 39 12 A3 00 5E 08 7D 00 76 11 B6 00 8D 00 00 02 38 "
                    "01 00 03 34 00 00 01 02 00 00 04 B0 04 B0 04 B0 04 B0 00 00"});
  }
  {
    // Kind 8: width with both offsets, left from the offset alone, margins
    // kept in mode 1; one plane, rotated, page-end with an interval count;
    // tray source 4, colour-mode bit 2 toggling bit 7.
    JOB_SETTINGS s = settings(8, 1200, 600);
    // The width is 800 + 40 + 20 = 860, which gives 4062 at 1200 per inch, the 0F DE in the
    // payload. The length of 400 uses the other resolution: 944 at 600 per inch, the 03 B0.
    paper(s, 800, 400, 760, 380, 10, 10, 20, 30, 40, 20);
    s.PaperInfo.bNoMargins = 1;
    s.color.nPlanes = 1;
    s.color.nMedia = 2;
    s.color.dwColorMode = 4;
    s.dm.dmDefaultSource = 4;
    s.bRotate180 = 1;
    s.bPageEndAction = 1;
    s.dwPageEndFlags = 0x20;
    s.dwPageEndCountB = 2;
    // A negative value leaves payload byte 22 at 0, where the first row shows its 3.
    s.nPageParam = -1;
    rows.push_back({"kind 8, mode 1", s, 1,
                    "00 03 03 B0 0F DE 00 0C 03 99 00 97 0E 52 00 46 00 00 01 D0 "
                    "90 1A 00 00 01 00 00 00 00 00 04 B0 02 58 04 B0 04 B0 00 00"});
  }
  {
    // Die-cut labels on the print path: the top becomes fixed and the margins
    // are folded into the printable length; page-end 0x20 without counts sets no flag.
    JOB_SETTINGS s = settings(1, 600, 600);
    // With no side offsets the width stays 1000: 2362 at 600 per inch, the 09 3A. The length of
    // 600 gives 1417, the 05 89.
    paper(s, 1000, 600, 960, 560, 20, 20, 20, 25, 0, 0);
    s.color.nMedia = 1001;
    s.bPageEndAction = 1;
    // The same flag as in the kind 8 row, but both counts stay 0 from the initialisation in
    // settings().
    s.dwPageEndFlags = 0x20;
    rows.push_back({"kind 1, mode 1", s, 1,
                    "01 03 05 89 09 3A 00 24 05 40 00 2F 08 DB 00 00 00 3A 01 20 "
                    "05 00 00 00 00 00 00 00 00 00 02 58 02 58 04 B0 04 B0 00 00"});
  }
  for (const Row &row : rows) {
    Result r = run(h(), [&](auto h, auto c, auto d, auto l) { return DifmGetEsc_p(h, c, d, l, &row.s, row.mode); });
    ASSERT_EQ(r.ok, 1u) << row.name;
    // The length byte 0x28 is the 40 payload bytes, so the command takes 44 bytes with its head.
    EXPECT_EQ(show(r.bytes), show(cat({hex("1B 70 28 00"), hex(row.payload)}))) << row.name;
  }
}

// A record without the driver's signature is copied as a 32-byte payload.
TEST_F(EscBuilders, PageSetupForeignRecordCopied) {
  Bytes foreign(1384);
  // Multiplying by 7 repeats only after 256 bytes, so the first 32 are all different and a copy
  // from a wrong offset would show. The pattern starts 01 08 0F and so carries no signature.
  for (std::size_t i = 0; i < foreign.size(); ++i) foreign[i] = static_cast<std::uint8_t>(i * 7 + 1);
  Result r = run(h(), [&](auto h, auto c, auto d, auto l) { return DifmGetEsc_p(h, c, d, l, foreign.data(), 1); });
  ASSERT_EQ(r.ok, 1u);
  // The length byte is now 0x20, for 32 bytes taken unchanged from the start of the record.
  EXPECT_EQ(show(r.bytes), show(cat({hex("1B 70 20 00"), Bytes(foreign.begin(), foreign.begin() + 32)})));
  // One byte less than the 44 of a signed record.
  BYTE small[43];
  DWORD len = 0;
  JOB_SETTINGS s = settings(0, 600, 600);
  EXPECT_EQ(DifmGetEsc_p(h(), sizeof small, small, &len, &s, 2), 0u) << "44 bytes do not fit in 43";
  // A null record must be refused before its signature is looked at.
  EXPECT_EQ(DifmGetEsc_p(h(), sizeof small, small, &len, nullptr, 2), 0u);
}

// --- multi-item command -------------------------------------------------

TEST_F(EscBuilders, MultiItemGolden) {
  // Static, so the lambdas in the table can name it without a capture. 0x01020304 has four
  // different bytes and so reveals the byte order: the block item writes it high byte first, as 01
  // 02 03 04.
  static const DWORD blocks[6] = {1, 2, 3, 0x01020304, 5, 6};
  // Each command is 1B 6D, the item count low byte first, then the items. An item has a four-byte
  // head whose last byte is its payload length. The level 0x11E thus appears as 54 01 00 04 1E 01
  // 00 00, while level 255 selects a different item, 49 01 00 00, without payload. One block is a
  // count, six 32-bit values and two zero bytes: 2 + 24 + 2 = 28, the 1C.
  struct Row {
    const char *name;
    std::function<void(SETTING_PARAMS &)> fill;
    const char *expected;
  } rows[] = {
      {"reset", [](auto &p) { p.nItems = 1, p.bLevelItem = 1, p.dwLevel = 255; }, "1B 6D 01 00 49 01 00 00"},
      {"sleep timer", [](auto &p) { p.nItems = 2, p.bLevelItem = 1, p.dwLevel = 0x0000011E, p.bPlainItem = 1; },
       "1B 6D 02 00 54 01 00 04 1E 01 00 00 57 01 00 00"},
      {"select #", [](auto &p) { p.nItems = 1, p.dwSelect = '#'; }, "1B 6D 01 00 50 03 00 00"},
      {"select '", [](auto &p) { p.nItems = 1, p.dwSelect = '\''; }, "1B 6D 01 00 50 01 00 04 01 00 00 00"},
      {"select (", [](auto &p) { p.nItems = 1, p.dwSelect = '('; }, "1B 6D 01 00 50 01 00 04 02 00 00 00"},
      {"select )", [](auto &p) { p.nItems = 1, p.dwSelect = ')'; }, "1B 6D 01 00 50 01 00 04 00 00 00 00"},
      {"select $", [](auto &p) { p.nItems = 1, p.dwSelect = '$', p.wSelectValue = 0x0102; },
       "1B 6D 01 00 50 02 00 04 01 01 01 02"},
      {"select %", [](auto &p) { p.nItems = 1, p.dwSelect = '%'; }, "1B 6D 01 00 50 02 00 04 02 01 00 00"},
      {"select &", [](auto &p) { p.nItems = 1, p.dwSelect = '&'; }, "1B 6D 01 00 50 02 00 04 00 01 00 00"},
      {"7022 on, 7025 off", [](auto &p) { p.nItems = 2, p.by7022 = 1, p.by7025 = 2; },
       "1B 6D 02 00 4D 01 00 04 01 00 00 00 4D 04 00 04 02 00 00 00"},
      {"7022 off, 7025 on", [](auto &p) { p.nItems = 2, p.by7022 = 2, p.by7025 = 1; },
       "1B 6D 02 00 4D 01 00 04 00 00 00 00 4D 04 00 04 02 01 00 00"},
      {"peak blocks", [](auto &p) { p.nItems = 1, p.byBlockItem = 2, p.wBlocks = 1, p.pBlockValues = blocks; },
       "1B 6D 01 00 44 02 00 1C 00 01 00 00 00 01 00 00 00 02 00 00 00 03 01 02 03 04 00 00 00 05 00 00 00 06 00 00"},
      {"block kind 1, no blocks", [](auto &p) { p.nItems = 1, p.byBlockItem = 1; }, "1B 6D 01 00 44 01 00 04 00 00 00 00"},
      {"block kind 3 is no item", [](auto &p) { p.nItems = 0, p.byBlockItem = 3; }, "1B 6D 00 00"},
      {"every item in order",
       [](auto &p) {
         // The count of items expected below, written as 11 00. An item added to this row needs a
         // new count and its bytes at the right place in the expected text.
         p.nItems = 17;
         // Set in the order of emission, which is not the order of the field names: 7025 and 7026
         // come before 7023 and 7024.
         p.bZeroItem = 1, p.by7022 = 1, p.by7025 = 1, p.by7026 = 1, p.by7023 = 1, p.by7024 = 1;
         p.dwSelect = '#';
         p.bLevelItem = 1, p.dwLevel = 5;
         p.bRawItem = 1;
         // Twenty bytes, A0 to B3, matching the payload length 0x14.
         for (int i = 0; i < 20; ++i) p.RawData[i] = static_cast<BYTE>(0xA0 + i);
         // With no blocks pBlockValues may stay null, and the payload is just the count and two
         // zero bytes.
         p.byBlockItem = 1, p.wBlocks = 0;
         // Three bytes, padded with a zero to a payload of four.
         p.bTripleItem = 1, p.byTriple0 = 7, p.byTriple1 = 8, p.byTriple2 = 9;
         // With '+' the byte 0x33 is written into the command; with '*', tested further down,
         // byQuery receives a byte instead.
         p.dwQuery = '+', p.byQuery = 0x33;
         // Carries the clock, so its twelve digits match only while SetUp's pin is in place.
         p.bStampItem = 1;
         p.bPairItem = 1, p.byPair0 = 0x11, p.byPair1 = 0x22;
         p.bPlainItem = 1;
         // Written low byte first as 04 03, unlike wSelectValue, whose 0x0102 appears as 01 02.
         p.bWordItem = 1, p.wWord = 0x0304;
         // Written high byte first: 0x7201 opens the last item as 72 01.
         p.wTrailer = 0x7201;
       },
       "1B 6D 11 00 5A 01 00 08 00 00 00 00 00 00 00 00 4D 01 00 04 01 00 00 00 4D 04 00 04 02 01 00 00 "
       "4D 05 00 04 03 00 00 00 4D 02 00 02 00 00 4D 03 00 04 01 03 00 00 50 03 00 00 "
       "54 01 00 04 05 00 00 00 52 01 00 14 A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0 B1 B2 B3 "
       "44 01 00 04 00 00 00 00 58 01 00 04 07 08 09 00 74 01 00 04 33 00 00 00 "
       "43 01 00 0C 32 30 32 36 31 32 31 38 31 31 30 35 51 01 00 04 11 22 00 00 57 01 00 00 "
       "52 02 00 04 04 03 00 00 72 01 00 00"},
  };
  for (const Row &row : rows) {
    // A zeroed record selects no items, so each row sets just the fields it needs.
    SETTING_PARAMS p{};
    row.fill(p);
    Result r = run(h(), [&](auto h, auto c, auto d, auto l) { return DifmGetEsc_m(h, c, d, l, &p); });
    ASSERT_EQ(r.ok, 1u) << row.name;
    EXPECT_EQ(show(r.bytes), show(hex(row.expected))) << row.name;
    // The estimate is exact for these: one byte less reports it and fails.
    Result tight = run(h(), [&](auto h, auto c, auto d, auto l) { return DifmGetEsc_m(h, c, d, l, &p); },
                       static_cast<DWORD>(r.bytes.size() - 1));
    EXPECT_EQ(tight.ok, 0u) << row.name;
    // On failure the length holds the estimate, which for these rows equals the size of the
    // command written above.
    EXPECT_EQ(tight.length, r.bytes.size()) << row.name;
  }
}

// Positions 64 and 65 add 8 bytes each to the estimate and emit nothing.
TEST_F(EscBuilders, MultiItemEstimateCountsPositions64And65) {
  SETTING_PARAMS p{};
  // The count is emitted as given, as 03 00, although a single item follows.
  p.nItems = 3;
  p.bPlainItem = 1;
  // The estimate becomes 4 for the head, 4 for the plain item and 8 for each of the two positions:
  // 24.
  p.byEstimate64 = p.byEstimate65 = 2;
  Result small = run(h(), [&](auto h, auto c, auto d, auto l) { return DifmGetEsc_m(h, c, d, l, &p); }, 23);
  EXPECT_EQ(small.ok, 0u);
  EXPECT_EQ(small.length, 24u);
  // The call needs room for the estimate of 24, yet writes only 8 bytes and reports that smaller
  // length on success.
  Result fits = run(h(), [&](auto h, auto c, auto d, auto l) { return DifmGetEsc_m(h, c, d, l, &p); }, 24);
  ASSERT_EQ(fits.ok, 1u);
  EXPECT_EQ(show(fits.bytes), show(hex("1B 6D 03 00 57 01 00 00")));
}

// The '*' query reads back the byte that follows its template in the buffer.
TEST_F(EscBuilders, MultiItemQueryReadsFollowingByte) {
  SETTING_PARAMS p{};
  p.nItems = 1;
  p.dwQuery = '*';
  // The command fills bytes 0..7, so byte 8 still holds the fill value 0x5A, and that is what the
  // builder reads back into byQuery.
  Result r = run(h(), [&](auto h, auto c, auto d, auto l) { return DifmGetEsc_m(h, c, d, l, &p); }, 64, 0x5A);
  ASSERT_EQ(r.ok, 1u);
  EXPECT_EQ(show(r.bytes), show(hex("1B 6D 01 00 74 02 00 00")));
  EXPECT_EQ(p.byQuery, 0x5A);
  // When the command ends at the capacity there is no byte to read.
  p.byQuery = 0x01;
  // Byte 8 is outside a capacity of 8. It does exist in run()'s buffer and holds 0x5A, so a read
  // past the capacity would be noticed.
  Result edge = run(h(), [&](auto h, auto c, auto d, auto l) { return DifmGetEsc_m(h, c, d, l, &p); }, 8, 0x5A);
  ASSERT_EQ(edge.ok, 1u);
  // The value set before the call must survive.
  EXPECT_EQ(p.byQuery, 0x01);
}

TEST_F(EscBuilders, MultiItemRefusesUnsafeBlocks) {
  SETTING_PARAMS p{};
  p.nItems = 1;
  p.byBlockItem = 2;
  p.wBlocks = 4; // values missing
  // run() offers 4096 bytes by default, so it is the null pBlockValues and not a lack of room that
  // has to fail the call.
  EXPECT_EQ(run(h(), [&](auto h, auto c, auto d, auto l) { return DifmGetEsc_m(h, c, d, l, &p); }).ok, 0u);
  EXPECT_EQ(run(h(), [&](auto h, auto c, auto d, auto l) { return DifmGetEsc_m(h, c, d, l, nullptr); }).ok, 0u);
}

// Without a pinned clock the stamp is the local time, as digits.
TEST(EscStamp, LocalClockDigits) {
  // This test is outside the fixture, so no SetUp touches the variable; one inherited from the
  // environment would otherwise fix the stamp.
  unsetenv("QR770_FIXED_CLOCK");
  auto device = generated_device();
  ASSERT_TRUE(device);
  BYTE buf[64];
  DWORD len = 0;
  ASSERT_EQ(DifmGetEsc_z(device.get(), sizeof buf, buf, &len, 3), 1u);
  // Four head bytes, two of op, twelve of stamp and ten zeros.
  ASSERT_EQ(len, 28u);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Local time, not UTC: around the turn of a year the two can differ in the digits compared here.
  localtime_r(&now, &local);
  char year[16];
  // The remainder keeps the text at four digits, the width of the year in the stamp.
  std::snprintf(year, sizeof year, "%04d", (local.tm_year + 1900) % 10000);
  // The stamp starts at byte 6, after the head and the op. The year alone is compared by value,
  // because the minute may change between the call and the clock reading above.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf + 6), 4), year);
  // Bytes 6..17 are the twelve stamp digits; the zeros that pad the command start at 18.
  for (int i = 6; i < 18; ++i) EXPECT_TRUE(buf[i] >= '0' && buf[i] <= '9') << i;
}

} // namespace
