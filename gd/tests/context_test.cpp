// Opening the command transform context in its two modes, the tuning values
// read from printer data, the handlers of codes 1..4 in settings mode, and the
// close calls.
#include "gd_fixture.h"

#include <memory>

namespace gdtest {
namespace {

// Drives the exported open, exec and close calls against a fixture printer and checks the context
// fields they leave behind. Each source record is a local that the context points into, so it has
// to outlive the close call. Tuning values are stored as printer data before the open, because
// that is when they are read.
class Context : public GdTest {};

TEST_F(Context, OpenRefusesWhatItCannotUse) {
  AddPrinter("FILE:");
  JOB_SETTINGS s = Settings();
  EXPECT_EQ(OpenCommandTransform(nullptr, printer), nullptr);
  EXPECT_EQ(OpenCommandTransform(&s, nullptr), nullptr);
  JOB_SETTINGS foreign = s;
  // The 12 bytes are five characters and the terminator, so only the last letter differs from the
  // accepted signature.
  std::memcpy(foreign.szSignature, u"QR771", 12);
  EXPECT_EQ(OpenCommandTransform(&foreign, printer), nullptr) << "neither a PDEV nor this driver's settings";
  auto pdev = std::make_unique<APPDEV>();
  // The settings inside are valid, so the refusal rests on the last letter of the tag.
  std::memcpy(pdev->szTag, u"APPDEW", 14);
  pdev->Settings = s;
  EXPECT_EQ(OpenCommandTransform(pdev.get(), printer), nullptr) << "a tag that is not APPDEV";
  JOB_SETTINGS unnamed = s;
  // The signature still matches, so this open gets through mode selection and tuning and fails
  // only when DifmMapper returns no handle.
  std::memset(unnamed.dm.dmDeviceName, 0, sizeof unnamed.dm.dmDeviceName);
  EXPECT_EQ(OpenCommandTransform(&unnamed, printer), nullptr) << "the device file needs a model name";
}

TEST_F(Context, SettingsModeHandlers) {
  AddPrinter("FILE:");
  JOB_SETTINGS s = Settings();
  COMMAND_CONTEXT *c = OpenCommandTransform(&s, printer);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pPdev, nullptr);
  EXPECT_EQ(c->pSettings, &s);
  EXPECT_EQ(c->bCompress, 1u);
  EXPECT_EQ(c->dwCallerParam, 0u);
  EXPECT_NE(c->hDevInfo, nullptr);
  EXPECT_NE(c->pDotCountRecord, nullptr);
  struct {
    DWORD code, result;
  } rows[] = {{1, 1}, {2, 1}, {3, 0}, {4, 1}};
  for (auto row : rows) EXPECT_EQ(ExecCommandTransform(c, row.code, 0), row.result) << "code " << row.code;
  EXPECT_TRUE(Jobs().empty()) << "settings-mode rendering codes send nothing";
  EXPECT_EQ(CloseCommandTransform(c), 1u);
}

// A PDEV is recognised by its tag; its own settings copy is used.
TEST_F(Context, RenderingModeUsesThePdevSettings) {
  AddPrinter("FILE:");
  auto pdev = std::make_unique<APPDEV>();
  std::memcpy(pdev->szTag, APPDEV_TAG, sizeof(APPDEV_TAG));
  pdev->Settings = Settings();
  pdev->hPrinter = printer;
  COMMAND_CONTEXT *c = OpenCommandTransform(pdev.get(), printer);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pPdev, pdev.get());
  EXPECT_EQ(c->pSettings, &pdev->Settings);
  // A replaced PDEV: the context follows the one given at close.
  auto moved = std::make_unique<APPDEV>(*pdev);
  // Refused before the context is touched, so c stays open and the next call can still close it.
  EXPECT_EQ(CloseCommandTransformPDEV(c, nullptr), 0u) << "a null PDEV closes nothing";
  EXPECT_EQ(CloseCommandTransformPDEV(c, moved.get()), 1u);
}

// "APGD_DWPEAKDOTCNTBLOCKNUM" (0 and missing mean 40), halved below 1200 dpi;
// the skip flags with their defaults; a value of another size is missing.
TEST_F(Context, TuningValues) {
  AddPrinter("FILE:");
  // The widths come from integer division of the 5124 head columns: 5124 / 40 = 128, halved to 64
  // at 600 dpi; 5124 / 20 = 256, halved to 128; 5124 / 7 = 732.
  struct Row {
    const char *name;
    std::optional<DWORD> blocks, raster, block;
    short yres;
    DWORD want_blocks, want_width, want_raster, want_block;
    bool short_value = false; // store the block count as 2 bytes
  } rows[] = {
      {"defaults at 1200 dpi", {}, {}, {}, 1200, 40, 128, 1, 0},
      {"defaults at 600 dpi", {}, {}, {}, 600, 40, 64, 1, 0},
      {"20 blocks at 600 dpi", 20, 0, 1, 600, 20, 128, 0, 1},
      {"0 blocks", 0, {}, {}, 1200, 40, 128, 1, 0},
      {"7 blocks", 7, {}, {}, 1200, 7, 732, 1, 0},
      {"a 2-byte block count", 20, {}, {}, 1200, 40, 128, 1, 0, true},
  };
  for (const Row &row : rows) {
    // Printer data outlasts a row: without this, the raster flag 0 stored by the 20-block row
    // would still be there for the next row, which expects the default 1.
    for (const char16_t *n : {u"APGD_DWPEAKDOTCNTBLOCKNUM", u"APGD_BRASTERSKIPFLAG", u"APGD_BBLOCKSKIPFLAG"})
      DeletePrinterDataW(printer, n);
    if (row.blocks) {
      if (row.short_value)
        SetBinary(u"APGD_DWPEAKDOTCNTBLOCKNUM", {std::uint8_t(*row.blocks), 0});
      else
        SetDword(u"APGD_DWPEAKDOTCNTBLOCKNUM", *row.blocks);
    }
    // Tests presence, not value, so a stored 0 is written and stays distinct from a missing flag,
    // which reads as 1.
    if (row.raster) SetDword(u"APGD_BRASTERSKIPFLAG", *row.raster);
    if (row.block) SetDword(u"APGD_BBLOCKSKIPFLAG", *row.block);
    JOB_SETTINGS s = Settings();
    s.dm.dmYResolution = row.yres;
    COMMAND_CONTEXT *c = OpenCommandTransform(&s, printer);
    ASSERT_NE(c, nullptr) << row.name;
    EXPECT_EQ(c->nPeakBlocks, row.want_blocks) << row.name;
    EXPECT_EQ(c->dwPeakBlockWidth, row.want_width) << row.name;
    EXPECT_EQ(c->bRasterSkip, row.want_raster) << row.name;
    EXPECT_EQ(c->bBlockSkip, row.want_block) << row.name;
    EXPECT_EQ(CloseCommandTransform(c), 1u);
  }
}

TEST_F(Context, NullContexts) {
  // Code 10 would start a spooler job on a real context; the null check comes before the dispatch.
  EXPECT_EQ(ExecCommandTransform(nullptr, 10, 0), 0u);
  EXPECT_EQ(CloseCommandTransform(nullptr), 0u);
  APPDEV pdev{};
  EXPECT_EQ(CloseCommandTransformPDEV(nullptr, &pdev), 0u);
}

} // namespace
} // namespace gdtest
