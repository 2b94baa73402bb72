// Colour management for the ICM path, built on Little CMS: a transform from a
// source RGB profile (file) to a printer profile (memory), relative
// colorimetric, prepared for gamut checking, applied to interleaved lines.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace mcc4 {

class ColorTransform {
public:
  ~ColorTransform();
  // Null when a profile cannot be opened or the transform cannot be made.
  static std::unique_ptr<ColorTransform> create(const std::string &source_path,
                                                std::span<const uint8_t> destination,
                                                bool gamut_checking);
  // Translates width pixels of in (R, G, B[, x] bytes) into scratch; the
  // caller copies the result back.
  void translate(const uint8_t *in, uint8_t *scratch, uint32_t width, bool four_byte) const;
  // For each R, G, B triple: 0 inside the printer's gamut, otherwise how far
  // outside (the destination's gamut table). False without gamut checking.
  bool check_colors(std::span<const uint8_t> rgb, std::span<uint8_t> result) const;

private:
  ColorTransform() = default;
  void *rgb_ = nullptr;   // cmsHTRANSFORM for 3-byte pixels
  void *rgba_ = nullptr;  // and for 4-byte pixels
  void *to_lab_ = nullptr; // source -> Lab, for the gamut check
  void *gamut_ = nullptr;  // cmsPipeline* of the destination's gamut tag
};

} // namespace mcc4
