// The choice of the record a rendering job uses (application, per-user,
// printer, defaults) and the normalisation of the rendering copy.
#include "settings_fixture.h"

namespace settingstest {
namespace {

using namespace jobsettings;

// How a case supplies one record. None passes a null pointer for the application and stores
// nothing for the user or the printer; Invalid supplies a full record that has to be refused.
enum class Stored { None, Valid, Invalid };

struct ChoiceCase {
  const char *name;
  Stored application, user, printer;
  Source expected;
};

// The rows walk down the order application, per-user, printer, defaults. Each step down is tried
// once with a refused record and once with a missing one, since both must lead to the next source.
const ChoiceCase kChoices[] = {
    {"a valid application record wins", Stored::Valid, Stored::Valid, Stored::Valid, Source::Application},
    {"a foreign application record gives the user's", Stored::Invalid, Stored::Valid, Stored::Valid, Source::PerUser},
    {"no application record gives the user's", Stored::None, Stored::Valid, Stored::Valid, Source::PerUser},
    {"an invalid user record gives the printer's", Stored::Invalid, Stored::Invalid, Stored::Valid, Source::Printer},
    {"no user record gives the printer's", Stored::None, Stored::None, Stored::Valid, Source::Printer},
    {"nothing valid gives the defaults", Stored::Invalid, Stored::Invalid, Stored::Invalid, Source::Defaults},
    {"nothing at all gives the defaults", Stored::None, Stored::None, Stored::None, Source::Defaults},
};

class ChoiceTest : public StoreTest {
protected:
  // Each source is told apart by its copies; an invalid record is another
  // driver's (its extra size differs), carrying the private part.
  JOB_SETTINGS Record(Stored kind, SHORT copies) {
    JOB_SETTINGS r = Defaults();
    r.dm.dmCopies = copies;
    // Valid and invalid records differ in this field alone, so a refusal can rest on nothing else.
    if (kind == Stored::Invalid) r.dm.dmDriverExtra = 1000;
    return r;
  }
};

TEST_F(ChoiceTest, FirstValidRecordIsUsed) {
  StorePapers({Paper(1, 0, 1016, 1524, "Standard")});
  const SHORT copiesOf[] = {11, 22, 33}; // application, user, printer
  const std::pair<Source, SHORT> sourceCopies[] = {
      {Source::Application, 11}, {Source::PerUser, 22}, {Source::Printer, 33}, {Source::Defaults, 1}};
  for (const ChoiceCase &c : kChoices) {
    // gtest has already run SetUp once, so each row first closes that store and then opens a new
    // one. Without this the user record stored for the fourth row would still be there in the
    // fifth, which expects none.
    TearDown();
    SetUp();
    StorePapers({Paper(1, 0, 1016, 1524, "Standard")});
    JOB_SETTINGS app = Record(c.application, copiesOf[0]);
    JOB_SETTINGS user = Record(c.user, copiesOf[1]);
    JOB_SETTINGS stored = Record(c.printer, copiesOf[2]);
    if (c.user != Stored::None) StoreRecord(9, &user);
    if (c.printer != Stored::None) StoreRecord(2, &stored);
    JOB_SETTINGS out{};
    // Level 9 above holds the per-user record and level 2 the printer's own; the application's
    // record is not stored but passed in directly.
    Source got = ChooseRenderingJobSettings(c.application == Stored::None ? nullptr : &app.dm, printer, &out);
    EXPECT_EQ(static_cast<int>(got), static_cast<int>(c.expected)) << c.name;
    for (auto [source, copies] : sourceCopies)
      if (source == c.expected) {
        // The returned source alone would not show that the right record was copied. When the
        // printer's record is expected, for example, out must hold 33 copies.
        EXPECT_EQ(out.dm.dmCopies, copies) << c.name;
      }
    EXPECT_TRUE(IsDriverRecord(&out.dm)) << c.name;
  }
}

TEST(Normalize, ScaleAndResolutionPair) {
  struct {
    DWORD scaling;
    SHORT scale, x, y;
    SHORT wantScale, wantX, wantY;
  } cases[] = {
      {0, 50, 600, 600, 100, 600, 600},     // scaling off: 100 %
      {1, 50, 600, 600, 50, 600, 600},      // scaling on: kept
      {0, 100, -3, 0, 100, 1200, 1200},     // medium quality: second entry
      {0, 100, -1, 0, 100, 600, 600},       // draft: first entry
      {0, 100, 1200, 1200, 100, 1200, 1200},// listed pair kept
      {0, 100, 1200, 600, 100, 600, 600},   // unlisted pair: default pair
  };
  for (auto c : cases) {
    JOB_SETTINGS r{};
    LoadDefaultJobSettings(&r);
    // The expected pairs depend on the loaded defaults, so the test stops here when they are not
    // usable.
    ASSERT_TRUE(IsDriverRecord(&r.dm)) << "no device file";
    r.bScaling = c.scaling;
    r.dm.dmScale = c.scale;
    r.dm.dmPrintQuality = c.x;
    r.dm.dmYResolution = c.y;
    NormalizeRenderingJobSettings(&r, nullptr);
    EXPECT_EQ(r.dm.dmScale, c.wantScale) << "scaling " << c.scaling << " scale " << c.scale;
    EXPECT_EQ(r.dm.dmPrintQuality, c.wantX) << "pair " << c.x << "x" << c.y;
    EXPECT_EQ(r.dm.dmYResolution, c.wantY) << "pair " << c.x << "x" << c.y;
  }
}

TEST(Resolution, RenderingPairWithOneEntry) {
  // With two entries, medium quality (-3) takes the second; here there is none, and the result
  // must still be 600 x 600.
  const Resolution one[] = {{600, 600}};
  Resolution r = ChooseRenderingResolution(-3, 0, one, {600, 600});
  EXPECT_EQ(r.x, 600);
  EXPECT_EQ(r.y, 600);
}

} // namespace
} // namespace settingstest
