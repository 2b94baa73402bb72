// Helpers shared by the colour library's tests: a record with the settings
// record's defaults, lines of pixels, and running lines through a context.
#pragma once
#include "QR770CC.h"
#include "context.h"
#include "convert_cache.h"
#include "lifetime.h"
#include "resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace cctest {

inline MCC4_PARAM default_param(uint32_t width = 16) {
  MCC4_PARAM p{};
  p.color = DefaultColorBlock();
  p.dwWidth = width;
  p.dwInFormat = MCC4_IN_INTERLEAVED;
  return p;
}

struct ContextDeleter {
  void operator()(MCC4_CONTEXT *c) const { MCC4Close(c); }
};
using Context = std::unique_ptr<MCC4_CONTEXT, ContextDeleter>;

inline Context make(MCC4_PARAM &p) { return Context(MCC4Init(&p)); }

// A line of 4-byte pixels (R, G, B, unused) of one colour.
inline std::vector<uint8_t> solid_line(uint32_t w, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> line(4u * w);
  for (uint32_t x = 0; x < w; ++x) {
    line[4 * x] = r;
    line[4 * x + 1] = g;
    line[4 * x + 2] = b;
    line[4 * x + 3] = 0;
  }
  return line;
}

// Runs one line; returns the output (cleared beforehand, as the caller does).
inline std::vector<uint8_t> run(MCC4_CONTEXT *ctx, MCC4_PARAM &p, std::vector<uint8_t> line, size_t out_bytes = 0) {
  if (!out_bytes) out_bytes = 4u * p.dwWidth;
  std::vector<uint8_t> out(out_bytes);
  EXPECT_EQ(MCC4Execution(ctx, line.data(), out.data()), 1) << "line " << p.nLine;
  return out;
}

inline const uint8_t *resource(const char *type, int id) {
  auto r = mcc4::find_resource(type, id);
  return r.empty() ? nullptr : r.data();
}

} // namespace cctest
