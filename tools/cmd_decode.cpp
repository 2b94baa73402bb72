// qr770 decode JOB [--out DIR]: reads a print job's command stream (or a
// recorded form file), checks its framing, prints its commands in order and
// the page set-up fields, and writes a PNG per page of what would print.
#include "command.h"
#include "decode.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {

int run(const qr770cli::Args &args) {
  std::string job_path, out_dir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out") {
      if (i + 1 >= args.size()) return qr770cli::fail("--out needs a folder");
      out_dir = args[++i];
    } else if (job_path.empty() && !args[i].starts_with("--")) {
      job_path = args[i];
    } else {
      return qr770cli::fail("unexpected argument " + args[i]);
    }
  }
  if (job_path.empty()) return qr770cli::fail("usage: qr770 decode JOB [--out DIR]");
  std::ifstream in(job_path, std::ios::binary);
  if (!in) return qr770cli::fail("cannot read " + job_path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::string error;
  auto job = qr770decode::decode(bytes, &error);
  if (!job) return qr770cli::fail(job_path + ": " + error);
  std::cout << qr770decode::listing(*job);
  if (out_dir.empty()) return 0;
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  const std::string stem = std::filesystem::path(job_path).stem().string();
  for (std::size_t i = 0; i < job->pages.size(); ++i) {
    const std::string png = (std::filesystem::path(out_dir) / (stem + "-page-" + std::to_string(i + 1) + ".png")).string();
    if (!qr770decode::write_png(job->pages[i], png, &error)) return qr770cli::fail(error);
    std::cout << "wrote " << png << "\n";
  }
  return 0;
}

const qr770cli::Registrar registrar({"decode", "decode JOB [--out DIR]",
                                     "list a job's commands and page set-up, and draw each page as a PNG", run});

} // namespace
