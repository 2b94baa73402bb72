// Printing with a form (modes 2 and 3): the form read whole at the start of
// the job, checked, and sent to the printer, with its page list; per page the
// form page chosen and its geometry compared; the plane mapping from the
// colour orders; the knock-out plane of mode 3 with sub-mode 2; the
// driver-side merge of mode 2; the form page cycling; the release of it all.
#include "form.h"
#include "form_file.h"
#include "handlers.h"
#include "packbits.h"
#include "spool_document.h"

#include "overlay_check.h"
#include "win/spool.h"
#include "win/user.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace gd {
namespace {

// Loads a form once per job, sends its commands to the printer and keeps its bytes and page list
// in the PDEV for the steps that follow. form_print_start has to come first; for each page
// form_print_page then chooses the form page and resets the block position and the plane mapping,
// and set_plane_mapping fills in the mapping that the block arithmetic of the merge steps relies
// on. Those steps find form blocks by walking the stored commands again, and move
// dwFormLineCounter on after each band. release_form drops all of this state together.
constexpr WORD kFormMismatchText = 4791;

// Null when the id is not in the list or the form has been released; with duplicate ids the first
// entry wins.
FORM_PAGE *find_page(APPDEV *pdev, WORD id) {
  for (WORD i = 0; pdev->pFormPages && i < pdev->wFormPageCount; ++i)
    if (pdev->pFormPages[i].wPageId == id) return &pdev->pFormPages[i];
  return nullptr;
}

// Asks for the needed size first, then fetches into a buffer of that size. A failure gives an
// empty name, so the message still goes out, only without a title.
std::u16string printer_name(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return u"";
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return u"";
  const auto *info = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data());
  return info->pPrinterName ? std::u16string(info->pPrinterName) : u"";
}

// The size passed on leaves out the last character of the buffer, which is then set to zero, so
// the text ends inside the buffer however long the string is.
std::u16string mismatch_text(COMMAND_CONTEXT *c) {
  WCHAR text[1024] = {};
  if (!load_interface_string(c, kFormMismatchText, text, sizeof text - sizeof(WCHAR))) return u"";
  text[1023] = 0;
  return text;
}

// The page does not fit its form page: told to the user who printed.
void tell_user_who_printed(COMMAND_CONTEXT *c) {
  std::u16string text = mismatch_text(c), title = printer_name(c->hPrinter);
  DWORD response = 0;
  // The call takes both lengths in bytes, hence the factor sizeof(WCHAR); the terminators are not
  // counted.
  WTSSendMessageW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, title.data(),
                  static_cast<DWORD>(title.size() * sizeof(WCHAR)), text.data(),
                  static_cast<DWORD>(text.size() * sizeof(WCHAR)), MB_OK | MB_ICONERROR | MB_SYSTEMMODAL, 0,
                  &response, TRUE);
}

// The colour order of the page's block announcements.
const char *page_order(const JOB_SETTINGS &s) {
  // Plane counts other than 1 and 6 are taken as CMYK, the same split that send_block_size makes
  // for its type.
  switch (s.color.nPlanes) {
  case 1: return "K";
  case 6: return "CMYKcm";
  default: return "CMYK";
  }
}

// 0: no mapping; -1: incompatible.
int mapping_of(const char *page, const char *form) {
  // 1 means equal orders, matched block for block; 2 and 3 are a black page over a CMYK or CMYKcm
  // form; 4 is a CMYK page over a black form. A form page without a known order, such as one with
  // no u command, gives 0.
  const std::string p(page), f(form);
  if (p == "K") return f == "K" ? 1 : f == "CMYK" ? 2 : f == "CMYKcm" ? 3 : 0;
  if (p == "CMYK") return f == "K" ? 4 : f == "CMYK" ? 1 : f == "CMYKcm" ? -1 : 0;
  if (p == "CMYKcm") return f == "K" || f == "CMYK" ? -1 : f == "CMYKcm" ? 1 : 0;
  return 0;
}

// Blocks of one band of the form for the plane mapping.
DWORD form_blocks_per_band(const COMMAND_CONTEXT *c) {
  // Mappings 0 and 1 fall to the default, where the form is taken to have as many blocks in a band
  // as the page has planes.
  switch (c->dwFormPlaneMapping) {
  case 2: return 4;
  case 3: return 6;
  case 4: return 1;
  default: return static_cast<DWORD>(c->pSettings->color.nPlanes);
  }
}

// One located form block: its raster data (empty for a skipped block) and
// its dot-count record.
struct FormBlock {
  // Points into pFormData, as does the record, so a FormBlock must not be used after release_form.
  std::span<const BYTE> data;
  const BYTE *record = nullptr;
  bool found = false;
};

// The form blocks first .. first + count - 1 (1-based) of the current form
// page, walking its commands from its p command.
std::vector<FormBlock> locate(COMMAND_CONTEXT *c, const FORM_PAGE &page, DWORD first, DWORD count, DWORD band_lines) {
  // The result has exactly `count` entries; a block that the form skips, or that lies past its
  // page's end, keeps found == false and a null record. With first = 5 and count = 4, blocks 5 to
  // 8 land in entries 0 to 3.
  APPDEV *pdev = c->pPdev;
  std::vector<FormBlock> blocks(count);
  std::span<const BYTE> data(pdev->pFormData, pdev->dwFormDataSize);
  const std::size_t start = static_cast<std::size_t>(page.pPageSetup - pdev->pFormData);
  const DWORD per_band = form_blocks_per_band(c);
  std::uint64_t number = 0; // blocks passed so far
  bool first_command = true;
  walk_form(data, start, [&](const FormCommand &cmd) {
    // The walk starts on the page's own p command, which must not end it; the next p does.
    if (!first_command && cmd.letter == 'p') return false; // the next form page
    first_command = false;
    std::uint64_t n = 0;
    switch (cmd.letter) {
    case 'f':
    case 'F':
      if (number + 1 >= first && number + 1 < std::uint64_t{first} + count) {
        FormBlock &b = blocks[static_cast<std::size_t>(number + 1 - first)];
        b.data = data.subspan(cmd.data, cmd.data_size);
        b.record = data.data() + cmd.record;
        b.found = true;
      }
      n = 1;
      break;
    // A skip stands for as many blocks as its big-endian count says. They advance the number
    // without filling an entry.
    case 'E': n = std::size_t{data[cmd.offset + 4]} << 8 | data[cmd.offset + 5]; break;
    case 'e': {
      const std::uint64_t lines = std::size_t{data[cmd.offset + 4]} << 8 | data[cmd.offset + 5];
      // A feed is turned into whole bands of blocks: 256 lines with bands of 128 and four blocks
      // per band pass 8 blocks. A band height of 0 counts nothing, which also avoids the division
      // by zero.
      n = band_lines ? lines / band_lines * per_band : 0;
      break;
    }
    case 's': return false;
    default: break;
    }
    number += n;
    return number < std::uint64_t{first} + count;
  });
  return blocks;
}

void add_record(COMMAND_CONTEXT *c, DWORD slot, const FormBlock &b) {
  // A skipped block has no record and adds nothing. The counts are 16-bit little-endian, one per
  // head column: bytes 0x2C 0x01 add 300 dots.
  if (!b.record) return;
  DWORD *columns = column_dots(c, slot);
  for (DWORD i = 0; i < GD_HEAD_WIDTH_DOTS; ++i) columns[i] += b.record[2 * i] | b.record[2 * i + 1] << 8;
}

// Clears the output first, so a block that was not found comes out as blank and counts as success;
// false means that the raster data did not decode.
bool unpack(const FormBlock &b, std::span<BYTE> out) {
  std::fill(out.begin(), out.end(), 0);
  if (!b.found) return true;
  return packbits_decode(b.data, out).has_value();
}

// The knock-out mask of a band: a bit set where the page pixel is not white.
void build_mask(const COMMAND_CONTEXT *c, const BandGeometry &g, DWORD lines, std::span<BYTE> mask) {
  const APPDEV &pdev = *c->pPdev;
  const BYTE *bits = static_cast<const BYTE *>(pdev.pvBits);
  const std::size_t stride = static_cast<std::size_t>(pdev.nBandStride);
  std::fill(mask.begin(), mask.end(), 0);
  for (DWORD j = 0; j < lines; ++j) {
    BYTE *line = mask.data() + std::size_t{j} * g.line_bytes;
    for (DWORD i = 0; i < g.pixels; ++i) {
      // Portrait: row j, pixel i; landscape: column lines - 1 - j, row i.
      const std::size_t row = g.landscape ? i : j, col = g.landscape ? lines - 1 - j : i;
      bool ink;
      if (g.mono) {
        // In a one-bit bitmap a set bit is white, so the bit is inverted.
        ink = !((bits[row * stride + col / 8] >> (7 - col % 8)) & 1);
      } else {
        std::uint32_t v;
        std::memcpy(&v, bits + row * stride + 4 * col, 4);
        // White is accepted with a top byte of 0x00 or 0xFF; any other value counts as ink,
        // including 0x80FFFFFF.
        ink = v != 0xFFFFFFFFu && v != 0x00FFFFFFu;
      }
      if (ink) line[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
    }
  }
}

} // namespace

// The page entries point into pFormData, so both buffers go together. May be called when nothing
// is loaded, since free accepts null. Clearing dwJobHeaderLength also discards a held-back header,
// which emit then no longer sends.
void release_form(APPDEV *pdev) {
  std::free(pdev->pFormData);
  std::free(pdev->pFormPages);
  pdev->pFormData = nullptr;
  pdev->dwFormDataSize = 0;
  pdev->pFormPages = nullptr;
  pdev->wFormPageCount = 0;
  pdev->wLastFormPage = 0;
  pdev->wCurrentFormPage = 0;
  pdev->dwJobHeaderLength = 0;
}

// Every failure returns false with no form left in the PDEV, because the earlier one is released
// first and later failures release what was stored.
bool form_print_start(COMMAND_CONTEXT *c) {
  APPDEV *pdev = c->pPdev;
  JOB_SETTINGS &s = *c->pSettings;
  release_form(pdev);
  auto path = jobsettings::UsableFormPath(s);
  if (!path) return false;
  std::vector<BYTE> file;
  {
    // The enclosing block closes the stream before the file may be removed below.
    std::ifstream in(*path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure. The upper limit also keeps the size within the DWORD that stores
    // it.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFormFileSize) return false;
    in.seekg(0);
    file.resize(static_cast<std::size_t>(size));
    if (size && !in.read(reinterpret_cast<char *>(file.data()), size)) return false;
  }
  // The whole form is checked before any of it is sent, so a broken file
  // sends nothing; only a form that was read is deleted (bit 0x10).
  auto form = parse_form(file);
  // The page count is stored in a WORD, and the first page is used below, so the list must hold 1
  // to 65535 entries.
  if (!form || form->pages.empty() || form->pages.size() > 0xFFFF) return false;
  if (s.nFormMode & 0x10) std::remove(path->c_str());
  pdev->pFormData = static_cast<BYTE *>(std::malloc(file.size()));
  pdev->pFormPages = static_cast<FORM_PAGE *>(std::calloc(form->pages.size(), sizeof(FORM_PAGE)));
  if (!pdev->pFormData || !pdev->pFormPages) {
    release_form(pdev);
    return false;
  }
  std::memcpy(pdev->pFormData, file.data(), file.size());
  pdev->dwFormDataSize = static_cast<DWORD>(file.size());
  for (std::size_t i = 0; i < form->pages.size(); ++i) {
    FORM_PAGE &page = pdev->pFormPages[i];
    page.wPageId = form->pages[i].id;
    // Points into the PDEV's copy, not into `file`, which is gone when this function returns.
    page.pPageSetup = pdev->pFormData + form->pages[i].offset;
    std::memcpy(page.PageSetup, form->pages[i].payload, sizeof page.PageSetup);
    std::memcpy(page.szColourOrder, form->pages[i].order, sizeof page.szColourOrder);
  }
  pdev->wFormPageCount = static_cast<WORD>(form->pages.size());
  pdev->wLastFormPage = form->last_page;
  // A negative nFormPage pins one form page: its low 16 bits are the id, so -32767 selects page
  // 0x8001. Otherwise the job starts with the form's first page.
  pdev->wCurrentFormPage = s.nFormPage < 0 ? static_cast<WORD>(s.nFormPage) : form->pages.front().id;
  for (const FormCommand &cmd : form->commands) {
    // cmd.size leaves out the dot-count record, so the records stay in the library. The commands
    // go straight to the printer rather than through emit, which would hold back or reorder
    // commands by role in these modes.
    if (!write_all(c->hPrinter, std::span<const BYTE>(file).subspan(cmd.offset, cmd.size))) {
      release_form(pdev);
      return false;
    }
  }
  return true;
}

// True with bFormMatch false means that the form has no such page and the page prints without one;
// false means that no form is loaded, the command is too short or the geometry differs.
bool form_print_page(COMMAND_CONTEXT *c, std::span<BYTE> page) {
  APPDEV *pdev = c->pPdev;
  const JOB_SETTINGS &s = *c->pSettings;
  if (!pdev->pFormPages) return false;
  if (s.nFormPage < 0) pdev->wCurrentFormPage = static_cast<WORD>(s.nFormPage);
  c->dwFormLineCounter = 0; // the page's block position
  // Stays 0 until emit calls set_plane_mapping, just before it sends the held-back header at the
  // page's first block announcement.
  c->dwFormPlaneMapping = 0;
  const FORM_PAGE *form = find_page(pdev, pdev->wCurrentFormPage);
  c->bFormMatch = form != nullptr;
  if (!form) return true;
  // Four bytes of command head plus the 40 payload bytes, which covers the highest offset read
  // below.
  if (page.size() < 44) return false;
  // Command bytes counted from the ESC; the form's p command has 40 payload bytes.
  const BYTE *f = form->pPageSetup;
  auto u16 = [](const BYTE *p, int at) { return p[at] | p[at + 1] << 8; };
  // Byte 4 may differ in bit 0x10 alone: 0x01 fits 0x11 but not 0x03.
  bool fits = (page[4] == f[4] || (page[4] ^ f[4]) == 0x10);
  for (int at : {10, 12, 14, 16}) fits = fits && u16(page.data(), at) == u16(f, at);
  // One-sided: where the form has bit 0x8 set the page must have it too, while a page that has it
  // alone still fits.
  for (int at : {23, 34, 36}) fits = fits && !((f[at] & 0x8) && !(page[at] & 0x8));
  if (!fits) {
    tell_user_who_printed(c);
    release_form(pdev);
    return false;
  }
  // The page has the bit and the form does not, so it is cleared in the caller's buffer to agree
  // with the form.
  if ((page[23] & 0x8) && !(f[23] & 0x8)) page[23] &= static_cast<BYTE>(~0x8);
  return true;
}

// Without a form page the mapping stays as it is and the call succeeds. An incompatible pair
// releases the form and returns false, which makes emit stop before the header is sent.
bool set_plane_mapping(COMMAND_CONTEXT *c) {
  APPDEV *pdev = c->pPdev;
  const FORM_PAGE *form = find_page(pdev, pdev->wCurrentFormPage);
  if (!form) return true;
  const int mapping = mapping_of(page_order(*c->pSettings), form->szColourOrder);
  if (mapping < 0) {
    std::u16string text = mismatch_text(c);
    MessageBoxW(nullptr, text.c_str(), u"Korvo QM-R7700", MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
    release_form(pdev);
    return false;
  }
  c->dwFormPlaneMapping = static_cast<DWORD>(mapping);
  return true;
}

bool form_send_knockout(COMMAND_CONTEXT *c, const BandGeometry &g, DWORD lines, bool last_band) {
  std::span<BYTE> mask(c->pFormMaskLine, std::size_t{lines} * g.line_bytes);
  if (!c->pFormMaskLine || !c->pFormColumnDots) return false;
  build_mask(c, g, lines, mask);
  // A blank mask is not sent but added to the pending skip, which goes out before the next raster
  // block or, on the last band, at once; otherwise later blocks would land in the wrong position.
  if (all_zero(mask)) {
    ++c->nBlankBlocks;
    return last_band ? send_pending_skip(c) : true;
  }
  if (!send_pending_skip(c)) return false;
  count_block_dots(mask, g.line_bytes, c->RasterGeometry[kGeoStart], c->pFormColumnDots, nullptr);
  return send_raster(c, mask);
}

// Sends nothing: it only adds the dot counts of the form blocks that fall on this band to the
// column counters and moves the position on.
bool form_merge_white_band(COMMAND_CONTEXT *c, DWORD lines) {
  APPDEV *pdev = c->pPdev;
  const DWORD planes = static_cast<DWORD>(c->pSettings->color.nPlanes);
  const FORM_PAGE *form = c->bFormMatch ? find_page(pdev, pdev->wCurrentFormPage) : nullptr;
  if (form) {
    const DWORD per_band = form_blocks_per_band(c);
    const DWORD p = c->dwFormLineCounter;
    // For a black page p counts bands, so it is scaled by the form's blocks per band: after 3
    // bands on a CMYK form the next blocks are 13 to 16. For equal orders p already counts blocks:
    // after 2 CMYK bands p is 8 and the next block is 9.
    const DWORD first = c->dwFormPlaneMapping == 2 ? 4 * p + 1 : c->dwFormPlaneMapping == 3 ? 6 * p + 1 : p + 1;
    const DWORD count = c->dwFormPlaneMapping == 2 || c->dwFormPlaneMapping == 3 ? per_band : planes;
    auto blocks = locate(c, *form, first, count, c->pPdev->nBandHeight > 0 ? lines : 0);
    // When the counts differ the form has more planes than the page, and the index in the form's
    // own order is the slot.
    for (DWORD i = 0; i < count; ++i) add_record(c, count == planes ? plane_slot(c, i) : i, blocks[i]);
  }
  c->dwFormLineCounter += planes;
  return true;
}

bool form_merge_band(COMMAND_CONTEXT *c, const BandGeometry &g, DWORD lines, bool last_band) {
  APPDEV *pdev = c->pPdev;
  const JOB_SETTINGS &s = *c->pSettings;
  const DWORD planes = static_cast<DWORD>(s.color.nPlanes);
  const DWORD mapping = c->dwFormPlaneMapping;
  // The page has one plane here while the form has four or six, so the form's colour planes need
  // handling of their own below.
  const bool black_over_colour = mapping == 2 || mapping == 3;
  const bool masked = s.dwFormSubMode == 2;
  const FORM_PAGE *form = find_page(pdev, pdev->wCurrentFormPage);
  if (!form) return false;
  const std::size_t block_bytes = std::size_t{lines} * g.line_bytes;
  const DWORD p = c->dwFormLineCounter;
  const DWORD per_band = black_over_colour ? (mapping == 2 ? 4 : 6) : planes;
  const DWORD first = mapping == 2 ? 4 * p + 1 : mapping == 3 ? 6 * p + 1 : p + 1;
  auto blocks = locate(c, *form, first, per_band, g.full_lines);

  // form_block is scratch space shared by both lambdas; each unpack overwrites it.
  std::vector<BYTE> mask, form_block(block_bytes);
  if (masked) {
    mask.resize(block_bytes);
    build_mask(c, g, lines, mask);
  }
  // OR a form block into a page block, only where the page has no ink when masked.
  auto merge = [&](std::span<BYTE> page, const FormBlock &b) {
    if (!unpack(b, form_block)) return false;
    // With a mask, form byte 0xF0 under mask 0x30 adds 0xC0; without one, all of 0xF0 is added.
    // The page's own dots are kept either way.
    for (std::size_t i = 0; i < block_bytes; ++i) page[i] |= masked ? form_block[i] & ~mask[i] : form_block[i];
    return true;
  };
  // A form colour plane of a black-only page, sent by the driver itself.
  auto send_form_plane = [&](DWORD slot, const FormBlock &b, bool last) {
    if (!masked) {
      // Without the mask only the dots are counted; the caller adds the block to the pending skip.
      add_record(c, slot, b);
      return true;
    }
    if (!b.found) {
      ++c->nBlankBlocks;
      return last ? send_pending_skip(c) : true;
    }
    if (!unpack(b, form_block)) return false;
    // Removes the form's dots wherever the page has ink, so the page knocks the form out in this
    // plane.
    for (std::size_t i = 0; i < block_bytes; ++i) form_block[i] &= static_cast<BYTE>(~mask[i]);
    return send_block(c, slot, c->RasterGeometry[kGeoStart], form_block, last);
  };

  if (black_over_colour) {
    std::span<BYTE> black(c->pPlanes[0], block_bytes);
    // Form blocks come in the order C, M, Y, K, c, m, so index 3 is the form's black; it joins the
    // page's only plane.
    if (!merge(black, blocks[3])) return false;
    // A CMYKcm form has two planes after black, a CMYK form none. Blocks must go out in the form's
    // order, so these wait until black is sent.
    const DWORD colour_after = mapping == 3 ? 2 : 0;
    for (DWORD i = 0; i < 3; ++i)
      if (!send_form_plane(i, blocks[i], false)) return false;
    if (!masked) c->nBlankBlocks += 3; // the form's C, M and Y are not sent
    // Only the final block of the last band carries the last flag: black on a CMYK form, the
    // second plane after black on a CMYKcm form.
    const bool black_last = last_band && colour_after == 0;
    const bool skipped = c->bBlockSkip && all_zero(black);
    if (skipped) add_record(c, 3, blocks[3]);
    if (!send_block(c, 3, c->RasterGeometry[kGeoStart], black, black_last)) return false;
    for (DWORD i = 0; i < colour_after; ++i)
      if (!send_form_plane(4 + i, blocks[4 + i], last_band && i + 1 == colour_after)) return false;
    if (!masked && colour_after) {
      c->nBlankBlocks += colour_after;
      // No block follows on the last band to carry the pending skip out, so it is sent here.
      if (last_band && !send_pending_skip(c)) return false;
    }
    // A black page has one plane, so the position moves by one per band; the factor 4 or 6 is
    // applied when the blocks are located.
    c->dwFormLineCounter += 1;
    return true;
  }
  for (DWORD i = 0; i < planes; ++i) {
    std::span<BYTE> plane(c->pPlanes[i], block_bytes);
    if (!merge(plane, blocks[i])) return false;
    const DWORD slot = plane_slot(c, i);
    if (c->bBlockSkip && all_zero(plane)) add_record(c, slot, blocks[i]);
    // Each plane has its own start column, at kGeoStart + i, and only the last plane of the last
    // band is flagged as last.
    if (!send_block(c, slot, c->RasterGeometry[kGeoStart + i], plane, last_band && i + 1 == planes)) return false;
  }
  c->dwFormLineCounter += planes;
  return true;
}

// Must run after the page's bands, as they look up the form page by wCurrentFormPage. A pinned
// page is left alone; without a page list the call fails.
bool form_next_page(COMMAND_CONTEXT *c) {
  APPDEV *pdev = c->pPdev;
  if (c->pSettings->nFormPage < 0) return true;
  if (!pdev->pFormPages || pdev->wFormPageCount == 0) {
    release_form(pdev);
    return false;
  }
  // The first page is the fallback: it is taken once the last page is reached, or when the current
  // id is not in the list. Ids 1, 2, 3 with last page 3 run 1, 2, 3, 1.
  WORD next = pdev->pFormPages[0].wPageId;
  if (pdev->wCurrentFormPage < pdev->wLastFormPage) {
    // Stops one entry early so that i + 1 stays inside the list.
    for (WORD i = 0; i + 1 < pdev->wFormPageCount; ++i)
      if (pdev->pFormPages[i].wPageId == pdev->wCurrentFormPage) {
        next = pdev->pFormPages[i + 1].wPageId;
        break;
      }
  }
  pdev->wCurrentFormPage = next;
  return true;
}

} // namespace gd
