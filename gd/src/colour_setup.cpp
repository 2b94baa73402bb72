// What the colour conversion of a job is set up from: the printer data read
// at the start of the job (duty scales, registration, device flags,
// replacement colours, head shading, the user's profile path) and the fill
// step that copies the settings' colour block and the band width into the
// colour library's record before each init or reset.
#include "print_path.h"
#include "printer_data.h"

#include <cstdlib>
#include <cstring>

namespace gd {
namespace {

constexpr std::size_t kProfilePathBytes = 520;

template <typename T>
T *copy_to_heap(const std::vector<BYTE> &bytes) {
  void *p = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (p && !bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  return static_cast<T *>(p);
}

// Paper kinds whose left position counts from the label's edge (15) or
// from the edge of the liner (27); other kinds have no base.
long long shading_base(DWORD kind) {
  switch (kind) {
  case 0: case 16: return 15;
  case 1: case 2: case 3: case 7: case 17: case 18: case 19: return 27;
  default: return 0;
  }
}

} // namespace

bool read_colour_printer_data(COMMAND_CONTEXT *c) {
  HANDLE printer = c->hPrinter;
  MCC4_PARAM &param = c->Mcc4Param;
  JOB_SETTINGS &settings = *c->pSettings;

  auto duty = read_value(printer, u"APGD_MCC4DUTYPARAM");
  if (!duty) return false;
  std::memcpy(param.byDuty, duty->data(), duty->size() < 4 ? duty->size() : 4);
  if (duty->size() > 4) std::memcpy(param.byDutyMix, duty->data() + 4, duty->size() < 8 ? duty->size() - 4 : 4);

  auto registration = read_exact(printer, u"APUI_REGPOSITION", 12);
  if (!registration) return false;

  c->dwMcc4DevFlag = read_dword(printer, u"APGD_DWMCC4DEVFLAG").value_or(0);

  std::free(const_cast<RECEIPTCOL_ENTRY *>(param.pReplace));
  param.pReplace = nullptr, param.nReplace = 0;
  if (auto table = read_value(printer, u"APGD_RECEIPTCOL"); table && table->size() >= sizeof(RECEIPTCOL_ENTRY)) {
    param.pReplace = copy_to_heap<RECEIPTCOL_ENTRY>(*table);
    if (!param.pReplace) return false;
    param.nReplace = static_cast<INT>(table->size() / sizeof(RECEIPTCOL_ENTRY));
  }

  std::free(const_cast<BYTE *>(param.pHeadShading));
  param.pHeadShading = nullptr, param.dwHeadShadingSize = 0;
  if (settings.color.dwReplace & 4u) {
    auto shading = read_value(printer, u"APGD_HSDATA");
    if (!shading || shading->empty()) {
      settings.color.dwReplace &= ~4u;
    } else {
      param.pHeadShading = copy_to_heap<BYTE>(*shading);
      if (!param.pHeadShading) return false;
      param.dwHeadShadingSize = static_cast<DWORD>(shading->size());
      const PAPER_INFO &paper = settings.PaperInfo;
      const long long base = shading_base(paper.dwPaperKind);
      const long long margin = paper.dwLeftMargin;
      const long long shift =
          margin == base ? 0 : settings.dm.dmPrintQuality * (((margin - base) * 1000 + 253) / 254) / 1000;
      for (int i = 0; i < 4; ++i) param.nHeadShadingPos[i] = static_cast<INT>(shift + (*registration)[i] + 30);
    }
  }

  std::free(const_cast<MCC4_PROFILE_INFO *>(param.pProfile));
  auto *profile = static_cast<MCC4_PROFILE_INFO *>(std::calloc(1, sizeof(MCC4_PROFILE_INFO)));
  param.pProfile = profile;
  if (!profile) return false;
  profile->nSize = sizeof(MCC4_PROFILE_INFO);
  profile->nResolution = settings.dm.dmYResolution;
  if (auto path = read_value(printer, u"APUI_PROFILEPATH")) {
    std::size_t n = path->size() < kProfilePathBytes ? path->size() : kProfilePathBytes;
    std::memcpy(profile->szPath, path->data(), n & ~std::size_t{1});
  }
  return true;
}

void fill_colour_param(COMMAND_CONTEXT *c) {
  MCC4_PARAM &param = c->Mcc4Param;
  const JOB_SETTINGS &settings = *c->pSettings;
  COLOR_BLOCK block = settings.color;
  // Media 1001 and 5 are media 1 to the colour library; a matching request
  // without a matching choice picks ICM (4) or the second table set (8).
  if (block.nMedia == 1001 || block.nMedia == 5) block.nMedia = 1;
  if ((block.dwMatchingRequest & 1u) && block.nMatching == 0) {
    const DWORD request = block.dwMatchingRequest & ~1u;
    if (request == 4) block.nMatching = 2;
    else if (request == 8) block.nMatching = 1;
  }
  param.color = block;
  const APPDEV &pdev = *c->pPdev;
  param.dwWidth = static_cast<DWORD>(pdev.dwOrientation == 2 ? pdev.nBandHeight : pdev.nBandWidth);
  param.nLine = 0;
  param.dwInFormat = MCC4_IN_INTERLEAVED;
  param.dwDevFlag = c->dwMcc4DevFlag;
  if (block.bNoLut == 1 || block.nFilter != 0 || block.bMonoTone == 1 || block.bVivid == 1) param.color.dwReplace &= ~1u;
}

} // namespace gd
