// The generator's readers: a malformed line stops it with file:line and the
// reason; the optional text tables may be missing; the paper check keeps
// only papers that the user-defined size check would leave unchanged.
#include "sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace fs = std::filesystem;

namespace {

// Every instance gets its own directory, named from two random_device values, so tests that run at
// the same time do not write into each other's files. The destructor removes the directory with
// all its contents, so paths returned by write() are valid only while the TempDir lives.
struct TempDir {
  fs::path path;
  TempDir() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("qr770-difgen-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole test program. A directory that cannot be removed is simply left behind.
    fs::remove_all(path, ec);
  }
  std::string write(const std::string &name, const std::string &text) const {
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
    // closed before a reader opens the path. Binary mode keeps \n as a single byte on platforms
    // that would otherwise translate it.
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
};

using Reader = std::function<void(const std::string &, dif::Writer &)>;
const Reader values = difgen::read_values, templates = difgen::read_templates, messages = difgen::read_messages,
             strings = difgen::read_strings, media = difgen::read_media;
// read_papers takes no Writer, so this wrapper gives it the common Reader signature. Its result is
// dropped because the malformed-line cases look only at the exception.
const Reader papers = [](const std::string &f, dif::Writer &) { difgen::read_papers(f); };

TEST(Sources, MalformedLinesNameFileLineAndReason) {
  struct Case {
    const char *what;
    Reader read;
    std::string text;
    std::string error; // "LINE: reason", expected after "FILE:"
  } cases[] = {
      {"value outside a block", values, "type = u32\n", "1: line outside a [ID] block"},
      {"value before type", values, "[1004]\nvalue = 3\n", "2: value before type"},
      {"unknown type", values, "# c\n[1004]\ntype = u64\n", "3: unknown type 'u64'"},
      {"id out of range", values, "[3000]\ntype = u32\nvalue = 1\n", "1: id 3000 is outside 1000..2999"},
      {"duplicate id", values, "[1004]\ntype = u32\nvalue = 1\n[1004]\ntype = u32\nvalue = 2\n", "4: id 1004 is defined twice"},
      {"number too big for u16", values, "[1001]\ntype = u16\nvalue = 70000\n", "3: value 70000 is out of range"},
      {"pair with one number", values, "[1006]\ntype = u32x2\nvalue = 600\n", "3: expected 2 number(s)"},
      {"text too long", values, "[1000]\ntype = wstr4\nvalue = abcd\n", "3: text is longer than 3 characters"},
      {"block without value", values, "[1004]\ntype = u32\n", "1: record 1004 has no value"},
      {"template without bytes", templates, "6000\t\tjob\n", "1: template has no bytes"},
      {"template bad hex", templates, "# x\n6000\t1B 4G\tjob\n", "2: '4G' is not a hex byte"},
      {"template id range", templates, "5999\t1B\tx\n", "1: id 5999 is outside 6000..7999"},
      {"message field count", messages, "4000\t0x10\t0x0\tonly text\n", "1: expected 5 tab-separated fields, found 4"},
      {"message bad A", messages, "4000\tzz\t0x0\tt\tc\n", "1: value A 'zz' is not a number"},
      {"message B too wide", messages, "4000\t0x0\t0x10000\tt\tc\n", "1: value B 0x10000 is out of range"},
      {"message bad escape", messages, "4000\t0x0\t0x0\ta\\qb\tc\n", "1: unknown escape \\q"},
      {"message id in the string range", messages, "4332\t0x0\t0x0\tt\tc\n", "1: id 4332 is outside 4000..4331"},
      {"string lone backslash", strings, "4400\tends in \\\n", "1: text ends in a lone backslash"},
      {"string with a tab field", strings, "4400\ta\tb\n", "1: expected 2 tab-separated fields, found 3"},
      {"paper unknown field", papers, "[paper]\nid = 1\ncolour = red\n", "3: unknown paper field 'colour'"},
      {"paper missing length", papers, "[paper]\nid = 1\nname = A\nkind = 1\nwidth = 500\n", "1: paper has no length"},
      {"media id 0", media, "[media]\nid = 0\nname = X\n", "1: media id 0 marks an empty record"},
  };
  for (const Case &c : cases) {
    // A new directory and a new Writer for each case mean that a record stored by one case cannot
    // count as a duplicate in the next.
    TempDir dir;
    std::string file = dir.write("source.txt", c.text);
    dif::Writer w;
    try {
      // The reader has to throw. If it returns, the failure is recorded and the loop goes on with
      // the next case; an exception of another type is not caught here and ends the test.
      c.read(file, w);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const difgen::SourceError &e) {
      // For "duplicate id" the second [1004] header is the fourth line of the text, so the wanted
      // prefix is the file path followed by ":4: id 1004 is defined twice".
      std::string want = file + ":" + c.error; // the reason may go on with a hint
      // substr cuts at the end of a shorter message, so a message that is too short compares
      // unequal instead of throwing.
      EXPECT_EQ(std::string(e.what()).substr(0, want.size()), want) << c.what;
    }
  }
}

TEST(Sources, EscapesAndCommentsInTexts) {
  TempDir dir;
  std::string file = dir.write("s.tsv", "# a comment\n\n4400\tline\\nnext\\ttab \\\\ done\n");
  dif::Writer w;
  difgen::read_strings(file, w);
  EXPECT_TRUE(w.has_record(4400));
  // has_record shows only that 4400 was stored, so the decoding itself is checked by calling
  // unescape directly.
  EXPECT_EQ(difgen::unescape("a\\nb\\tc\\\\", file, 1), u"a\nb\tc\\");
}

TEST(Papers, LimitsOfTheUserDefinedSizeCheck) {
  // The base paper is within the limits of kind 1, and a case changes only the fields it is about.
  // With kind 5 the unchanged base must still fail, so there the kind alone is the reason.
  auto base = [](std::uint32_t kind) {
    dif::PaperRecord p;
    p.id = 1, p.name = u"P", p.kind = kind, p.width = 1000, p.length = 1500;
    p.top = p.bottom = 15, p.left = p.right = 27, p.flags = 0x800, p.gap = 30;
    return p;
  };
  // Where the width is tested, the right margin is raised to 120 so that the printable width, 1195
  // - 27 - 120 = 1048, is not the cause of a failure. The offset case adds up in the other
  // direction: 1150 + 30 + 30 = 1210, which is past 1200.
  struct Case {
    const char *what;
    std::function<void(dif::PaperRecord &)> change;
    std::uint32_t kind;
    bool passes;
  } cases[] = {
      {"plain gapped label", [](auto &) {}, 1, true},
      {"width 1195 on kind 0", [](auto &p) { p.width = 1195, p.right = 120; }, 0, false},
      {"width 1195 on kind 1", [](auto &p) { p.width = 1195, p.right = 120; }, 1, true},
      {"width 1201 on kind 1", [](auto &p) { p.width = 1201, p.right = 120; }, 1, false},
      {"left margin 15 on kind 1 (minimum 27)", [](auto &p) { p.left = 15; }, 1, false},
      {"left margin 15 on kind 0", [](auto &p) { p.left = p.right = 15; }, 0, true},
      {"top margin 14", [](auto &p) { p.top = 14; }, 2, false},
      {"gap 24 on kind 0", [](auto &p) { p.gap = 24; }, 0, false},
      {"gap 101 on kind 17", [](auto &p) { p.gap = 101; }, 17, false},
      {"gap ignored without flag 0x800", [](auto &p) { p.gap = 500, p.flags = 0; }, 1, true},
      {"length 5001", [](auto &p) { p.length = 5001; }, 18, false},
      {"printable width beyond the head", [](auto &p) { p.width = 1200, p.left = p.right = 27; }, 7, false},
      {"offsets on kind 0 within limits",
       [](auto &p) { p.flags = 0x3800, p.left = p.right = 15, p.left_offset = p.right_offset = 20; }, 0, true},
      {"left offset 51", [](auto &p) { p.flags = 0x3800, p.left_offset = 51, p.right_offset = 20; }, 16, false},
      {"offsets widen past 1200",
       [](auto &p) { p.flags = 0x3800, p.width = 1150, p.right = 100, p.left_offset = p.right_offset = 30; }, 0, false},
      {"offsets without their flags", [](auto &p) { p.left_offset = 20; }, 1, false},
      {"kind 8: no limits but the head", [](auto &p) { p.left = p.right = p.top = p.bottom = 0, p.width = 500; }, 8, true},
      {"unknown kind", [](auto &) {}, 5, false},
  };
  for (const Case &c : cases) {
    dif::PaperRecord p = base(c.kind);
    c.change(p);
    std::string why = difgen::paper_limit_violation(p);
    // An empty string means that the paper is within its limits; otherwise the string holds the
    // reason, which is printed when the outcome is not the expected one.
    EXPECT_EQ(why.empty(), c.passes) << c.what << ": " << why;
  }
}

// The generator runs as a separate process, so the test sees what a build step sees: the exit
// status, the output file and the error stream.
TEST(Generator, BuildsWithoutTheOptionalTablesAndStopsOnABadPaper) {
  TempDir dir;
  fs::path source = fs::path(QR770_SOURCE_DIR) / "data" / "source";
  for (const char *f : {"capabilities.txt", "defaults.txt", "papers.txt", "media.txt"})
    fs::copy_file(source / f, dir.path / f);
  std::string out = (dir.path / "out.dif").string();
  // Errors go to a file that each run overwrites, so after the second run it holds only that run's
  // message.
  std::string cmd = std::string(DIFGEN) + " " + out + " " + dir.path.string() + " 2>" + (dir.path / "err").string();
  // This is an ASSERT because file_size throws when the output file does not exist.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_GT(fs::file_size(out), 68u);

  // A paper outside its kind's limits fails the build with its line.
  std::ofstream(dir.path / "papers.txt", std::ios::app) << "[paper]\nid = 400\nname = Too Wide\nkind = 0\nwidth = 1195\n"
                                                           "length = 500\ntop = 15\nbottom = 15\nleft = 15\nright = 150\n";
  // The command is unchanged, so the appended paper is what turns success into failure. Its
  // printable width is 1195 - 15 - 150 = 1030, which leaves the total width as the value to be
  // reported.
  EXPECT_NE(std::system(cmd.c_str()), 0);
  std::ifstream err(dir.path / "err");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  // The line number after the colon depends on the length of the copied table, so only the file
  // name is checked.
  EXPECT_NE(message.find("papers.txt:"), std::string::npos) << message;
  EXPECT_NE(message.find("width 1195 is outside 240..1190"), std::string::npos) << message;
}

} // namespace
