// Engine services used directly, without a device context: raster
// operations of EngBitBlt on 32-bit and 1-bit bitmaps, bottom-up bitmaps,
// stretching, palettes and colour translation, zeroed memory.
#include "gdi_fixture.h"

#include "win/ddi.h"

#include <cstring>

namespace {

// Ties an engine bitmap and its surface pointer to a scope, so a failed ASSERT still deletes the
// surface. When creation fails, so is null and the destructor does nothing, so tests check so
// before touching pixels.
struct Bitmap {
  HBITMAP h = nullptr;
  SURFOBJ *so = nullptr;
  Bitmap(LONG w, LONG hgt, ULONG format, FLONG fl = BMF_TOPDOWN) {
    h = EngCreateBitmap(SIZEL{w, hgt}, 0, format, fl, nullptr);
    so = h ? EngLockSurface(reinterpret_cast<HSURF>(h)) : nullptr;
  }
  ~Bitmap() {
    if (h) EngDeleteSurface(reinterpret_cast<HSURF>(h));
  }
  // Steps from pvScan0, the top row, by the signed lDelta, so the same sum holds for bottom-up
  // bitmaps, where lDelta is negative. Valid only for 32-bit formats and for coordinates inside
  // the bitmap.
  uint32_t &px(LONG x, LONG y) {
    return reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(so->pvScan0) + ptrdiff_t(y) * so->lDelta)[x];
  }
};

// Each ternary operation on one pixel: pattern green, source red, destination grey.
TEST(EngBitBlt, RasterOperationsOnPixels) {
  // P and S share no bits, so P & S is 0, while D has one bit in each channel. That keeps the
  // results apart: S ^ D is 0x80807F and P ^ D is 0x807F80.
  const uint32_t P = 0x00FF00, S = 0x0000FF, D = 0x808080;
  struct Case {
    const char *name;
    // Two ternary codes, one per byte, for mask set and mask clear; they are equal here because no
    // mask is passed. Bit (P<<2 | S<<1 | D) of a code is the result, so 0x88, with bits 3 and 7
    // set, yields 1 just where S and D are both 1.
    ROP4 rop4;
    uint32_t expected;
  } cases[] = {
      {"BLACKNESS", 0x0000, 0x000000},      {"WHITENESS", 0xFFFF, 0xFFFFFF},
      {"PATCOPY", 0xF0F0, P},               {"SRCCOPY", 0xCCCC, S},
      {"SRCAND", 0x8888, S & D},            {"SRCPAINT", 0xEEEE, S | D},
      {"SRCINVERT", 0x6666, (S ^ D)},       {"DSTINVERT", 0x5555, ~D & 0xFFFFFF},
      {"NOTSRCCOPY", 0x3333, ~S & 0xFFFFFF}, {"PATINVERT", 0x5A5A, P ^ D},
      {"MERGECOPY", 0xC0C0, P & S},         {"NOP", 0xAAAA, D},
  };
  for (const Case &c : cases) {
    // New bitmaps for each case, since the previous operation has changed the destination.
    Bitmap dst(3, 2, BMF_32BPP), src(3, 2, BMF_32BPP);
    ASSERT_NE(dst.so, nullptr);
    for (LONG y = 0; y < 2; ++y)
      for (LONG x = 0; x < 3; ++x) {
        dst.px(x, y) = D;
        src.px(x, y) = S;
      }
    BRUSHOBJ bo{P, nullptr, 0};
    // Right and bottom are exclusive, so this covers the single pixel (1, 0), and its neighbours
    // can show any spill.
    RECTL r{1, 0, 2, 1};
    POINTL at{1, 0};
    ASSERT_TRUE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &r, &at, nullptr, &bo, nullptr, c.rop4)) << c.name;
    // The top byte is no part of the colour and operations such as WHITENESS or DSTINVERT may set
    // it, so it is masked off.
    EXPECT_EQ(dst.px(1, 0) & 0xFFFFFF, c.expected) << c.name << ": got " << gditest::hex(dst.px(1, 0));
    EXPECT_EQ(dst.px(0, 0) & 0xFFFFFF, D) << c.name << ": pixel left of the rectangle changed";
    EXPECT_EQ(dst.px(1, 1) & 0xFFFFFF, D) << c.name << ": pixel below the rectangle changed";
  }
}

// 1-bit bitmaps: leftmost pixel in the high bit; colours fall to black or
// white at half luminance.
TEST(EngBitBlt, MonochromeFillsSetTheRightBits) {
  struct Case {
    ULONG solid; // device index: 0 black, 1 white
    RECTL rect;
    // Expected bytes after the fill, starting from all ones. Pixels 6 to 9 in black clear the two
    // low bits of the first byte (0xFC) and the two high bits of the second (0x3F); pixels 0 to 2
    // leave 0x1F.
    uint8_t row0[2];
  } cases[] = {
      {0, {0, 0, 3, 1}, {0x1F, 0xFF}},
      {0, {6, 0, 10, 1}, {0xFC, 0x3F}},
      {1, {0, 0, 16, 1}, {0xFF, 0xFF}},
  };
  for (const Case &c : cases) {
    Bitmap bm(16, 2, BMF_1BPP);
    ASSERT_NE(bm.so, nullptr);
    std::memset(bm.so->pvBits, 0xFF, bm.so->cjBits);
    BRUSHOBJ bo{c.solid, nullptr, 0};
    RECTL r = c.rect;
    ASSERT_TRUE(EngBitBlt(bm.so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, &bo, nullptr, ROP4_PATCOPY));
    auto *bits = static_cast<uint8_t *>(bm.so->pvScan0);
    EXPECT_EQ(bits[0], c.row0[0]) << "rect " << r.left << ".." << r.right;
    EXPECT_EQ(bits[1], c.row0[1]) << "rect " << r.left << ".." << r.right;
    // lDelta is positive for the default top-down layout, so this indexes the first byte of the
    // second row.
    EXPECT_EQ(bits[bm.so->lDelta], 0xFF) << "second row touched";
  }
}

// A stride of 0 lets the engine choose one rounded up to four bytes: 10 pixels at 24 bits take 30
// bytes and give 32, at 1 bit they take 2 and give 4. Without BMF_TOPDOWN the delta is negative.
TEST(EngCreateBitmap, LayoutAndBottomUpRows) {
  struct Case {
    LONG w, h, stride;
    ULONG format;
    FLONG fl;
    bool ok;
    LONG delta;
  } cases[] = {
      {10, 4, 0, BMF_32BPP, BMF_TOPDOWN, true, 40},
      {10, 4, 0, BMF_1BPP, BMF_TOPDOWN, true, 4},
      {10, 4, 0, BMF_24BPP, 0, true, -32},
      {10, 4, 39, BMF_32BPP, BMF_TOPDOWN, false, 0}, // row too short
      {0, 4, 0, BMF_32BPP, BMF_TOPDOWN, false, 0},
      {10, 4, 0, 99, BMF_TOPDOWN, false, 0},
  };
  for (const Case &c : cases) {
    HBITMAP h = EngCreateBitmap(SIZEL{c.w, c.h}, c.stride, c.format, c.fl, nullptr);
    EXPECT_EQ(h != nullptr, c.ok) << c.w << "x" << c.h << " stride " << c.stride;
    if (!h) continue;
    SURFOBJ *so = EngLockSurface(reinterpret_cast<HSURF>(h));
    EXPECT_EQ(so->lDelta, c.delta);
    if (c.delta < 0) {
      // The top row lies last in memory: with a delta of -32 and 4 rows, pvScan0 is 96 bytes past
      // pvBits.
      EXPECT_EQ(so->pvScan0, static_cast<uint8_t *>(so->pvBits) + size_t(-c.delta) * size_t(c.h - 1));
    }
    for (size_t i = 0; i < so->cjBits; ++i) ASSERT_EQ(static_cast<uint8_t *>(so->pvBits)[i], 0) << "not zero-filled";
    EngDeleteSurface(reinterpret_cast<HSURF>(h));
  }
  // Drawing into a bottom-up bitmap: row 0 is the last one in memory.
  Bitmap bm(4, 3, BMF_32BPP, 0);
  BRUSHOBJ bo{0x123456, nullptr, 0};
  RECTL r{0, 0, 4, 1};
  ASSERT_TRUE(EngBitBlt(bm.so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, &bo, nullptr, ROP4_PATCOPY));
  // Each row is 4 pixels of 4 bytes, 16 in all, so the third row in memory starts at byte 32.
  auto *last_row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(bm.so->pvBits) + 2 * 16);
  EXPECT_EQ(last_row[0] & 0xFFFFFF, 0x123456u);
}

TEST(EngStretchBlt, ScalesAndMirrors) {
  // 2x1 source (left red, right blue) onto 8 pixels, straight and mirrored.
  struct Case {
    // A left edge greater than the right one asks for a mirrored copy.
    RECTL dest;
    uint32_t left, right;
  } cases[] = {{{0, 0, 8, 1}, 0x0000FF, 0xFF0000}, {{8, 0, 0, 1}, 0xFF0000, 0x0000FF}};
  for (const Case &c : cases) {
    Bitmap src(2, 1, BMF_32BPP), dst(8, 1, BMF_32BPP);
    src.px(0, 0) = 0x0000FF;
    src.px(1, 0) = 0xFF0000;
    RECTL d = c.dest, s{0, 0, 2, 1};
    // COLORONCOLOR takes source pixels unblended, so each one fills exactly four destination
    // pixels and the colours can be compared exactly.
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
    for (LONG x = 0; x < 8; ++x)
      EXPECT_EQ(dst.px(x, 0) & 0xFFFFFF, x < 4 ? c.left : c.right) << "x " << x << " dest " << d.left << ".." << d.right;
  }
}

TEST(Palettes, TranslateBetweenIndexedAndRgb) {
  ULONG bw[2] = {0x000000, 0xFFFFFF};
  HPALETTE mono = EngCreatePalette(PAL_INDEXED, 2, bw, 0, 0, 0);
  HPALETTE bits = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
  ASSERT_NE(mono, nullptr);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, nullptr, 0, 0, 0), nullptr);
  EXPECT_TRUE(EngDeletePalette(mono));
  // The first delete invalidates the handle, so a second one has to report failure.
  EXPECT_FALSE(EngDeletePalette(mono)) << "deleted twice";
  EXPECT_TRUE(EngDeletePalette(bits));
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 0x123456), 0x123456u) << "no translation is the identity";
  ULONG table[3] = {7, 8, 9};
  XLATEOBJ xo{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 3, table};
  EXPECT_EQ(XLATEOBJ_iXlate(&xo, 2), 9u);
  // The table has three entries, so index 2 gives 9 and index 3 has to give the error value rather
  // than read beyond it.
  EXPECT_EQ(XLATEOBJ_iXlate(&xo, 3), 0xFFFFFFFFu) << "index past the table";
}

TEST(EngAllocMem, ZeroFilled) {
  // The flags don't ask for zeroed memory, yet the block is expected to be zero.
  auto *p = static_cast<uint8_t *>(EngAllocMem(0, 4096, 0));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0);
  EngFreeMem(p);
}

} // namespace

namespace {

// Grey onto one bit a pixel: HALFTONE dithers, the other modes cut at the
// middle.
TEST(EngStretchBlt, HalftoneDithersOntoOneBit) {
  struct Case {
    ULONG mode;
    uint32_t grey;
    // Grey 0x80 is about half of full white, so some 128 of 256 pixels should be white, and 0x40
    // about 64; the ranges leave room for the dither pattern. Without dithering, 0x80 turns wholly
    // white and 0x7F wholly black.
    int min_white, max_white; // of 256 pixels
  } cases[] = {{HALFTONE, 0x808080, 110, 146}, {HALFTONE, 0x404040, 50, 78},
               {COLORONCOLOR, 0x808080, 256, 256}, {COLORONCOLOR, 0x7F7F7F, 0, 0}};
  for (const Case &c : cases) {
    Bitmap src(4, 4, BMF_32BPP), dst(16, 16, BMF_1BPP);
    for (LONG y = 0; y < 4; ++y)
      for (LONG x = 0; x < 4; ++x) src.px(x, y) = c.grey;
    RECTL d{0, 0, 16, 16}, s{0, 0, 4, 4};
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, c.mode));
    int white = 0;
    for (LONG y = 0; y < 16; ++y) {
      const auto *row = static_cast<const uint8_t *>(dst.so->pvScan0) + y * dst.so->lDelta;
      // The leftmost pixel is the high bit: x = 10 reads byte 1 shifted right by 5.
      for (LONG x = 0; x < 16; ++x) white += (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    EXPECT_GE(white, c.min_white) << "mode " << c.mode << " grey " << gditest::hex(c.grey);
    EXPECT_LE(white, c.max_white) << "mode " << c.mode << " grey " << gditest::hex(c.grey);
  }
}

} // namespace
