// The parameter record as other libraries see it: the colour block of the
// job settings record at its start, the run-time part after it, and the
// export table of the deliverable.
#include "cc_test_support.h"

#include "win/module.h"

#include <dlfcn.h>

TEST(Record, ColourBlockOfTheSettingsRecordIsTheStartOfTheParameterRecord) {
  static_assert(offsetof(JOB_SETTINGS, color) == 488);
  JOB_SETTINGS js{};
  js.color.nPlanes = 4;
  js.color.nDensityK = -7;
  js.color.dwColorMode = 6;
  MCC4_PARAM p{};
  std::memcpy(&p, reinterpret_cast<const uint8_t *>(&js) + 488, 96);
  EXPECT_EQ(p.color.nPlanes, 4);
  EXPECT_EQ(p.color.nDensityK, -7);
  EXPECT_EQ(p.color.dwColorMode, 6u);
}

TEST(Record, DeliverableExportsTheFiveEntryPointsByName) {
  HMODULE lib = LoadLibraryW(u"QR770CC.dll");
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char *name : {"MCC4Init", "MCC4Execution", "MCC4Close", "MCC4Reset", "MCC4Preview"})
    EXPECT_NE(GetProcAddress(lib, name), nullptr) << name;
  // Nothing of the library's own code leaves it.
  EXPECT_EQ(GetProcAddress(lib, "_ZN4mcc44initEP10MCC4_PARAM"), nullptr);
  // The deliverable runs on its embedded tables.
  auto init = reinterpret_cast<PFN_MCC4Init>(reinterpret_cast<void *>(GetProcAddress(lib, "MCC4Init")));
  auto close = reinterpret_cast<PFN_MCC4Close>(reinterpret_cast<void *>(GetProcAddress(lib, "MCC4Close")));
  MCC4_PARAM p = cctest::default_param();
  MCC4_CONTEXT *ctx = init(&p);
  EXPECT_NE(ctx, nullptr);
  EXPECT_EQ(close(ctx), 1);
  FreeLibrary(lib);
}
