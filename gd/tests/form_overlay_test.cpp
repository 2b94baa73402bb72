// Form overlays end to end: a page recorded into a form file, later jobs
// printed over it in each mode and sub-mode, read back through the decoder;
// the page cycling and pinning, the file deleted after it is read, refused
// pages with their messages, and broken form files that send nothing.
#include "print_fixture.h"

#include "overlay_check.h"
#include "win/user.h"

#include <filesystem>

namespace gdtest {
namespace {

constexpr INT kRecord = static_cast<INT>(0x80000001u);
constexpr INT kMerge = static_cast<INT>(0x80000002u);
constexpr INT kFormFirst = static_cast<INT>(0x80000003u);

// Message boxes and terminal messages, answered with OK and kept.
struct Messages {
  std::vector<std::string> texts, captions;
  static int handle(HWND, LPCWSTR text, LPCWSTR caption, UINT, void *self) {
    auto *m = static_cast<Messages *>(self);
    m->texts.push_back(narrow(text));
    m->captions.push_back(narrow(caption));
    return IDOK;
  }
};

class Forms : public PrintPath {
protected:
  void SetUp() override {
    PrintPath::SetUp();
    QrSetMessageBoxHandler(&Messages::handle, &messages);
    form = root + "/label.ofe";
  }
  void TearDown() override {
    QrSetMessageBoxHandler(nullptr, nullptr);
    PrintPath::TearDown();
  }

  JOB_SETTINGS FormSettings(INT mode, DWORD sub_mode = 1, INT page = 0) const {
    JOB_SETTINGS s = PrintSettings();
    s.color.nPlanes = 1;
    s.nFormMode = mode;
    s.dwFormSubMode = sub_mode;
    s.nFormPage = page;
    const std::u16string path = win::widen(form);
    std::memcpy(s.szFormPath, path.c_str(), (path.size() + 1) * 2);
    std::memcpy(s.szFormName, u"Label", 12);
    return s;
  }

  // Records `pages` into the form file; the printer receives nothing.
  void Record(const std::vector<Draw> &pages, const JOB_SETTINGS *base = nullptr) {
    JOB_SETTINGS s = base ? *base : FormSettings(kRecord);
    s.nFormMode = kRecord;
    bool ok = false;
    Bytes sent = Print(s, pages, {}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sent.empty()) << "a recorded job sends nothing to the printer";
  }

  // The last page of a decoded job (the job's own, after the form's pages).
  static const qr770decode::Page &LastPage(const qr770decode::Job &job) { return job.pages.back(); }

  Messages messages;
  std::string form;
};

const int top = 11; // the top feed of a 2 mm margin at 600 dpi
const Draw form_box = rectangle(100, 100, 300, 300, 0x000000);
const Draw page_box = rectangle(600, 200, 800, 400, 0x000000);

// The recorded file: header, the job's commands with a dot-count record after
// each raster command, the page id in the page set-up; decoded as a form.
TEST_F(Forms, RecordedFormReadsBack) {
  Record({form_box, page_box});
  Bytes file = read_file(form);
  ASSERT_GT(file.size(), 76u);
  EXPECT_EQ(show(Bytes(file.begin(), file.begin() + 8)), "92 00 8C 00 99 00 8C 00 ");
  std::string error;
  auto job = qr770decode::decode(file, &error);
  ASSERT_TRUE(job) << error;
  EXPECT_TRUE(job->form);
  EXPECT_EQ(job->form_name, "Label");
  ASSERT_EQ(job->pages.size(), 2u);
  EXPECT_EQ(job->pages[0].setup.form_page_id, 0);
  EXPECT_EQ(job->pages[1].setup.form_page_id, 1);
  const auto *k = job->pages[0].plane('K');
  ASSERT_NE(k, nullptr);
  EXPECT_GT(k->dots(), 0u);
  EXPECT_EQ(k->dots(), k->dots(100, 100 + top, 300, 300 + top));
  EXPECT_TRUE(job->job_ended);
}

// Printing over the form: mode 3 sends the form's commands first and the
// page unchanged; mode 2 merges the form's blocks into the page's (sub-mode
// 1: OR; sub-mode 2: only where the page is white); mode 3 with sub-mode 2
// adds the knock-out plane X, set exactly where the page has ink.
TEST_F(Forms, PrintingOverAForm) {
  const Draw overlap = rectangle(200, 200, 400, 400, 0x000000); // covers a quarter of the form's box
  JOB_SETTINGS plain = PrintSettings();
  plain.color.nPlanes = 1;
  auto alone = Decode(Print(plain, {overlap}, {}));
  ASSERT_EQ(alone.pages.size(), 1u);
  const auto &alone_k = *alone.pages[0].plane('K');

  Record({form_box});
  auto recorded = qr770decode::decode(read_file(form), nullptr);
  ASSERT_TRUE(recorded);
  const auto &form_k = *recorded->pages[0].plane('K');

  struct Row {
    const char *name;
    INT mode;
    DWORD sub_mode;
  } rows[] = {{"mode 3", kFormFirst, 1}, {"mode 2, OR merge", kMerge, 1}, {"mode 2, where the page is white", kMerge, 2},
              {"mode 3, knock-out plane", kFormFirst, 2}};
  for (const Row &row : rows) {
    bool ok = false;
    auto job = Decode(Print(FormSettings(row.mode, row.sub_mode), {overlap}, {}, &ok));
    ASSERT_TRUE(ok) << row.name;
    ASSERT_EQ(job.pages.size(), 2u) << row.name << ": the form's page, then the job's";
    const auto &page = LastPage(job);
    const auto *k = page.plane('K');
    ASSERT_NE(k, nullptr) << row.name;
    // The form's page as the printer received it is the recorded one.
    EXPECT_TRUE(job.pages[0].plane('K')->bits == form_k.bits) << row.name;
    // The page's first band (page rows 0..113) is white: it is fed, and the
    // form's blocks under it are not merged (they count in the peak data only).
    const int ink = 114 + top;
    const std::size_t form_only = form_k.dots(100, ink, 200, 300 + top) + form_k.dots(200, ink, 300, 200 + top);
    const std::size_t page_only = alone_k.dots(300, 200 + top, 400, 400 + top) + alone_k.dots(200, 300 + top, 300, 400 + top);
    const std::size_t both = k->dots(200, 200 + top, 300, 300 + top);
    EXPECT_EQ(k->dots(300, 200 + top, 400, 400 + top) + k->dots(200, 300 + top, 300, 400 + top), page_only)
        << row.name << ": the page's own dots stay";
    if (row.mode == kMerge) {
      EXPECT_EQ(k->dots(100, ink, 200, 300 + top) + k->dots(200, ink, 300, 200 + top), form_only)
          << row.name << ": the form's dots where the page is white";
      EXPECT_EQ(k->dots(0, 0, 5000, ink), 0u) << row.name << ": nothing in the white band";
      if (row.sub_mode == 1) {
        std::size_t either = 0;
        for (int y = 200 + top; y < 300 + top; ++y)
          for (int x = 200; x < 300; ++x) either += form_k.dot(x, y) || alone_k.dot(x, y);
        EXPECT_EQ(both, either) << row.name << ": OR of both in the overlap";
      } else {
        EXPECT_EQ(both, alone_k.dots(200, 200 + top, 300, 300 + top)) << row.name << ": only the page where it has ink";
      }
    } else {
      EXPECT_EQ(k->dots(), alone_k.dots()) << row.name << ": the page is sent unchanged";
      EXPECT_TRUE(k->bits == alone_k.bits) << row.name;
    }
    const auto *x = page.plane('X');
    if (row.mode == kFormFirst && row.sub_mode == 2) {
      ASSERT_NE(x, nullptr) << row.name;
      EXPECT_EQ(page.colour_order, "KX") << row.name;
      EXPECT_EQ(x->dots(), 200u * 200u) << row.name;
      EXPECT_EQ(x->dots(200, 200 + top, 400, 400 + top), 200u * 200u) << row.name;
    } else {
      EXPECT_EQ(x, nullptr) << row.name;
    }
    EXPECT_TRUE(messages.texts.empty()) << row.name;
  }
  EXPECT_TRUE(std::filesystem::exists(form)) << "the form stays without bit 0x10";
}

// A black-only page over a four-ink form (mode 2): with sub-mode 1 the
// form's colour planes are not sent (a skip of 3 before each black block)
// but their dots count in the peak data; with sub-mode 2 they are sent by
// the driver, C, M and Y before the page's black block.
TEST_F(Forms, BlackPageOverAColourForm) {
  JOB_SETTINGS colour = FormSettings(kRecord);
  colour.color.nPlanes = 4;
  Record({rectangle(100, 250, 300, 350, 0x0000FF)}, &colour); // red: magenta and yellow
  struct Row {
    DWORD sub_mode;
    std::string blocks; // raster and skip commands of the job's own page
  } rows[] = {
      // Bands 2..4 have page ink (page rows 114..455).
      {1, "EfEfEf"},
      // Band 2 lies over a white band of the form (recorded as feed): its C,
      // M and Y are not found and go out as skips; bands 3 and 4 carry the
      // form's C, M and Y blocks (masked by the page), then the page's K.
      {2, "Ef" "ffff" "ffff"},
  };
  for (const Row &row : rows) {
    bool ok = false;
    auto job = Decode(Print(FormSettings(kMerge, row.sub_mode), {page_box}, {}, &ok));
    ASSERT_TRUE(ok) << "sub-mode " << row.sub_mode;
    // The job's own commands follow the form's job end.
    std::size_t at = 0;
    while (at < job.commands.size() && job.commands[at].text.rfind("job end", 0) != 0) ++at;
    std::string letters;
    for (std::size_t i = at + 1; i < job.commands.size(); ++i)
      if (std::string("fFE").find(job.commands[i].letter) != std::string::npos) letters += job.commands[i].letter;
    EXPECT_EQ(letters, row.blocks) << "sub-mode " << row.sub_mode;
    const auto &page = LastPage(job);
    std::uint32_t magenta = 0, cyan = 0;
    for (int b = 0; b < page.peak_blocks; ++b) magenta = std::max(magenta, page.peak[1 * page.peak_blocks + b]),
                                               cyan = std::max(cyan, page.peak[0 * page.peak_blocks + b]);
    EXPECT_GT(magenta, 0u) << "sub-mode " << row.sub_mode << ": the form's magenta counts";
    EXPECT_EQ(cyan, 0u) << "sub-mode " << row.sub_mode;
  }
}

// More pages than the form: the form pages come round again; a negative
// nFormPage pins every page to the form page of its low 16 bits.
TEST_F(Forms, PagesCycleOrArePinned) {
  const Draw left = rectangle(100, 100, 200, 200, 0x000000), right = rectangle(1000, 100, 1100, 200, 0x000000);
  Record({left, right});
  struct Row {
    const char *name;
    INT page;
    std::vector<bool> left_box; // per job page: the form's left box merged in
  } rows[] = {{"cycling", 0, {true, false, true}}, {"pinned to page 1", static_cast<INT>(0xFFFF0001u), {false, false, false}},
              {"pinned to page 0", static_cast<INT>(0xFFFF0000u), {true, true, true}}};
  for (const Row &row : rows) {
    bool ok = false;
    auto job = Decode(Print(FormSettings(kMerge, 1, row.page), {white, white, white}, {}, &ok));
    ASSERT_TRUE(ok) << row.name;
    ASSERT_EQ(job.pages.size(), 5u) << row.name;
    for (int i = 0; i < 3; ++i) {
      // A white page sends no blocks: the merged form shows in the dot
      // counts that the page end reports, not in raster data.
      const auto &page = job.pages[2 + i];
      const std::uint32_t left_peak = page.peak[3 * 40 + (35 + 150 + 1) / 64];
      const std::uint32_t right_peak = page.peak[3 * 40 + (35 + 1050 + 1) / 64];
      EXPECT_EQ(left_peak > 0, row.left_box[i]) << row.name << ", page " << i + 1;
      EXPECT_EQ(right_peak > 0, !row.left_box[i]) << row.name << ", page " << i + 1;
    }
  }
}

// Bit 0x10 of nFormMode: the form file is deleted once it has been read.
TEST_F(Forms, DeletedAfterReading) {
  Record({form_box});
  JOB_SETTINGS s = FormSettings(kFormFirst | 0x10);
  bool ok = false;
  auto job = Decode(Print(s, {page_box}, {}, &ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(job.pages.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(form));
}

// A page that does not fit its form page (another printable width), or a
// four-plane page over a six-ink form: the page fails with message 4791 (to
// the user who printed, captioned with the printer's name; or in a message
// box captioned with the model), and the job is cancelled.
TEST_F(Forms, RefusedPages) {
  Record({form_box});
  const std::string text = "The page does not match the overlay form";
  {
    JOB_SETTINGS s = FormSettings(kMerge);
    s.PaperInfo.dwPrintableWidth -= 100;
    bool ok = true;
    EXPECT_TRUE(Print(s, {page_box}, {}, &ok).empty()) << "the job is cancelled";
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0].substr(0, text.size()), text);
    EXPECT_EQ(messages.captions[0], printer_name);
  }
  {
    // The recorded form's colour order turned into six inks.
    Bytes file = read_file(form);
    for (std::size_t i = 76; i + 16 <= file.size(); ++i)
      if (file[i] == 0x1B && file[i + 1] == 'u' && file[i + 4] == 'K') std::memcpy(&file[i + 4], "CMYKcm\0\0", 8);
    std::ofstream(form, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());
    JOB_SETTINGS s = FormSettings(kMerge);
    s.color.nPlanes = 4;
    messages.texts.clear(), messages.captions.clear();
    bool ok = true;
    // The order is seen at the page's first block: the form went out at the
    // start of the job, none of the page did.
    auto job = Decode(Print(s, {page_box}, {}, &ok));
    EXPECT_EQ(job.pages.size(), 1u) << "only the form's page";
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0].substr(0, text.size()), text);
    EXPECT_EQ(messages.captions[0], "Korvo QM-R7700");
  }
}

// The overlay check: recording needs an existing folder and a ".ofe" name,
// the merge an existing ".ofe" file; a job that fails it sends nothing and
// writes nothing.
TEST_F(Forms, OverlayPathRules) {
  Record({form_box});
  const std::string other = root + "/notes.txt";
  std::ofstream(other) << "keep me";
  struct Row {
    const char *name;
    INT mode;
    std::string path;
    jobsettings::OverlayPath want;
  } rows[] = {
      {"record: existing folder, .ofe", kRecord, root + "/new.ofe", jobsettings::OverlayPath::Good},
      {"record: missing folder", kRecord, root + "/missing/new.ofe", jobsettings::OverlayPath::Bad},
      {"record: not .ofe", kRecord, other, jobsettings::OverlayPath::Bad},
      {"record: upper-case extension", kRecord, root + "/new.OFE", jobsettings::OverlayPath::Bad},
      {"record: no name", kRecord, root + "/.ofe", jobsettings::OverlayPath::Bad},
      {"merge: existing file", kMerge, form, jobsettings::OverlayPath::Good},
      {"merge: missing file", kMerge, root + "/missing.ofe", jobsettings::OverlayPath::Bad},
      {"form first: folder and name", kFormFirst, root + "/missing.ofe", jobsettings::OverlayPath::Good},
      {"off", 0, other, jobsettings::OverlayPath::Off},
  };
  for (const Row &row : rows) {
    JOB_SETTINGS s = FormSettings(row.mode);
    const std::u16string path = win::widen(row.path);
    std::memset(s.szFormPath, 0, sizeof s.szFormPath);
    std::memcpy(s.szFormPath, path.c_str(), path.size() * 2);
    EXPECT_EQ(jobsettings::CheckOverlay(s), row.want) << row.name;
    if (row.mode == kRecord && row.want == jobsettings::OverlayPath::Bad) {
      bool ok = true;
      EXPECT_TRUE(Print(s, {page_box}, {}, &ok).empty()) << row.name;
      EXPECT_FALSE(ok) << row.name;
    }
  }
  EXPECT_EQ(read_file(other).size(), 7u) << "a file that is not a form is never replaced";
}

// Broken or foreign form files fail the start of the job and send nothing.
TEST_F(Forms, BrokenFormFilesSendNothing) {
  Record({form_box});
  const Bytes good = read_file(form);
  // Offset of the first raster command.
  std::size_t raster = 76;
  while (raster + 1 < good.size() && !(good[raster] == 0x1B && good[raster + 1] == 'f')) ++raster;
  ASSERT_LT(raster, good.size());
  struct Row {
    const char *name;
    std::function<Bytes()> make;
  } rows[] = {
      {"missing", [] { return Bytes(); }},
      {"wrong magic", [&] { Bytes b = good; b[0] ^= 1; return b; }},
      {"header only, cut", [&] { return Bytes(good.begin(), good.begin() + 40); }},
      {"other head width", [&] { Bytes b = good; b[72] = 0; return b; }},
      {"no pages", [&] { return Bytes(good.begin(), good.begin() + 76); }},
      {"not ESC where a command starts", [&] { Bytes b = good; b[76] = 0x1C; return b; }},
      {"a length past the end", [&] { return Bytes(good.begin(), good.begin() + raster + 6); }},
      {"raster without its dot-count record", [&] {
         const std::size_t n = good[raster + 2] | good[raster + 3] << 8;
         return Bytes(good.begin(), good.begin() + raster + 4 + n + 100);
       }},
  };
  for (const Row &row : rows) {
    Bytes bytes = row.make();
    std::filesystem::remove(form);
    if (!bytes.empty()) std::ofstream(form, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    bool ok = true;
    Bytes sent = Print(FormSettings(kFormFirst), {page_box}, {}, &ok);
    EXPECT_FALSE(ok) << row.name;
    EXPECT_TRUE(sent.empty()) << row.name << ": " << sent.size() << " bytes sent";
  }
}

} // namespace
} // namespace gdtest
