// MCC4Execution on a 5124-pixel line (the head at 1200 dpi) for the main
// settings (default, lookup table, dither, plain diffusion, black only) on
// white, label-like and photo-like content, beside a plain copy of the line's
// bytes measured in the same run; a summary gives ns per pixel and the ratio.
#include "QR770CC.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 5124;

MCC4_PARAM base_param() {
  MCC4_PARAM p{};
  p.color = DefaultColorBlock();
  p.dwWidth = kWidth;
  p.dwInFormat = MCC4_IN_INTERLEAVED;
  return p;
}

enum class Setting { Default, LookupTable, Dither, PlainDiffusion, BlackOnly };
enum class Content { White, Label, Photo };

MCC4_PARAM param_for(Setting s) {
  MCC4_PARAM p = base_param();
  switch (s) {
  case Setting::Default: break;
  case Setting::LookupTable: p.color.nMatching = 0; p.color.nMatchingSub = 1; break;
  case Setting::Dither: p.color.nHalftone = 1; break;
  case Setting::PlainDiffusion: p.color.nHalftone = 2; break;
  case Setting::BlackOnly: p.color.nPlanes = 1; break;
  }
  return p;
}

using Line = std::vector<uint8_t>;

void put(Line &l, uint32_t x, uint8_t r, uint8_t g, uint8_t b) {
  l[4 * x] = r;
  l[4 * x + 1] = g;
  l[4 * x + 2] = b;
  l[4 * x + 3] = 0;
}

// Pages of lines, cycled through so that every line number sees new content.
std::vector<Line> make_lines(Content content) {
  std::vector<Line> lines;
  std::mt19937 rng(1234);
  if (content == Content::White) {
    lines.assign(1, Line(4 * kWidth, 255));
    return lines;
  }
  if (content == Content::Label) {
    // Bands of a label, each with a few flat colours on white: black text and
    // bars, a red logo with black, a blue and yellow stripe, grey panels with
    // black. Runs of 3 to 400 pixels, hard edges.
    static const uint8_t palette[][3] = {{255, 255, 255}, {0, 0, 0}, {200, 20, 30}, {30, 60, 160},
                                         {250, 210, 20}, {128, 128, 128}};
    static const int bands[4][3] = {{0, 1, 1}, {0, 2, 1}, {0, 3, 4}, {0, 5, 1}};
    for (int y = 0; y < 64; ++y) {
      const int *band = bands[(y / 8) % 4];
      Line l(4 * kWidth);
      uint32_t x = 0;
      while (x < kWidth) {
        int colour = band[rng() % 3];
        uint32_t run = colour == 0 ? 40 + rng() % 360 : 3 + rng() % 120;
        for (uint32_t i = 0; i < run && x < kWidth; ++i, ++x)
          put(l, x, palette[colour][0], palette[colour][1], palette[colour][2]);
      }
      lines.push_back(std::move(l));
    }
    return lines;
  }
  // Photo: smooth image structure plus sensor noise; every pixel differs from
  // its neighbour, and 512 lines keep earlier results from repeating soon.
  for (int y = 0; y < 512; ++y) {
    Line l(4 * kWidth);
    for (uint32_t x = 0; x < kWidth; ++x) {
      double u = x / static_cast<double>(kWidth), v = y / 512.0;
      double r = 128 + 100 * std::sin(6.0 * u + 2.0 * v), g = 120 + 90 * std::sin(4.0 * v - 3.0 * u + 1.0),
             b = 110 + 80 * std::cos(5.0 * u * v + 2.0 * u);
      auto px = [&](double c) {
        return static_cast<uint8_t>(std::clamp(c + static_cast<double>(rng() % 9) - 4.0, 0.0, 255.0));
      };
      put(l, x, px(r), px(g), px(b));
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

const std::vector<Line> &lines_for(Content c) {
  static std::map<Content, std::vector<Line>> cache;
  auto it = cache.find(c);
  if (it == cache.end()) it = cache.emplace(c, make_lines(c)).first;
  return it->second;
}

void set_per_pixel(benchmark::State &state) {
  state.counters["ns_per_pixel"] =
      benchmark::Counter(kWidth * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyLine(benchmark::State &state) {
  const auto &lines = lines_for(Content::Photo);
  Line dst(4 * kWidth);
  size_t i = 0;
  for (auto _ : state) {
    std::memcpy(dst.data(), lines[i].data(), 4 * kWidth);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
    i = (i + 1) % lines.size();
  }
  set_per_pixel(state);
}

void BM_Execution(benchmark::State &state, Setting setting, Content content) {
  MCC4_PARAM p = param_for(setting);
  MCC4_CONTEXT *ctx = MCC4Init(&p);
  if (!ctx) {
    state.SkipWithError("MCC4Init failed");
    return;
  }
  std::vector<Line> lines = lines_for(content); // a copy: the call may rewrite its input
  std::vector<uint8_t> out(4 * ((kWidth + 7) / 8));
  size_t i = 0;
  int line = 0;
  for (auto _ : state) {
    std::memset(out.data(), 0, out.size()); // as the caller does before every line
    p.nLine = line++;
    if (MCC4Execution(ctx, lines[i].data(), out.data()) != 1) {
      state.SkipWithError("MCC4Execution failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    i = (i + 1) % lines.size();
  }
  MCC4Close(ctx);
  set_per_pixel(state);
}

// Collects ns per pixel to print the ratios against the copy at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      auto it = r.counters.find("ns_per_pixel");
      if (it != r.counters.end() && r.run_type == Run::RT_Iteration) order_.push_back({r.benchmark_name(), it->second.value});
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double copy = 0;
    for (auto &[name, ns] : order_)
      if (name.find("CopyLine") != std::string::npos) copy = ns;
    std::printf("\n%-44s %12s %10s\n", "case", "ns/pixel", "x copy");
    for (auto &[name, ns] : order_) std::printf("%-44s %12.3f %10.1f\n", name.c_str(), ns, copy > 0 ? ns / copy : 0.0);
  }

private:
  std::vector<std::pair<std::string, double>> order_;
};

} // namespace

// --lines=SETTING/CONTENT/N runs N lines of one case and nothing else, for
// counting instructions under callgrind (stable where timings are not).
int run_lines(const std::string &spec, Setting s, Content c) {
  size_t slash = spec.rfind('/');
  int n = std::atoi(spec.c_str() + slash + 1);
  MCC4_PARAM p = param_for(s);
  MCC4_CONTEXT *ctx = MCC4Init(&p);
  if (!ctx) return 1;
  std::vector<Line> lines = lines_for(c);
  std::vector<uint8_t> out(4 * ((kWidth + 7) / 8));
  uint64_t hash = 14695981039346656037ull; // FNV-1a of every output line, to compare builds
  for (int i = 0; i < n; ++i) {
    std::memset(out.data(), 0, out.size());
    p.nLine = i;
    if (MCC4Execution(ctx, lines[i % lines.size()].data(), out.data()) != 1) return 1;
    for (uint8_t v : out) hash = (hash ^ v) * 1099511628211ull;
  }
  MCC4Close(ctx);
  std::printf("%s: %d lines, output hash %016llx\n", spec.c_str(), n, static_cast<unsigned long long>(hash));
  return 0;
}

int main(int argc, char **argv) {
  benchmark::RegisterBenchmark("CopyLine", BM_CopyLine);
  const std::pair<Setting, const char *> settings[] = {{Setting::Default, "default"},
                                                       {Setting::LookupTable, "lookup_table"},
                                                       {Setting::Dither, "ordered_dither"},
                                                       {Setting::PlainDiffusion, "error_diffusion"},
                                                       {Setting::BlackOnly, "black_only"}};
  const std::pair<Content, const char *> contents[] = {
      {Content::White, "white"}, {Content::Label, "label"}, {Content::Photo, "photo"}};
  for (auto [s, sname] : settings)
    for (auto [c, cname] : contents)
      benchmark::RegisterBenchmark((std::string("Execution/") + sname + "/" + cname).c_str(),
                                   [s = s, c = c](benchmark::State &st) { BM_Execution(st, s, c); });
  if (argc == 2 && std::strncmp(argv[1], "--lines=", 8) == 0) {
    std::string spec = argv[1] + 8;
    for (auto [s, sname] : settings)
      for (auto [c, cname] : contents)
        if (spec.rfind(std::string(sname) + "/" + cname + "/", 0) == 0) return run_lines(spec, s, c);
    std::fprintf(stderr, "unknown case: %s\n", spec.c_str());
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
