// Little CMS stands in for the Windows colour system here: the destination
// profile is opened from the resource bytes and closed again once the
// transforms exist; the gamut table is kept for colour checks.
#include "icm.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

namespace mcc4 {

ColorTransform::~ColorTransform() {
  if (rgb_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(rgb_));
  if (rgba_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(rgba_));
  if (to_lab_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(to_lab_));
  if (gamut_) cmsPipelineFree(static_cast<cmsPipeline *>(gamut_));
}

std::unique_ptr<ColorTransform> ColorTransform::create(const std::string &source_path,
                                                       std::span<const uint8_t> destination,
                                                       bool gamut_checking) {
  cmsHPROFILE dst = cmsOpenProfileFromMem(destination.data(), static_cast<cmsUInt32Number>(destination.size()));
  if (!dst) return nullptr;
  cmsHPROFILE src = cmsOpenProfileFromFile(source_path.c_str(), "r");
  std::unique_ptr<ColorTransform> t(new ColorTransform);
  bool ok = src && cmsGetColorSpace(src) == cmsSigRgbData && cmsGetColorSpace(dst) == cmsSigRgbData;
  if (ok) {
    t->rgb_ = cmsCreateTransform(src, TYPE_RGB_8, dst, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    t->rgba_ = cmsCreateTransform(src, TYPE_RGBA_8, dst, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ok = t->rgb_ && t->rgba_;
  }
  if (ok && gamut_checking) {
    auto *gamut = static_cast<cmsPipeline *>(cmsReadTag(dst, cmsSigGamutTag));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    if (gamut && lab) {
      t->gamut_ = cmsPipelineDup(gamut);
      t->to_lab_ = cmsCreateTransform(src, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    }
    if (lab) cmsCloseProfile(lab);
    // A destination without a gamut table still translates; checks report
    // every colour as inside.
  }
  if (src) cmsCloseProfile(src);
  cmsCloseProfile(dst);
  if (!ok) return nullptr;
  return t;
}

void ColorTransform::translate(const uint8_t *in, uint8_t *scratch, uint32_t width, bool four_byte) const {
  cmsDoTransform(static_cast<cmsHTRANSFORM>(four_byte ? rgba_ : rgb_), in, scratch, width);
}

bool ColorTransform::check_colors(std::span<const uint8_t> rgb, std::span<uint8_t> result) const {
  size_t n = std::min(rgb.size() / 3, result.size());
  if (!to_lab_) {
    std::fill_n(result.begin(), n, 0);
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(to_lab_), &rgb[3 * i], &lab, 1);
    // The gamut table takes Lab scaled to 0..1 as a version 4 table does.
    cmsFloat32Number in[3] = {static_cast<cmsFloat32Number>(lab.L / 100.0),
                              static_cast<cmsFloat32Number>((lab.a + 128.0) / 255.0),
                              static_cast<cmsFloat32Number>((lab.b + 128.0) / 255.0)};
    cmsFloat32Number out[1] = {0};
    cmsPipelineEvalFloat(in, out, static_cast<cmsPipeline *>(gamut_));
    result[i] = static_cast<uint8_t>(std::clamp(std::lround(out[0] * 255.0), 0L, 255L));
  }
  return true;
}

} // namespace mcc4
