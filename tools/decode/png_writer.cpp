// A decoded page as an 8-bit RGB PNG: every ink takes away its share of the
// white paper (cyan red, magenta green, yellow blue, black all three; the
// light inks half as much). The knock-out plane does not print.
#include "decode.h"

#include <png.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace qr770decode {
namespace {

struct Image {
  int width, height;
  std::function<void(int, png_byte *)> row; // fills row y
};

// libpng reports errors by longjmp: this frame holds no locals that change.
bool encode(FILE *file, const Image *image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row(static_cast<std::size_t>(image->width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image->width, image->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image->height; ++y) {
    image->row(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

} // namespace

bool write_png(const Page &page, const std::string &path, std::string *error) {
  std::string scratch;
  if (!error) error = &scratch;
  int width = page.setup.printable_width;
  for (const Plane &p : page.planes)
    if (p.line_bytes * 8 < width || width <= 0) width = p.line_bytes * 8;
  if (width <= 0) width = page.setup.line_bytes * 8;
  const int height = page.lines;
  if (width <= 0 || height <= 0) return *error = "the page has nothing to show", false;

  // What each ink leaves of red, green and blue (out of 256).
  struct Ink {
    const Plane *plane;
    int keep[3];
  };
  std::vector<Ink> inks;
  for (const Plane &p : page.planes) {
    switch (p.ink) {
    case 'C': inks.push_back({&p, {0, 256, 256}}); break;
    case 'M': inks.push_back({&p, {256, 0, 256}}); break;
    case 'Y': inks.push_back({&p, {256, 256, 0}}); break;
    case 'K': inks.push_back({&p, {0, 0, 0}}); break;
    case 'c': inks.push_back({&p, {128, 256, 256}}); break;
    case 'm': inks.push_back({&p, {256, 128, 256}}); break;
    default: break;
    }
  }
  Image image{width, height, [&](int y, png_byte *row) {
                for (int x = 0; x < width; ++x) {
                  int rgb[3] = {255, 255, 255};
                  for (const Ink &ink : inks)
                    if (ink.plane->dot(x, y))
                      for (int i = 0; i < 3; ++i) rgb[i] = rgb[i] * ink.keep[i] / 256;
                  for (int i = 0; i < 3; ++i) row[static_cast<std::size_t>(x) * 3 + i] = static_cast<png_byte>(rgb[i]);
                }
              }};
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return *error = "cannot create " + path, false;
  if (!encode(file.get(), &image)) return *error = "cannot write " + path, false;
  return true;
}

} // namespace qr770decode
