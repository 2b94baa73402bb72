// Writes the settings fuzzer's seeds into the folder given: the defaults on
// a standard paper, a user-defined gapped label with changed offsets, a
// turned user size under an orientation lock, and another driver's record.
#include "fuzz_input.h"
#include "job_settings_ops.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds job settings records with a short list of stored papers and writes each pair as one
// binary file: the record, a 32-bit paper count, then the paper records back to back, which is the
// order the fuzz target reads. Later records derive from earlier ones, so the order of the blocks
// matters.
PAPER_INFO paper(DWORD id, DWORD kind, DWORD w, DWORD l) {
  PAPER_INFO p{};
  p.dwPaperId = id;
  p.dwPaperKind = kind;
  p.dwPaperWidth = w;
  p.dwPaperLength = l;
  p.dwTopMargin = p.dwBottomMargin = 15;
  p.dwLeftMargin = p.dwRightMargin = 30;
  return p;
}

void write(const std::string &path, const JOB_SETTINGS &r, const std::vector<PAPER_INFO> &papers) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  DWORD count = static_cast<DWORD>(papers.size());
  std::fwrite(&r, sizeof r, 1, f);
  std::fwrite(&count, 4, 1, f);
  std::fwrite(papers.data(), sizeof(PAPER_INFO), papers.size(), f);
  std::fclose(f);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  std::string dir = argv[1];
  JOB_SETTINGS base{};
  jobsettings::LoadDefaultJobSettings(&base);
  PAPER_INFO gapped = paper(256, 8, 500, 300);
  gapped.dwPaperFlags = PAPER_FLAG_GAP_CHANGEABLE | PAPER_FLAG_OFFSET_A | PAPER_FLAG_OFFSET_B;
  gapped.dwLeftOffset = 20;
  gapped.dwRightOffset = 30;
  gapped.dwGap = 25;
  // The WORD cast undoes the sign of dmPaperSize: id 40000, held as -25536, comes back as 40000
  // instead of widening to 4294941760.
  std::vector<PAPER_INFO> papers = {paper(static_cast<WORD>(base.dm.dmPaperSize), 0, 1016, 1524),
                                    paper(2, 1, 600, 1000), gapped};
  write(dir + "/defaults", base, papers);

  JOB_SETTINGS user = base;
  user.dm.dmPaperSize = DMPAPER_USER;
  user.PaperInfo = gapped;
  user.PaperInfo.dwLeftOffset = 45;
  user.PaperInfo.dwGap = 60;
  // Differs from the 575 x 360 that paper, offsets and gap add up to (500 + 45 + 30 by 300 + 60).
  user.dm.dmPaperWidth = 700;
  user.dm.dmPaperLength = 400;
  write(dir + "/user_gapped", user, papers);

  JOB_SETTINGS turned = user;
  // Id 256 now names a 1000 x 600 paper while the record asks for 600 x 1000.
  papers[2] = paper(256, 1, 1000, 600);
  turned.PaperInfo = papers[2];
  turned.dwOrientationLock = 4;
  turned.dm.dmPaperWidth = 600;
  turned.dm.dmPaperLength = 1000;
  turned.dm.dmPrintQuality = -3;
  write(dir + "/turned_locked", turned, papers);

  JOB_SETTINGS foreign = base;
  // A value other than 1164 marks the record as foreign.
  foreign.dm.dmDriverExtra = 2000;
  write(dir + "/foreign", foreign, papers);
  return 0;
}
