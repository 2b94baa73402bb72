// libFuzzer target of the device file reader: the input is loaded from memory
// as QR770DI.dif with every section, then every query and command builder
// runs on the handle with destinations sized from the counts it reports.
#include "QR770DI.h"
#include "handle.h"
#include "job_settings.h"
#include "record_access.h"

#include <cstring>
#include <vector>

namespace {

// The limit also keeps the sizes derived from the input, such as input_size + 4096, within a
// DWORD.
constexpr std::size_t kMaxInput = 1 << 20; // a real device file is a few tens of kilobytes

using AllQuery = DWORD (*)(DIFM_HANDLE, void *);

void run_queries(DIFM_HANDLE h, std::size_t input_size) {
  // An "all" query copies at most the bytes of its section, so the input
  // size bounds every one of them.
  std::vector<std::uint8_t> big(input_size + 64);
  const AllQuery all[] = {DifmGetBinNamesInf,      DifmGetBinsInf,          DifmGetEnumResolutionsInf,
                          DifmGetFileDependenciesInf, DifmGetMaxExtentInf,    DifmGetMediaReadyInf,
                          DifmGetMinExtentInf,     DifmGetNupInf,           DifmGetPersonalityInf,
                          DifmGetColorMophingInf,  DifmGetColorMophingMcc3Inf, DifmGetTargetTypeInf,
                          DifmGetGammaMcc3Inf,     DifmGetCurveMcc3Inf,     DifmGetMatchingMcc3Inf,
                          DifmGetGammaInf,         DifmGetResolutionInf};
  for (AllQuery q : all) {
    // The null destination takes the count-only path, and the next call takes the copying path on
    // the same record.
    q(h, nullptr);
    q(h, big.data());
  }
  // Storing the sum in a volatile makes the results count as used.
  volatile DWORD sink = DifmGetCollateInf(h) + DifmGetColorDeviceInf(h) + DifmGetCopiesInf(h) + DifmGetDuplexInf(h) +
                        DifmGetManufacturerInf(h) + DifmGetOrientationInf(h) + DifmGetTrueTypeInf(h) +
                        DifmGetStapleInf(h) + DifmGetPrintRateUnitInf(h) + DifmGetPrintRateInf(h) +
                        DifmGetPrintRatePPMInf(h) + DifmGetPrinterMemInf(h) + DifmGetDeviceCapsMaxExtentInf(h) +
                        DifmGetDeviceCapsMinExtentInf(h);
  (void)sink;

  // Many of these ids are the first or last of a range, with neighbours on both sides of a border
  // such as 4331 and 4332 or 5471 and 5472. Each one goes to every loader below whatever its
  // section, so loaders also meet records of another layout.
  for (DWORD id : {1000u, 1006u, 1999u, 2030u, 2999u, 3000u, 3001u, 3002u, 3999u, 4000u, 4331u, 4332u, 5471u, 5472u,
                   5999u, 6000u, 6024u, 7000u, 7999u, 8000u, 8001u, 8999u}) {
    std::uint8_t small[300];
    DifmLoadRegData(h, id, small, sizeof small);
    DifmLoadDefValues(h, id, small, 4);
    DifmLoadValues(h, id, 1, small, sizeof small);
    DWORD length = 0;
    // The first call, without a buffer, asks for the length in bytes, and the second passes that
    // length back with a buffer. The 2 extra bytes leave room for one more UTF-16 unit and keep
    // the buffer from being empty at length 0.
    if (DifmGetRealDataStr(h, id, nullptr, &length)) {
      std::vector<std::uint8_t> text(std::size_t{length} + 2);
      DifmGetRealDataStr(h, id, reinterpret_cast<LPWSTR>(text.data()), &length);
    }
    DWORD l1 = 0, l2 = 0;
    WORD a = 0, b = 0;
    if (DifmGetRealDataMsg(h, id, nullptr, &l1, nullptr, &l2, &a)) {
      std::vector<std::uint8_t> t1(std::size_t{l1} + 2), t2(std::size_t{l2} + 2);
      DifmGetRealDataMsg(h, id, reinterpret_cast<LPWSTR>(t1.data()), &l1, reinterpret_cast<LPWSTR>(t2.data()), &l2,
                         &a);
      // This runs only when the message query succeeded, and reuses its buffers with the lengths
      // as that query left them.
      DifmGetRealDataSM(h, id, reinterpret_cast<LPWSTR>(t1.data()), &l1, reinterpret_cast<LPWSTR>(t2.data()), &l2,
                        &a, &b);
    }
    difm::template_record(static_cast<const difm::Handle *>(h), id);
  }

  DWORD papers = DifmGetPaperCnt(h);
  // One PAPER_INFO per paper is the room given to each of the table queries below; the added entry
  // keeps the pointer valid when the count is 0.
  std::vector<std::uint8_t> table(std::size_t{papers + 1} * sizeof(PAPER_INFO));
  DifmGetPaperInfo(h, table.data(), 0);
  DifmGetPaperInfo(h, table.data(), 256);
  DifmGetPaperNamesInf(h, table.data());
  DifmGetPapersInf(h, table.data());
  DifmGetPaperSizeInf(h, table.data());
  DifmGetPaperIndex(h, 256);
  std::vector<std::uint8_t> media(std::size_t{DifmGetMediaDataCnt(h) + 1} * 180);
  DifmGetMediaData(h, media.data());

  // The command builders, with a destination far larger than any template
  // of the input and with one too small for most.
  for (DWORD capacity : {static_cast<DWORD>(input_size + 4096), 6u}) {
    std::vector<BYTE> out(capacity);
    DWORD length = 0;
    DifmGetEsc_K(h, capacity, out.data(), &length);
    DifmGetEsc_b(h, capacity, out.data(), &length, 1);
    DifmGetEsc_n(h, capacity, out.data(), &length, 3);
    DifmGetEsc_u(h, capacity, out.data(), &length, 100, 2);
    DifmGetEsc_f(h, capacity, out.data(), &length, 64);
    DifmGetEsc_F(h, capacity, out.data(), &length, 64);
    DifmGetEsc_E(h, capacity, out.data(), &length, 1);
    DifmGetEsc_e(h, capacity, out.data(), &length, 1);
    DifmGetEsc_s(h, capacity, out.data(), &length, 7, 1);
    DifmGetEsc_c(h, capacity, out.data(), &length, 0);
    DifmGetEsc_z(h, capacity, out.data(), &length, 0);
    JOB_SETTINGS settings{};
    // Twelve bytes are the five UTF-16 characters and their terminator.
    std::memcpy(settings.szSignature, u"QR770", 12);
    settings.dm.dmDriverExtra = JOB_SETTINGS_DRIVER_EXTRA;
    settings.dm.dmYResolution = 600;
    settings.dm.dmPrintQuality = 600;
    settings.PaperInfo.dwPaperKind = 8;
    DifmGetEsc_p(h, capacity, out.data(), &length, &settings, 1);
    SETTING_PARAMS params{};
    // One block takes six values, so wBlocks = 1 matches this array exactly. The parameters hold
    // only a pointer, so the array has to outlive the call of DifmGetEsc_m.
    DWORD blocks[6] = {1, 2, 3, 4, 5, 6};
    params.nItems = 3;
    params.bLevelItem = 1;
    params.byBlockItem = 1;
    params.wBlocks = 1;
    params.pBlockValues = blocks;
    params.dwQuery = '*';
    params.bStampItem = 1;
    DifmGetEsc_m(h, capacity, out.data(), &length, &params);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size > kMaxInput) return 0;
  // Each input is loaded twice, the second time with just two of the seven section bits, so the
  // queries also run on a handle that was not asked for every section.
  for (std::uint32_t flags : {difm::kAllSections, 0x30u}) {
    difm::LoadResult loaded = difm::load_memory(std::span<const std::uint8_t>(data, size), flags);
    // An input refused with one set of flags may still load with the other, so the loop goes on.
    if (!loaded.handle) continue;
    run_queries(loaded.handle.get(), size);
    // release() hands the handle over to the exported closing function, so the smart pointer does
    // not free it a second time. The flags are the ones used for loading.
    DifmUnMapper(flags, loaded.handle.release());
  }
  return 0;
}
