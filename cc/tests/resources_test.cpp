// The embedded resources: exactly the ids the library knows, of the right
// sizes and shapes, and the same bytes as the generator makes.
#include "cc_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <lcms2.h>
#include <set>
#include <string>

namespace {

// The ids allowed for one resource type and the byte count they share. A size of 0 means the
// length varies and is not checked.
struct TypeIds {
  const char *type;
  std::set<int> ids;
  size_t size;
};

// The sizes follow from the layouts: 16 x 16 x 16 nodes of 3 bytes make 12288, four curves of 256
// make 1024 and six make 1536. The generator comparison walks this table too, so a new id has to
// be added here to be covered by both tests.
const TypeIds kAll[] = {
    {"LUT", {101, 102, 103, 104, 105, 106}, 12288},
    {"UCABG", {115, 116, 117, 123, 149, 150, 151}, 1024},
    {"TRC", {124, 125, 126, 132, 146, 147, 148, 152, 153, 154, 155, 156, 157}, 1536},
    {"GAMMA", {133, 134, 135}, 256},
    {"DITHER", {136}, 1024},
    {"PROFILE", {140, 141, 142, 143, 144, 145}, 0},
};

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector and no
// error.
std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(Resources, OnlyTheKnownIdsExistWithTheirSizes) {
  for (const TypeIds &t : kAll)
    for (int id = 100; id < 160; ++id) {
      // Every type is asked for all ids from 100 to 159, so an id that belongs to another type
      // must come back empty. GAMMA 133 exists, for example, but LUT 133 must not.
      auto r = mcc4::find_resource(t.type, id);
      if (t.ids.count(id)) {
        EXPECT_FALSE(r.empty()) << t.type << " " << id;
        if (t.size) {
          EXPECT_EQ(r.size(), t.size) << t.type << " " << id;
        }
      } else {
        EXPECT_TRUE(r.empty()) << t.type << " " << id << " should not exist";
      }
    }
}

TEST(Resources, CurvesAreShapedAsTheLibraryExpects) {
  const uint8_t *identity = cctest::resource("GAMMA", 133);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(identity[v], v);
  // The tolerance of one step accepts a table that was rounded as well as one that was cut. For id
  // 134, value 128 comes to about 105.1, so 105 and 106 both pass.
  for (int id : {134, 135}) {
    const uint8_t *g = cctest::resource("GAMMA", id);
    double e = id == 134 ? 1.286 : 1.571;
    for (int v = 0; v < 256; ++v) EXPECT_NEAR(g[v], 255 * std::pow(v / 255.0, e), 1.0) << id << " at " << v;
  }
  for (int id : {124, 125, 126, 132, 146, 147, 148, 152, 153, 154, 155, 156, 157}) {
    const uint8_t *t = cctest::resource("TRC", id);
    // Only the first four of the six curves are held to this shape: they start at 0, never fall
    // and end at a fixed top.
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(t[c * 256], 0) << "TRC " << id << " curve " << c;
      for (int v = 1; v < 256; ++v) ASSERT_GE(t[c * 256 + v], t[c * 256 + v - 1]) << "TRC " << id << " not monotone";
      // Tables 148 and 157 stop at 204, which is 80 percent of 255. The others reach full scale.
      int top = t[c * 256 + 255];
      EXPECT_EQ(top, (id == 148 || id == 157) ? 204 : 255) << "TRC " << id << " curve " << c;
    }
    // Table 132 is the one forced by a device flag. It must leave values unchanged in all six
    // curves, hence i % 256 over the whole 1536 bytes.
    if (id == 132) {
      for (int i = 0; i < 1536; ++i) ASSERT_EQ(t[i], i % 256);
    }
  }
  for (int id : {115, 116, 117, 123, 149, 150, 151}) {
    const uint8_t *u = cctest::resource("UCABG", id);
    // The first three curves begin and end at 0 with a hump between, and the bounds on the peak
    // catch a flat or saturated curve. The fourth, at offset 768, instead climbs from 0 to 255
    // without falling.
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(u[c * 256], 0);
      EXPECT_EQ(u[c * 256 + 255], 0);
      int peak = *std::max_element(u + c * 256, u + c * 256 + 256);
      EXPECT_GE(peak, 90) << "UCABG " << id;
      EXPECT_LE(peak, 190) << "UCABG " << id;
    }
    EXPECT_EQ(u[768], 0);
    EXPECT_EQ(u[768 + 255], 255);
    for (int k = 1; k < 256; ++k) ASSERT_GE(u[768 + k], u[768 + k - 1]);
  }
}

TEST(Resources, DitherMatricesHoldEveryThresholdOnce) {
  const uint8_t *d = cctest::resource("DITHER", 136);
  // A set drops duplicates, so 256 distinct values from 256 bytes mean that each value from 0 to
  // 255 occurs exactly once.
  std::set<int> values(d, d + 256);
  EXPECT_EQ(values.size(), 256u);
  EXPECT_EQ(std::memcmp(d, d + 256, 256), 0);
  EXPECT_EQ(std::memcmp(d, d + 512, 256), 0);
  // The fourth matrix is the complement of the first, so a threshold of 0 there becomes 255 here.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(d[768 + i], 255 - d[i]);
}

TEST(Resources, LookupTablesKeepBlackAndWhiteAndGreysNeutral) {
  for (int id = 101; id <= 106; ++id) {
    const uint8_t *l = cctest::resource("LUT", id);
    // The OR is 0 only if all three bytes are 0, and the AND below is 255 only if all three are
    // 255.
    EXPECT_EQ(l[0] | l[1] | l[2], 0) << id;
    // The last node is 15 + 240 + 3840 = 4095, so white sits at byte 12285, the final three bytes
    // of the table.
    const uint8_t *w = l + 3 * (15 + 16 * 15 + 256 * 15);
    EXPECT_EQ(w[0] & w[1] & w[2], 255) << id;
    for (int n = 0; n < 16; ++n) {
      // Equal indices on all three axes give node 273 * n, so the test holds whichever axis varies
      // fastest. Node 1 starts at byte 819.
      const uint8_t *g = l + 3 * (n + 16 * n + 256 * n);
      EXPECT_EQ(g[0], g[1]) << id << " grey node " << n;
      EXPECT_EQ(g[1], g[2]) << id << " grey node " << n;
    }
  }
}

TEST(Resources, PrinterProfilesAreVersion4OutputProfilesThatTransform) {
  for (int id = 140; id <= 145; ++id) {
    auto bytes = mcc4::find_resource("PROFILE", id);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(h, nullptr) << id;
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigOutputClass);
    EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(h), cmsSigLabData);
    EXPECT_NEAR(cmsGetProfileVersion(h), 4.2, 1e-6);
    EXPECT_TRUE(cmsIsTag(h, cmsSigGamutTag));
    // Colours inside the gamut come back from the printer where sRGB puts them
    // (within what 17-point grids both ways allow).
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
    // The check is a round trip. sRGB goes to device values and from there to Lab, while wanted
    // takes the same colour straight to Lab. The two results may differ by less than 5 units of
    // Lab distance.
    cmsHTRANSFORM to_printer = cmsCreateTransform(srgb, TYPE_RGB_8, h, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM printed = cmsCreateTransform(h, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM wanted = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // The transforms are used without further checks below, so a null one has to stop the test
    // first.
    ASSERT_TRUE(to_printer && printed && wanted) << id;
    const uint8_t colours[][3] = {{255, 255, 255}, {128, 128, 128}, {200, 200, 200}, {180, 120, 100}, {90, 140, 110}};
    for (const auto &c : colours) {
      uint8_t device[3];
      cmsCIELab got, want;
      cmsDoTransform(to_printer, c, device, 1);
      cmsDoTransform(printed, device, &got, 1);
      cmsDoTransform(wanted, c, &want, 1);
      EXPECT_LT(cmsDeltaE(&got, &want), 5.0) << "profile " << id << " colour " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
    }
    cmsDeleteTransform(to_printer);
    cmsDeleteTransform(printed);
    cmsDeleteTransform(wanted);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(h);
  }
}

// The committed tables are the generator's output (profiles are compared by
// what they do above: their bytes depend on the colour engine's version).
TEST(Resources, CommittedTablesAreWhatTheGeneratorMakes) {
  char dir[] = "/tmp/qr770cc-gen-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The generator is run afresh into an empty folder, so a stale file cannot pass for its output.
  std::string cmd = std::string(QR770CC_GENERATOR) + " tables " + dir;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const TypeIds &t : kAll) {
    if (std::string(t.type) == "PROFILE") continue;
    for (int id : t.ids) {
      // The leading slash lets one name, such as /LUT_101.bin, be appended to both folders.
      std::string name = std::string("/") + t.type + "_" + std::to_string(id) + ".bin";
      EXPECT_EQ(read_file(dir + name), read_file(QR770CC_RESOURCE_DIR + name)) << name;
    }
  }
  std::system((std::string("rm -rf ") + dir).c_str());
}
