/* The driver's job settings record (1384 bytes: the public DEVMODEW part and
 * the private part signed "QR770") and the 224-byte paper record used alike
 * in the device file, in printer data and inside the job settings. Both are
 * stored formats: every offset below is binding. */
#pragma once
#include "win/types.h"

/* Fixes the byte layout of the job settings and paper records for C and C++ alike, and supplies
   the default colour block. A JOB_SETTINGS embeds a whole PAPER_INFO and a whole COLOR_BLOCK, so a
   change of size in either would move each member behind it. The layout relies on natural
   alignment without a packing directive, and the assertions at the end stop a C++ build in which a
   listed offset or size has moved. */
#define JOB_SETTINGS_SIZE 1384u
#define JOB_SETTINGS_PUBLIC_SIZE 220u
/* Public and private part add up to the whole record: 220 + 1164 = 1384. This value also serves as
   a mark of ownership, as a record with another dmDriverExtra is refused as foreign. */
#define JOB_SETTINGS_DRIVER_EXTRA 1164u
#define PAPER_INFO_SIZE 224u
#define MEDIA_DATA_SIZE 180u
/* The dmFields bits for orientation, paper size, length and width (0x0F), copies, print quality
   and colour (0xD00) and the ICM method (0x800000). The defaults fill further members, such as
   dmScale and dmDuplex, without flagging them here. */
#define JOB_SETTINGS_FIELDS 0x00800D0Fu

typedef struct PAPER_INFO {
  DWORD dwReserved0;
  DWORD dwPaperId;
  /* 64 WCHARs of 2 bytes take 128 bytes, from offset 8 up to the flags at 136. */
  WCHAR szPaperName[64];
  DWORD dwPaperFlags;
  /* Kind 8 makes the default settings add the gap and both offsets to the paper size; for other
     kinds they are left out of it. */
  DWORD dwPaperKind;
  DWORD bNoMargins;
  DWORD dwPaperWidth;
  DWORD dwPaperLength;
  DWORD dwPrintableWidth;
  DWORD dwPrintableLength;
  DWORD dwTopMargin;
  DWORD dwBottomMargin;
  DWORD dwLeftMargin;
  DWORD dwRightMargin;
  DWORD dwGap;
  DWORD dwLeftOffset;
  DWORD dwRightOffset;
  DWORD dwUnit;
  /* Fills the record up to 224 bytes (196 + 28). A new member has to be taken out of this space,
     or stored records no longer match. */
  BYTE reserved196[28];
} PAPER_INFO;

/* Paper flags. */
#define PAPER_FLAG_GAP_CHANGEABLE 0x800u
/* Separate bits, to be combined with OR: all three paper flags together give 0x3800. */
#define PAPER_FLAG_OFFSET_A 0x1000u
#define PAPER_FLAG_OFFSET_B 0x2000u

/* The colour block: copied unchanged to the start of the colour library's
 * parameter record. */
typedef struct COLOR_BLOCK {
  INT nPlanes;
  DWORD dwReplace;
  INT nDensityC;
  INT nDensityM;
  INT nDensityY;
  INT nDensityK;
  INT nBrightness;
  INT nContrast;
  INT nMatching;
  INT nMatchingSub;
  INT nGamma;
  INT nHalftone;
  INT nMedia;
  INT bNoLut;
  INT bMonoTone;
  INT nTone;
  INT bVivid;
  INT nFilter;
  /* Four single bytes fill offsets 72 to 75, which keeps the DWORD behind them aligned at 76
     without padding. */
  BYTE byColorSelection[4];
  DWORD dwMatchingRequest;
  DWORD dwColorMode;
  BYTE reserved84[12];
} COLOR_BLOCK;

/* The colour block of the default job settings: four ink planes, matching
 * method 6, gamma 2, paired error diffusion (3), plain paper labels (media 1),
 * tone 255, the colour page's selection 4, 1, 1, 0, matching request 2. */
static inline COLOR_BLOCK DefaultColorBlock(void) {
  COLOR_BLOCK c;
  /* Clears the reserved bytes and the members not set below, so densities, brightness and contrast
     start at 0. The builtin spares this header, which C code can include too, a string header. */
  __builtin_memset(&c, 0, sizeof c);
  c.nPlanes = 4;
  c.nMatching = 6;
  c.nGamma = 2;
  c.nHalftone = 3;
  c.nMedia = 1;
  c.nTone = 255;
  c.byColorSelection[0] = 4;
  c.byColorSelection[1] = 1;
  c.byColorSelection[2] = 1;
  c.byColorSelection[3] = 0;
  c.dwMatchingRequest = 2;
  return c;
}

/* The public DEVMODEW comes first, so a pointer to the record can be passed as a DEVMODEW pointer
   and cast back. Code that receives such a pointer has to check dmDriverExtra and the signature
   before it reads the private members. */
typedef struct JOB_SETTINGS {
  DEVMODEW dm;
  /* Only the first six WCHARs are compared, "QR770" and its terminator; the last two do not count. */
  WCHAR szSignature[8];
  DWORD dwJobEndParam;
  INT nPageParam;
  DWORD bInchUnits;
  DWORD bScaling;
  DWORD bRotate180;
  /* A full copy of the paper, not a reference: later changes to the stored papers do not reach it
     by themselves. */
  PAPER_INFO PaperInfo;
  DWORD dwUserPaperCount;
  DWORD dwReserved484;
  COLOR_BLOCK color;
  WCHAR szPresetName[64];
  DWORD dwPresetIndex;
  DWORD dwPagesPerSheet;
  DWORD bLayoutOption;
  DWORD dwLayoutMode;
  DWORD bPageEndAction;
  DWORD dwPageEndCountA;
  DWORD dwPageEndCountB;
  DWORD dwPageEndFlags;
  /* Bit 31 is the sign bit, so the overlay is on exactly when the value is negative. The default 2
     holds mode 2 with the overlay off; 0x80000002 would switch it on. */
  INT nFormMode;
  DWORD dwFormSubMode;
  WCHAR szFormName[32];
  /* 260 WCHARs take 520 bytes, 816 to 1335. A path that fills all of them has no terminator and
     counts as no path in FormPath. */
  WCHAR szFormPath[260];
  INT nFormPage;
  SHORT wPageParam26;
  /* Together with the SHORT before it this makes up 4 bytes, so that the next DWORD falls on 1344. */
  BYTE reserved1342[2];
  DWORD dwMonitorNotice;
  DWORD bMonochrome;
  DWORD bFormOption;
  DWORD dwReserved1356;
  DWORD dwOrientationLock;
  BYTE reserved1364[20];
} JOB_SETTINGS;

#ifdef __cplusplus
/* The stringised names make a failed assertion say which member moved and where it belongs. */
#define QR770_OFFSET(T, f, o) static_assert(offsetof(T, f) == (o), #T "." #f " at " #o)
static_assert(sizeof(PAPER_INFO) == 224);
QR770_OFFSET(PAPER_INFO, dwPaperId, 4);
QR770_OFFSET(PAPER_INFO, szPaperName, 8);
QR770_OFFSET(PAPER_INFO, dwPaperFlags, 136);
QR770_OFFSET(PAPER_INFO, dwPaperKind, 140);
QR770_OFFSET(PAPER_INFO, bNoMargins, 144);
QR770_OFFSET(PAPER_INFO, dwPaperWidth, 148);
QR770_OFFSET(PAPER_INFO, dwPaperLength, 152);
QR770_OFFSET(PAPER_INFO, dwPrintableWidth, 156);
QR770_OFFSET(PAPER_INFO, dwPrintableLength, 160);
QR770_OFFSET(PAPER_INFO, dwTopMargin, 164);
QR770_OFFSET(PAPER_INFO, dwBottomMargin, 168);
QR770_OFFSET(PAPER_INFO, dwLeftMargin, 172);
QR770_OFFSET(PAPER_INFO, dwRightMargin, 176);
QR770_OFFSET(PAPER_INFO, dwGap, 180);
QR770_OFFSET(PAPER_INFO, dwLeftOffset, 184);
QR770_OFFSET(PAPER_INFO, dwRightOffset, 188);
QR770_OFFSET(PAPER_INFO, dwUnit, 192);
QR770_OFFSET(PAPER_INFO, reserved196, 196);

static_assert(sizeof(COLOR_BLOCK) == 96);
QR770_OFFSET(COLOR_BLOCK, dwReplace, 4);
QR770_OFFSET(COLOR_BLOCK, nDensityC, 8);
QR770_OFFSET(COLOR_BLOCK, nDensityK, 20);
QR770_OFFSET(COLOR_BLOCK, nBrightness, 24);
QR770_OFFSET(COLOR_BLOCK, nContrast, 28);
QR770_OFFSET(COLOR_BLOCK, nMatching, 32);
QR770_OFFSET(COLOR_BLOCK, nMatchingSub, 36);
QR770_OFFSET(COLOR_BLOCK, nGamma, 40);
QR770_OFFSET(COLOR_BLOCK, nHalftone, 44);
QR770_OFFSET(COLOR_BLOCK, nMedia, 48);
QR770_OFFSET(COLOR_BLOCK, bNoLut, 52);
QR770_OFFSET(COLOR_BLOCK, bMonoTone, 56);
QR770_OFFSET(COLOR_BLOCK, nTone, 60);
QR770_OFFSET(COLOR_BLOCK, bVivid, 64);
QR770_OFFSET(COLOR_BLOCK, nFilter, 68);
QR770_OFFSET(COLOR_BLOCK, byColorSelection, 72);
QR770_OFFSET(COLOR_BLOCK, dwMatchingRequest, 76);
QR770_OFFSET(COLOR_BLOCK, dwColorMode, 80);
QR770_OFFSET(COLOR_BLOCK, reserved84, 84);

/* The offsets alone would miss growth of the last member; the total size catches it. */
static_assert(sizeof(JOB_SETTINGS) == JOB_SETTINGS_SIZE);
QR770_OFFSET(JOB_SETTINGS, szSignature, 220);
QR770_OFFSET(JOB_SETTINGS, dwJobEndParam, 236);
QR770_OFFSET(JOB_SETTINGS, nPageParam, 240);
QR770_OFFSET(JOB_SETTINGS, bInchUnits, 244);
QR770_OFFSET(JOB_SETTINGS, bScaling, 248);
QR770_OFFSET(JOB_SETTINGS, bRotate180, 252);
QR770_OFFSET(JOB_SETTINGS, PaperInfo, 256);
QR770_OFFSET(JOB_SETTINGS, dwUserPaperCount, 480);
QR770_OFFSET(JOB_SETTINGS, dwReserved484, 484);
QR770_OFFSET(JOB_SETTINGS, color, 488);
QR770_OFFSET(JOB_SETTINGS, szPresetName, 584);
QR770_OFFSET(JOB_SETTINGS, dwPresetIndex, 712);
QR770_OFFSET(JOB_SETTINGS, dwPagesPerSheet, 716);
QR770_OFFSET(JOB_SETTINGS, bLayoutOption, 720);
QR770_OFFSET(JOB_SETTINGS, dwLayoutMode, 724);
QR770_OFFSET(JOB_SETTINGS, bPageEndAction, 728);
QR770_OFFSET(JOB_SETTINGS, dwPageEndCountA, 732);
QR770_OFFSET(JOB_SETTINGS, dwPageEndCountB, 736);
QR770_OFFSET(JOB_SETTINGS, dwPageEndFlags, 740);
QR770_OFFSET(JOB_SETTINGS, nFormMode, 744);
QR770_OFFSET(JOB_SETTINGS, dwFormSubMode, 748);
QR770_OFFSET(JOB_SETTINGS, szFormName, 752);
QR770_OFFSET(JOB_SETTINGS, szFormPath, 816);
QR770_OFFSET(JOB_SETTINGS, nFormPage, 1336);
QR770_OFFSET(JOB_SETTINGS, wPageParam26, 1340);
QR770_OFFSET(JOB_SETTINGS, reserved1342, 1342);
QR770_OFFSET(JOB_SETTINGS, dwMonitorNotice, 1344);
QR770_OFFSET(JOB_SETTINGS, bMonochrome, 1348);
QR770_OFFSET(JOB_SETTINGS, bFormOption, 1352);
QR770_OFFSET(JOB_SETTINGS, dwReserved1356, 1356);
QR770_OFFSET(JOB_SETTINGS, dwOrientationLock, 1360);
QR770_OFFSET(JOB_SETTINGS, reserved1364, 1364);
#undef QR770_OFFSET
#endif
