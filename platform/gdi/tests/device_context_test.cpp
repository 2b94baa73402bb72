// Printer device contexts on the fake graphics driver: where recorded calls
// land in the bands, band order, the call sequence of a document, device
// capabilities, and that memory follows the band, not the page.
#include "gdi_fixture.h"

#include "win/driver.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/resource.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

using gditest::GdiTest;
using gditest::hex;
using gditest::luminance;
using gditest::Page;

namespace {

// cairo and fontconfig keep font caches for the life of the process; they
// are released at the end so a leak check sees only the engine's own.
class ReleaseFontCaches : public ::testing::Environment {
public:
  // Runs once, after the last test. cairo's cached fonts hold fontconfig objects, so cairo has to
  // let go of them before FcFini tears fontconfig down.
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};
// Initialising this constant registers the environment before main starts the tests. googletest
// owns the object and deletes it, so nothing here may.
const auto *const kReleaseFontCaches = ::testing::AddGlobalTestEnvironment(new ReleaseFontCaches);

FakeConfig Portrait(LONG w, LONG h, LONG band) {
  FakeConfig c;
  c.page_width = w;
  c.page_height = h;
  c.band_lines = band;
  return c;
}

// Width and height still describe the page as seen. The flag makes the bands vertical strips, so
// band counts columns here rather than rows.
FakeConfig Landscape(LONG w, LONG h, LONG band) {
  FakeConfig c = Portrait(w, h, band);
  c.landscape = true;
  return c;
}

FakeConfig Monochrome(LONG w, LONG h, LONG band) {
  FakeConfig c = Portrait(w, h, band);
  c.monochrome = true;
  return c;
}

// One band a page, through DrvNextBand, or without banding through DrvSendPage.
FakeConfig OneBand(LONG w, LONG h, bool banding) {
  // The band is as high as the page, so a single one covers it.
  FakeConfig c = Portrait(w, h, h);
  c.one_band = true;
  c.banding = banding;
  return c;
}

// Leaves the document-level calls of the log by dropping drawing calls: names containing Blt or
// Path, and a few exact names. A new kind of drawing call has to be added here, or the sequence
// tests will see it.
std::vector<std::string> PageCalls() {
  std::vector<std::string> out;
  for (const auto &c : FakeDriverLog()->calls)
    if (c.find("Blt") == std::string::npos && c.find("Path") == std::string::npos && c != "DrvTextOut" &&
        c != "DrvLineTo" && c != "DrvCopyBits" && c != "DrvRealizeBrush")
      out.push_back(c);
  return out;
}

// Joined text lets a failed comparison print both whole sequences, which shows at once where a
// call is extra or missing.
std::string Join(const std::vector<std::string> &v) {
  std::string s;
  for (const auto &x : v) s += x + " ";
  return s;
}

// Edges are half-open, so rectangles that merely touch do not intersect: with one ending at x = 10
// and the other starting there, 10 < 10 is false.
bool Intersects(const RECTL &a, const RECTL &b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Pixels that differ from what expect(x, y) says, with the first one named.
template <class F>
std::string Mismatches(const Page &page, F expect) {
  size_t bad = 0;
  std::string first;
  for (LONG y = 0; y < page.height; ++y)
    for (LONG x = 0; x < page.width; ++x) {
      uint32_t want = expect(x, y);
      if (page.at(x, y) != want) {
        // The post-increment counts every bad pixel but lets only the first one, while the count
        // is still 0, write the message.
        if (!bad++)
          first = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + hex(page.at(x, y)) + ", want " + hex(want);
      }
    }
  // Equal pages give an empty string, so callers compare with "" and a failure prints the count
  // and the first position by itself.
  return bad ? std::to_string(bad) + " pixels differ, first " + first : "";
}

// An empty page is enough here, since the bands are walked even when nothing was drawn.
TEST_F(GdiTest, BandOrderFollowsTheDriver) {
  struct Case {
    const char *name;
    FakeConfig config;
    std::vector<POINTL> origins;
    size_t next_band_calls;
    bool send_page;
  };
  // 300 rows in bands of 64 need 5 bands, and DrvNextBand is called once more than there are
  // bands. The landscape origins step down from 300 - 64 = 236 by 64; after 44 the next would be
  // -20, so the last is 0.
  Case cases[] = {
      {"portrait strips", Portrait(200, 300, 64), {{0, 0}, {0, 64}, {0, 128}, {0, 192}, {0, 256}}, 6, false},
      {"landscape from the right edge", Landscape(300, 200, 64), {{236, 0}, {172, 0}, {108, 0}, {44, 0}, {0, 0}}, 6,
       false},
      {"one band a page", OneBand(200, 300, true), {{0, 0}}, 2, false},
      {"no banding: DrvSendPage", OneBand(200, 300, false), {{0, 0}}, 0, true},
  };
  for (const Case &c : cases) {
    PrintPage(c.config, [](HDC) {});
    const FakeLog *log = FakeDriverLog();
    std::vector<std::string> calls = log->calls;
    // Has to be an ASSERT: the loop below indexes the logged bands by the expected count and would
    // run past the end if fewer came.
    ASSERT_EQ(log->bands.size(), c.origins.size()) << c.name;
    for (size_t i = 0; i < c.origins.size(); ++i) {
      EXPECT_EQ(log->bands[i].origin.x, c.origins[i].x) << c.name << " band " << i;
      EXPECT_EQ(log->bands[i].origin.y, c.origins[i].y) << c.name << " band " << i;
    }
    EXPECT_EQ(size_t(std::count(calls.begin(), calls.end(), "DrvNextBand")), c.next_band_calls) << c.name;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrvSendPage"), c.send_page ? 1 : 0) << c.name;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrvStartBanding"), c.send_page ? 0 : 1) << c.name;
  }
}

TEST_F(GdiTest, FilledRectangleLandsOnlyInItsPixelsAndBands) {
  struct Case {
    const char *name;
    FakeConfig config;
  };
  Case cases[] = {{"portrait", Portrait(200, 300, 64)},
                  {"landscape", Landscape(200, 160, 48)},
                  {"monochrome", Monochrome(200, 300, 64)},
                  {"unbanded", OneBand(200, 300, false)}};
  // Rows 70 to 149 cross the portrait band edge at 128, so the rectangle has to be split between
  // the bands at 64 and 128 and must stay out of the other three.
  const RECT r{30, 70, 90, 150};
  for (const Case &c : cases) {
    // A 1-bit page has no red: the solid brush comes out black there, so only the expected colour
    // differs between the cases.
    uint32_t colour = c.config.monochrome ? 0x000000 : 0x0000FF; // red: 0x00BBGGRR
    Page page = PrintPage(c.config, [&](HDC dc) {
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      EXPECT_EQ(FillRect(dc, &r, red), 1);
      DeleteObject(red);
    });
    EXPECT_EQ(Mismatches(page,
                         [&](LONG x, LONG y) {
                           return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? colour : 0xFFFFFFu;
                         }),
              "")
        << c.name;
    // Red sits in the lowest byte of the driver's 32-bit pixel.
    const FakeLog *log = FakeDriverLog();
    if (!c.config.monochrome) {
      for (const FakeBand &b : log->bands) {
        // The rectangle's top-left corner in band coordinates. In the portrait band at row 64 it
        // is x = 30, y = 6; bands that do not hold the corner are skipped.
        LONG x = r.left - b.origin.x, y = r.top - b.origin.y;
        if (x < 0 || y < 0 || x >= b.width || y >= b.height) continue;
        const uint8_t *p = b.bits.data() + size_t(y) * size_t(b.stride) + size_t(x) * 4;
        EXPECT_EQ(p[0], 0xFF) << c.name;
        EXPECT_EQ(p[1], 0x00) << c.name;
        EXPECT_EQ(p[2], 0x00) << c.name;
      }
    }
    // A blit in every sent band the rectangle touches, and none elsewhere
    // (the driver may ask for a band past the page end, which is not sent).
    RECTL rl{r.left, r.top, r.right, r.bottom};
    // The drawing log keeps origins without sizes, so the first band's size stands for all of them
    // in the last loop.
    const FakeBand &any = log->bands.front();
    for (const FakeBand &b : log->bands) {
      // Compared for equality below, so this catches both a touched band left undrawn and a blit
      // sent to a band the rectangle misses.
      bool touches = Intersects(rl, RECTL{b.origin.x, b.origin.y, b.origin.x + b.width, b.origin.y + b.height});
      bool drawn = std::any_of(log->drawing_origins.begin(), log->drawing_origins.end(),
                               [&](const POINTL &o) { return o.x == b.origin.x && o.y == b.origin.y; });
      EXPECT_EQ(drawn, touches) << c.name << ": band at " << b.origin.x << "," << b.origin.y;
    }
    // Goes from the drawings back to the rectangle, which also covers an origin that matches no
    // logged band and that the loop above therefore cannot see.
    for (const POINTL &o : log->drawing_origins)
      EXPECT_TRUE(Intersects(rl, RECTL{o.x, o.y, o.x + any.width, o.y + any.height}))
          << c.name << ": blit in a band at " << o.x << "," << o.y << " that the rectangle does not touch";
  }
}

TEST_F(GdiTest, TextRendersInsideItsBox) {
  struct Case {
    const char *name;
    FakeConfig config;
    bool hooked;
  };
  // The hook is added to the default ones, so DrvTextOut is the only difference from the first
  // case. Bands of 16 rows make the text, from row 100 down, cross the seams at 112 and 128.
  FakeConfig hooked = Portrait(400, 200, 16);
  hooked.hooks |= HOOK_TEXTOUT;
  Case cases[] = {{"engine text", Portrait(400, 200, 16), false}, {"monochrome", Monochrome(400, 200, 16), false},
                  {"driver hooks text", hooked, true}};
  for (const Case &c : cases) {
    SIZE extent{};
    Page page = PrintPage(c.config, [&](HDC dc) {
      HFONT font = CreateFontW(-40, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
      ASSERT_NE(font, nullptr);
      SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(0, 0, 0));
      // Measured inside the drawing callback because it needs the DC with the font selected; the
      // checks after printing use the result. A failed ASSERT leaves only this lambda, not the
      // test.
      ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Label 42", 8, &extent));
      ASSERT_TRUE(TextOutW(dc, 20, 100, u"Label 42", 8));
      DeleteObject(font);
    });
    EXPECT_GT(extent.cx, 100) << c.name;
    EXPECT_GT(extent.cy, 40) << c.name;
    size_t inside = 0, outside = 0;
    for (LONG y = 0; y < page.height; ++y)
      for (LONG x = 0; x < page.width; ++x) {
        if (luminance(page.at(x, y)) >= 128) continue;
        // Two pixels of slack on each side allow glyphs to overhang their advance width. There is
        // none above or below, so a vertical shift of the text out of its box is noticed.
        bool in = x >= 20 - 2 && x < 20 + extent.cx + 2 && y >= 100 && y < 100 + extent.cy;
        (in ? inside : outside)++;
      }
    // The bound grows with the measured width: an extent of 160 asks for more than 640 dark
    // pixels, an average of over 4 a column, so a few stray marks do not pass as text.
    EXPECT_GT(inside, size_t(extent.cx) * 4) << c.name << ": too few text pixels";
    EXPECT_EQ(outside, 0u) << c.name << ": text pixels outside its box";
    const auto &calls = FakeDriverLog()->calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrvTextOut") > 0, c.hooked) << c.name;
  }
}

TEST_F(GdiTest, StretchedBitmapLandsScaled) {
  // A 2x2 picture: top row red, green; bottom row blue, black.
  const uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0;
  struct Case {
    const char *name;
    WORD bpp;
    bool top_down;
    bool mirrored;
  } cases[] = {{"24-bit bottom-up", 24, false, false},
               {"32-bit top-down", 32, true, false},
               {"8-bit indexed", 8, false, false},
               {"mirrored left to right", 24, false, true}};
  for (const Case &c : cases) {
    // BITMAPINFO declares a single palette entry. This layout puts four straight after the header,
    // where the indexed case expects them, and is cast when passed on.
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD colours[4];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = 2;
    // In a DIB a negative height means the first row in memory is the top one.
    info.h.biHeight = c.top_down ? -2 : 2;
    info.h.biPlanes = 1;
    info.h.biBitCount = c.bpp;
    info.h.biClrUsed = c.bpp == 8 ? 4 : 0;
    // RGBQUAD stores blue first, so {0, 0, 255, 0} is red. The four entries follow the picture's
    // order, which makes index 0 to 3 give the same image as the direct colours.
    info.colours[0] = RGBQUAD{0, 0, 255, 0};
    info.colours[1] = RGBQUAD{0, 255, 0, 0};
    info.colours[2] = RGBQUAD{255, 0, 0, 0};
    info.colours[3] = RGBQUAD{0, 0, 0, 0};
    // Rows as displayed, then put in memory order.
    uint8_t bgr[2][2][3] = {{{0, 0, 255}, {0, 255, 0}}, {{255, 0, 0}, {0, 0, 0}}};
    uint8_t index[2][2] = {{0, 1}, {2, 3}};
    // Two rows of 8 bytes, the widest stride of the cases. The zero fill also clears the row
    // padding and the fourth byte of 32-bit pixels, which the copy leaves alone.
    std::vector<uint8_t> bits(8 * 2, 0);
    LONG stride = c.bpp == 32 ? 8 : 8; // 2x4, 2x3 padded to 8, 2x1 padded to 4
    if (c.bpp == 8) stride = 4;
    for (int row = 0; row < 2; ++row) {
      // Bottom-up bitmaps store displayed row 0 last, at memory row 1.
      int mem = c.top_down ? row : 1 - row;
      for (int x = 0; x < 2; ++x) {
        uint8_t *p = bits.data() + mem * stride;
        if (c.bpp == 8) p[x] = index[row][x];
        else std::memcpy(p + x * (c.bpp / 8), bgr[row][x], 3);
      }
    }
    Page page = PrintPage(Portrait(200, 200, 30), [&](HDC dc) {
      // A negative width runs leftwards from x: 140 with -100 covers columns 40 to 139, the same
      // as 40 with 100. Only the picture flips, so the expected area is shared.
      int w = c.mirrored ? -100 : 100, x = c.mirrored ? 140 : 40;
      EXPECT_EQ(StretchDIBits(dc, x, 50, w, 80, 0, 0, 2, 2, bits.data(), reinterpret_cast<BITMAPINFO *>(&info),
                              DIB_RGB_COLORS, SRCCOPY),
                2)
          << c.name;
    });
    uint32_t tl = c.mirrored ? kGreen : kRed, tr = c.mirrored ? kRed : kGreen;
    uint32_t bl = c.mirrored ? kBlack : kBlue, br = c.mirrored ? kBlue : kBlack;
    EXPECT_EQ(Mismatches(page,
                         [&](LONG x, LONG y) -> uint32_t {
                           if (x < 40 || x >= 140 || y < 50 || y >= 130) return 0xFFFFFF;
                           // Each source pixel becomes a block of 50 by 40, so both the vertical
                           // and the horizontal split lie at 90. The match is exact, so blended
                           // pixels along the splits would fail.
                           bool left = x < 90, top = y < 90;
                           return top ? (left ? tl : tr) : (left ? bl : br);
                         }),
              "")
        << c.name;
  }
}

TEST_F(GdiTest, StretchDibitsRefusesBadBitmaps) {
  uint8_t bits[64] = {};
  // The expected value is the number of lines returned, 0 for a refusal. Offsets are checked
  // together with sizes: source x 1 plus width 4 reaches 5 in a bitmap 4 wide. Starting at 4 with
  // width -4 covers 0 to 3, so the mirrored source is accepted.
  struct Case {
    const char *name;
    BITMAPINFOHEADER h;
    int src_x, src_y, src_w, src_h;
    int lines;
  } cases[] = {
      {"good", {40, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, 0, 0, 4, 4, 4},
      {"compressed", {40, 4, 4, 1, 24, 1, 0, 0, 0, 0, 0}, 0, 0, 4, 4, 0},
      {"16 bits a pixel", {40, 4, 4, 1, 16, BI_RGB, 0, 0, 0, 0, 0}, 0, 0, 4, 4, 0},
      {"two planes", {40, 4, 4, 2, 24, BI_RGB, 0, 0, 0, 0, 0}, 0, 0, 4, 4, 0},
      {"short header", {12, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, 0, 0, 4, 4, 0},
      {"zero width", {40, 0, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, 0, 0, 4, 4, 0},
      {"source past the right edge", {40, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, 1, 0, 4, 4, 0},
      {"source above the top", {40, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, 0, 2, 4, 3, 0},
      {"negative source origin", {40, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, -1, 0, 2, 2, 0},
      {"mirrored source", {40, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, 4, 0, -4, 4, 4},
  };
  // All cases share one open page, so the accepted last case and the EndPage after it also show
  // that a refusal does not spoil the page.
  HDC dc = Open(Portrait(50, 50, 50));
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"bitmaps", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  for (const Case &c : cases) {
    BITMAPINFO bi{};
    bi.bmiHeader = c.h;
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 10, 10, c.src_x, c.src_y, c.src_w, c.src_h, bits, &bi, DIB_RGB_COLORS, SRCCOPY),
              c.lines)
        << c.name;
  }
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
}

// A two-page PDF made with cairo: page 0 black on its left half, page 1 red
// on its right half.
std::string MakePdf(const std::string &dir) {
  std::string path = dir + "/halves.pdf";
  cairo_surface_t *s = cairo_pdf_surface_create(path.c_str(), 100, 50);
  cairo_t *cr = cairo_create(s);
  for (int page = 0; page < 2; ++page) {
    // The page number doubles as the red component: 0 gives black, 1 gives full red.
    cairo_set_source_rgb(cr, page, 0, 0);
    cairo_rectangle(cr, page == 0 ? 0 : 50, 0, 50, 50);
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Destroying the last reference finishes the PDF and writes it out, so the path is ready for a
  // reader only after this.
  cairo_surface_destroy(s);
  return path;
}

TEST_F(GdiTest, PdfPageDrawsIntoTheBands) {
  std::u16string pdf = win::widen(MakePdf(root));
  ASSERT_EQ(QrGetPdfPageCount(pdf.c_str()), 2);
  double w = 0, h = 0;
  // Page indexes start at 0, so 1 is the second page and 2 is already past the end. Sizes are in
  // points.
  ASSERT_TRUE(QrGetPdfPageSize(pdf.c_str(), 1, &w, &h));
  EXPECT_DOUBLE_EQ(w, 100);
  EXPECT_DOUBLE_EQ(h, 50);
  EXPECT_EQ(QrGetPdfPageCount(u"/nonexistent.pdf"), -1);
  Page page = PrintPage(Portrait(240, 120, 16), [&](HDC dc) {
    RECT dest{20, 30, 220, 130}; // 2 pixels a point; the bottom 10 rows fall off the page
    EXPECT_TRUE(QrDrawPdfPage(dc, pdf.c_str(), 1, &dest));
    EXPECT_FALSE(QrDrawPdfPage(dc, pdf.c_str(), 2, &dest)) << "page past the end";
  });
  // The right half of the page (x 120..220) is red (red in the lowest byte),
  // the rest white; one pixel at each edge may be partly covered.
  size_t bad = 0;
  std::string first;
  for (LONG y = 0; y < page.height; ++y)
    for (LONG x = 0; x < page.width; ++x) {
      // The red area is bounded by x = 120, x = 220 and y = 30, so the pixels on either side of
      // those lines are left out, as they may be blended.
      bool edge = x == 119 || x == 120 || x == 219 || x == 220 || y == 29 || y == 30;
      if (edge) continue;
      bool red = x >= 120 && x < 220 && y >= 30;
      uint32_t p = page.at(x, y);
      // Up to about 20 steps per channel are allowed, as the PDF renderer need not produce pure
      // colours.
      bool ok = red ? (p & 0xFF) > 235 && ((p >> 8) & 0xFF) < 20 && ((p >> 16) & 0xFF) < 20 : luminance(p) >= 235;
      if (!ok && !bad++) first = std::to_string(x) + "," + std::to_string(y) + " = " + hex(p);
    }
  EXPECT_EQ(bad, 0u) << "first at " << first;
  // The drawing spans rows 30 to 119, which bands of 16 rows split over seven bands, so more than
  // four drawings are expected.
  EXPECT_GT(FakeDriverLog()->drawing_origins.size(), 4u) << "the page should reach several bands";
}

TEST_F(GdiTest, TwoPageDocumentCallSequenceAndJobBytes) {
  FakeConfig c = Portrait(100, 100, 50);
  HDC dc = Open(c);
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"two pages", nullptr, nullptr, 0};
  int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  // The refusal must not disturb the open document: the pages below still print, and the call list
  // holds a single DrvStartDoc.
  EXPECT_EQ(StartDocW(dc, &doc), SP_ERROR) << "a second document while one is open";
  for (int i = 0; i < 2; ++i) {
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  ASSERT_TRUE(DeleteDC(dc));
  // Two bands of 50 rows make up the page, and the third DrvNextBand is the extra call that ends
  // it.
  const std::vector<std::string> page = {"DrvStartPage", "DrvStartBanding", "DrvNextBand", "DrvNextBand", "DrvNextBand"};
  std::vector<std::string> want = {"DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvStartDoc"};
  for (int i = 0; i < 2; ++i) want.insert(want.end(), page.begin(), page.end());
  // Teardown mirrors the set-up: the document ends, then the surface, the PDEV and finally the
  // driver go. The last three come from DeleteDC, so the log is read after it.
  want.insert(want.end(), {"DrvEndDoc", "DrvDisableSurface", "DrvDisablePDEV", "DrvDisableDriver"});
  EXPECT_EQ(Join(PageCalls()), Join(want));
  EXPECT_EQ(FakeDriverLog()->job_id, DWORD(job));
  EXPECT_NE(FakeDriverLog()->printer, nullptr) << "the driver needs the printer handle";
  std::string expected_bytes = "DOC " + std::to_string(job) + "\n";
  // The port sees two bands a page, at rows 0 and 50, although DrvNextBand was called three times:
  // the last call writes nothing.
  for (int i = 0; i < 2; ++i) expected_bytes += "BAND 0 0\nBAND 0 50\n";
  expected_bytes += "END\n";
  EXPECT_EQ(PortText(), expected_bytes) << "what the driver wrote reaches the port";
}

// The queue's drivers as the spooler names them: here both are the fake.
TEST_F(GdiTest, QueueDriversAndDocumentEvents) {
  // The queue finds its drivers by these file names under the test's root, and both links lead to
  // the fake library, so its single log records the calls made to either.
  for (const char *name : {"/QR770GI.so", "/QR770UI.so"})
    ASSERT_EQ(symlink(FAKE_DRIVER_PATH, (root + name).c_str()), 0);
  struct Case {
    int answer;
    bool started;
  } cases[] = {{DOCUMENTEVENT_SUCCESS, true}, {DOCUMENTEVENT_FAILURE, false}};
  for (const Case &c : cases) {
    FakeConfig config = Portrait(100, 100, 100);
    config.document_event_result = c.answer;
    // The answer has to be set before the DC exists, as this test creates it directly instead of
    // through the fixture's Open.
    FakeDriverConfigure(&config);
    // With no driver name the graphics driver is looked up from the queue.
    HDC dc = CreateDCW(nullptr, queue.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << "the queue's graphics driver from the spooler";
    DOCINFOW doc{sizeof(DOCINFOW), u"events", nullptr, nullptr, 0};
    int job = StartDocW(dc, &doc);
    EXPECT_EQ(job > 0, c.started) << "answer " << c.answer;
    if (job > 0) {
      EXPECT_GT(EndDoc(dc), 0);
    }
    ASSERT_TRUE(DeleteDC(dc));
    std::vector<std::string> events;
    // rfind with position 0 is a prefix test, so it keeps events whatever arguments follow the
    // name, and matches both DrvEndDoc and DrvEndDoc(abort).
    for (const auto &call : FakeDriverLog()->calls)
      if (call.rfind("DrvDocumentEvent", 0) == 0 || call.rfind("DrvEndDoc", 0) == 0) events.push_back(call);
    // The job id comes from the driver's log because a refused StartDocW does not return one. The
    // driver has already been given the job by then, so a refusal has to end it with an abort
    // before the DC goes.
    std::string start = "DrvDocumentEvent 13 " + std::to_string(FakeDriverLog()->job_id);
    std::vector<std::string> want = c.started ? std::vector<std::string>{start, "DrvEndDoc", "DrvDocumentEvent 10"}
                                              : std::vector<std::string>{start, "DrvEndDoc(abort)", "DrvDocumentEvent 10"};
    EXPECT_EQ(Join(events), Join(want)) << "answer " << c.answer;
  }
}

TEST_F(GdiTest, ResetDcHandsTheDocumentToANewPdev) {
  HDC dc = Open(Portrait(100, 100, 50));
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"reset", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  // Refused between StartPage and EndPage; the page then ends normally, which shows the DC still
  // has its old PDEV.
  EXPECT_EQ(ResetDCW(dc, nullptr), nullptr) << "not inside a page";
  ASSERT_GT(EndPage(dc), 0);
  FakeConfig taller = Portrait(100, 200, 50);
  // Reconfiguring keeps the call log, so the list below runs on from the first DrvEnablePDEV.
  FakeDriverReconfigure(&taller);
  ASSERT_EQ(ResetDCW(dc, nullptr), dc);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 200) << "capabilities of the new PDEV";
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  // Two bytes, ESC and @. The length is passed explicitly, so the terminating zero is not sent.
  const char pass[] = "\x1b@";
  EXPECT_EQ(ExtEscape(dc, PASSTHROUGH, 2, pass, 0, nullptr), 1);
  ASSERT_GT(EndDoc(dc), 0);
  ASSERT_TRUE(DeleteDC(dc));
  // The new PDEV is fully enabled before DrvResetPDEV, and the old one is disabled only after it,
  // so both exist during the handover. DrvStartDoc does not come again. The first page takes 3
  // DrvNextBand calls for 2 bands, the taller one 5 for 4.
  std::vector<std::string> want = {"DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvStartDoc",
                                   "DrvStartPage", "DrvStartBanding", "DrvNextBand", "DrvNextBand", "DrvNextBand",
                                   "DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvResetPDEV",
                                   "DrvDisableSurface", "DrvDisablePDEV", "DrvStartPage", "DrvStartBanding",
                                   "DrvNextBand", "DrvNextBand", "DrvNextBand", "DrvNextBand", "DrvNextBand",
                                   "DrvEscape", "DrvEndDoc", "DrvDisableSurface", "DrvDisablePDEV", "DrvDisableDriver"};
  EXPECT_EQ(Join(PageCalls()), Join(want));
  ASSERT_EQ(FakeDriverLog()->escapes.size(), 1u);
  // The fake logs the escape number, 19 for PASSTHROUGH, then the bytes it was given.
  EXPECT_EQ(FakeDriverLog()->escapes[0], "19:\x1b@");
}

TEST_F(GdiTest, AbortDocAndBadCallsFail) {
  HDC dc = Open(Portrait(100, 100, 50));
  ASSERT_NE(dc, nullptr);
  RECT r{0, 0, 10, 10};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(FillRect(dc, &r, black), 0) << "drawing outside a page";
  EXPECT_EQ(StartPage(dc), SP_ERROR) << "a page outside a document";
  DOCINFOW doc{sizeof(DOCINFOW), u"aborted", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  // This succeeds although no band exists yet: drawing is recorded and played into the bands when
  // the page ends. The abort comes first, so DrvStartBanding must not appear in the log.
  EXPECT_EQ(FillRect(dc, &r, black), 1);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_EQ(EndDoc(dc), SP_ERROR) << "no document after the abort";
  ASSERT_TRUE(DeleteDC(dc));
  const auto &calls = FakeDriverLog()->calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrvEndDoc(abort)"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrvStartBanding"), 0) << "an aborted page is not played";
  EXPECT_FALSE(DeleteDC(dc)) << "deleted twice";
  // Each of the two failures has one bad part: here the library does not exist while the queue
  // does; below, the library is good but the queue is unknown.
  std::u16string missing = win::widen(std::string(FAKE_DRIVER_PATH) + ".missing");
  EXPECT_EQ(CreateDCW(missing.c_str(), queue.c_str(), nullptr, nullptr), nullptr);
  std::u16string driver = win::widen(FAKE_DRIVER_PATH);
  EXPECT_EQ(CreateDCW(driver.c_str(), u"NoSuchQueue", nullptr, nullptr), nullptr);
}

TEST_F(GdiTest, DeviceCapsComeFromTheDriversGdiInfo) {
  // The values fit together: the physical size is the printable size plus the offset on both
  // sides, 200 + 2 * 10 = 220 and 300 + 2 * 15 = 330.
  HDC dc = Open(Portrait(200, 300, 64));
  ASSERT_NE(dc, nullptr);
  struct Case {
    int index;
    int value;
  } cases[] = {{HORZRES, 200},      {VERTRES, 300},        {LOGPIXELSX, 600},     {LOGPIXELSY, 600},
               {PHYSICALWIDTH, 220}, {PHYSICALHEIGHT, 330}, {PHYSICALOFFSETX, 10}, {PHYSICALOFFSETY, 15},
               {BITSPIXEL, 24},      {PLANES, 1},           {TECHNOLOGY, DT_RASPRINTER}};
  for (const Case &c : cases) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << "index " << c.index;
  EXPECT_TRUE(DeleteDC(dc));
}

// A page of every kind of call looks the same however it is cut into bands.
TEST_F(GdiTest, BandedPageEqualsTheWholePage) {
  std::u16string pdf = win::widen(MakePdf(root));
  // One drawing routine serves the reference and the banded pages, so any difference between them
  // comes from the banding. It gives no expected picture of its own.
  auto draw = [&](HDC dc) {
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 150, 0));
    HPEN thick = CreatePen(PS_SOLID, 5, RGB(200, 0, 0));
    RECT r{10, 10, 80, 61};
    FillRect(dc, &r, blue);
    RECT hr{90, 5, 190, 40};
    SetBkColor(dc, RGB(255, 255, 0));
    FillRect(dc, &hr, hatch);
    SelectObject(dc, hatch);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, 90, 40, 190, 77);
    // A long diagonal crosses every band between rows 9 and 140, where a rounding step that
    // depended on the band would show as a break at the seam.
    MoveToEx(dc, 3, 140, nullptr);
    LineTo(dc, 197, 9);
    SelectObject(dc, thick);
    // Without a fill, the triangle leaves the shapes beneath it visible and tests the thick
    // outline alone.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    POINT tri[3] = {{20, 100}, {180, 120}, {60, 190}};
    Polygon(dc, tri, 3);
    HFONT font = CreateFontW(-30, 0, 0, 0, FW_NORMAL, 0, 1, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Serif");
    SelectObject(dc, font);
    SetTextColor(dc, RGB(10, 10, 10));
    TextOutW(dc, 30, 130, u"Seams?", 6);
    // One row of four pixels, blue byte first: red, green, blue, black. Its 12 bytes are already a
    // multiple of 4, so no padding is needed.
    uint8_t px[4 * 3] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 100, 150, 90, 37, 0, 0, 4, 1, px, &bi, DIB_RGB_COLORS, SRCCOPY);
    // 95 rows high, while the strip budget of 32000 bytes set below holds 40 rows of 200 four-byte
    // pixels, so strip seams fall inside the page image as well as band seams.
    RECT pr{5, 200, 195, 295};
    QrDrawPdfPage(dc, pdf.c_str(), 0, &pr);
    DeleteObject(blue);
    DeleteObject(hatch);
    DeleteObject(thick);
    DeleteObject(font);
  };
  // Small render strips so the PDF page takes several of them.
  QrGdiSetStripBudgetForTesting(200 * 4 * 40);
  enum Kind { kPortrait, kLandscape, kMonochrome };
  for (Kind kind : {kPortrait, kLandscape, kMonochrome}) {
    bool landscape = kind == kLandscape;
    FakeConfig whole = Portrait(200, 300, 300);
    whole.one_band = true;
    whole.landscape = landscape;
    whole.monochrome = kind == kMonochrome;
    Page reference = PrintPage(whole, draw);
    // Refers into the driver's log, so it is checked here, before the next PrintPage starts
    // another run.
    const auto &realized = FakeDriverLog()->realized_hatches;
    ASSERT_FALSE(realized.empty()) << "the driver realizes the hatch brush";
    EXPECT_EQ(realized.front(), ULONG(HS_CROSS));
    // None of these heights divides 300, so the last band is always a partial one. 7 and 33 are
    // not multiples of the 8-pixel hatch either, so seams cut the pattern at different rows.
    for (LONG band : {7, 33, 64}) {
      FakeConfig banded = whole;
      banded.one_band = false;
      banded.band_lines = band;
      Page page = PrintPage(banded, draw);
      size_t bad = 0;
      std::string first;
      for (LONG y = 0; y < page.height; ++y)
        for (LONG x = 0; x < page.width; ++x) {
          uint32_t a = page.at(x, y), b = reference.at(x, y);
          int d = 0;
          // The largest difference in one colour channel decides. Up to 2 steps are accepted,
          // since antialiased edges may round differently when drawn in pieces.
          for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
          if (d > 2 && !bad++)
            first = std::to_string(x) + "," + std::to_string(y) + " " + hex(a) + " vs " + hex(b);
        }
      EXPECT_EQ(bad, 0u) << "kind " << kind << " band " << band << ": first at " << first;
    }
    if (kind == kPortrait) {
      // The hatch lines follow the page grid across bands: row 4 of each 8.
      EXPECT_EQ(reference.at(120, 12), 0x009600u) << "hatch line";
      // x = 121 and y = 13 are 1 and 5 within the 8-pixel grid, off both hatch lines. The yellow
      // background reads 0x00FFFF because red is the lowest byte.
      EXPECT_EQ(reference.at(121, 13), 0x00FFFFu) << "hatch background in the background colour";
      // The PDF page spans columns 5 to 194, so its halves meet at 100; 60 and 150 lie well inside
      // them.
      EXPECT_LT(luminance(reference.at(60, 280)), 20u) << "left half of the PDF page is black";
      EXPECT_GT(luminance(reference.at(150, 280)), 235u) << "right half of the PDF page is white";
    }
  }
  // The budget is not tied to a DC, so it would carry over into the tests that follow.
  QrGdiSetStripBudgetForTesting(0);
}

// A 1 m label at 1200 dpi: no page bitmap may be allocated.
TEST_F(GdiTest, MemoryStaysBoundedByTheBand) {
  FakeConfig c = Portrait(5102, 47244, 114);
  // Otherwise the fake would keep each band's pixels, and together they would add up to the page
  // size that this test rules out. One band is 5102 * 114 * 4 bytes, about 2.3 MB.
  c.keep_bands = false;
  struct rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  PrintPage(c, [](HDC dc) {
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    // Covers the whole page, so each band has pixels to draw and none can be skipped as empty.
    RECT all{0, 0, 5102, 47244};
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 100, 40000, u"end of the label", 16);
  });
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is the highest resident size of the process so far, in KiB on Linux, and never
  // falls. The difference is therefore growth above the peak that earlier tests had reached.
  long grown_kb = after.ru_maxrss - before.ru_maxrss;
  EXPECT_LT(grown_kb, 64 * 1024) << "peak grew by " << grown_kb << " KiB (the page is 964 MB)";
  const auto &calls = FakeDriverLog()->calls;
  // 47244 / 114 is just over 414, so the page takes 415 bands, plus the one call that ends it.
  // This also proves that the whole length was played.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrvNextBand"), 416);
}

} // namespace
