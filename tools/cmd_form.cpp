// qr770 form info FILE.ofe [--inch]: the pages of a recorded form file, as the
// information box of the overlay page shows them: each page's id, paper kind,
// six sizes in dots and millimetres (or inches) and the resolution, in the
// device file's texts.
#include "command.h"
#include "decode.h"

#include "QR770DI.h"
#include "win/text.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {

// Decodes a recorded form and prints every page with labels fetched by id from the device file.
// info() first checks that the job is a form and has its job end, then creates a Texts object,
// which keeps the device file mapped until info() returns and has to pass ok() before lookups. For
// each page, kind_text() turns the kind into a text id, and the sizes in dots are converted with
// the page's resolution and set into a fetched template by size_line().
class Texts {
public:
  Texts() : h_(DifmMapper(DIFM_ALL_SECTIONS, u"Korvo QM-R7700")) {}
  ~Texts() {
    if (h_) DifmUnMapper(DIFM_ALL_SECTIONS, h_);
  }
  bool ok() const { return h_ != nullptr; }
  std::string operator()(DWORD id) const {
    DWORD length = 0;
    // Called without a buffer to learn the length in bytes; the string then gets length / 2 units
    // and one spare, so 10 bytes give 6.
    DifmGetRealDataStr(h_, id, nullptr, &length);
    std::u16string text(length / 2 + 1, u'\0');
    // A failed lookup gives an empty string, so the page is still printed, without that label.
    if (!DifmGetRealDataStr(h_, id, text.data(), &length)) return {};
    text.resize(length / 2);
    while (!text.empty() && text.back() == 0) text.pop_back();
    return win::narrow(text);
  }

private:
  DIFM_HANDLE h_;
};

// Kinds 2 and 7 share a text, and a kind not listed here gets 4809.
DWORD kind_text(int kind) {
  switch (kind) {
  case 0: return 4792;
  case 1: return 4794;
  case 2: case 7: return 4808;
  case 3: return 4795;
  case 16: return 4803;
  case 17: return 4805;
  case 19: return 4804;
  default: return 4809;
  }
}

// "%d dots (%s mm)" with the dot value and the converted value.
std::string size_line(const std::string &format, int dots, double value) {
  char number[32];
  std::snprintf(number, sizeof number, "%.2f", value);
  const std::string &f = format;
  std::string result;
  // Placeholders are replaced by hand, so a template from the device file is not used as a printf
  // format. With 4960 dots at 600 dpi, "%d dots (%s mm)" becomes "4960 dots (209.97 mm)". The
  // extra ++i steps over the second character of the placeholder.
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f.compare(i, 2, "%d") == 0) result += std::to_string(dots), ++i;
    else if (f.compare(i, 2, "%s") == 0) result += number, ++i;
    else result += f[i];
  }
  return result;
}

int info(const qr770cli::Args &args) {
  std::string path;
  bool inch = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--inch") inch = true;
    else if (path.empty()) path = args[i];
    else return qr770cli::fail("unexpected argument " + args[i]);
  }
  if (path.empty()) return qr770cli::fail("usage: qr770 form info FILE.ofe [--inch]");
  std::ifstream in(path, std::ios::binary);
  if (!in) return qr770cli::fail("cannot read " + path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::string error;
  auto job = qr770decode::decode(bytes, &error);
  if (!job) return qr770cli::fail(path + ": " + error);
  if (!job->form) return qr770cli::fail(path + ": not a form file");
  if (!job->job_ended) return qr770cli::fail(path + ": the form has no job end");
  Texts text;
  if (!text.ok()) return qr770cli::fail("cannot open the device file");
  std::cout << "form \"" << job->form_name << "\", " << job->pages.size() << " page(s)\n";
  for (const auto &page : job->pages) {
    const auto &s = page.setup;
    // Any resolution other than 1200 counts as 600, so the divisor below cannot be zero.
    const int dpi = s.x_resolution == 1200 ? 1200 : 600; // payload bytes 30..31 = 4, 176
    char id[16];
    std::snprintf(id, sizeof id, "%04x", s.form_page_id);
    std::cout << "\n" << text(4810) << id << "\n" << text(4813) << text(kind_text(s.kind)) << "\n";
    const std::string format = text(inch ? 4819 : 4818);
    const struct {
      DWORD label;
      int dots;
    } sizes[] = {{4811, s.paper_length}, {4812, s.paper_width}, {4814, s.top},
                 {4815, s.printable_length}, {4816, s.left}, {4817, s.printable_width}};
    for (const auto &size : sizes) {
      // 7016 dots at 600 dpi are 11.69 inches or 297.01 mm. The cast matters: whole-number
      // division would give 11.
      const double value = inch ? size.dots / static_cast<double>(dpi) : size.dots * 25.4 / dpi;
      std::cout << text(size.label) << size_line(format, size.dots, value) << "\n";
    }
    std::cout << text(4820) << text(dpi == 1200 ? 4822 : 4821) << "\n";
  }
  return 0;
}

int run(const qr770cli::Args &args) {
  if (!args.empty() && args[0] == "info") return info(args);
  return qr770cli::fail("usage: qr770 form info FILE.ofe [--inch]");
}

const qr770cli::Registrar registrar({"form", "form info FILE.ofe [--inch]",
                                     "list the pages of a recorded form file: kind, sizes and resolution", run});

} // namespace
