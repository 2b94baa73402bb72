// Printer model and ICC writing. Inks mix by a Yule-Nielsen modified
// Neugebauer model over the eight colour primaries, black darkens
// multiplicatively; paper white and dot gain depend on media and resolution.
// The output profiles sample this model through the library's own separation
// so that colour management and the tables agree.
#include "profiles.h"
#include "tables.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ccgen {
namespace {

struct Media {
  double paper[3];    // Lab of bare stock
  double gain;        // dot gain at 50 % coverage (fraction)
  double ink_scale;   // chroma of solids relative to gloss
};
const Media kMedia[3] = {
    {{93.0, 0.5, -3.0}, 0.16, 0.90},   // 1: plain paper label
    {{95.5, 0.0, -1.5}, 0.11, 1.00},   // 2: gloss label
    {{91.5, 0.8, 1.5}, 0.20, 0.82},    // 4: matte synthetic
};

// Lab of the overprints on gloss: W, C, M, CM, Y, CY, MY, CMY.
const double kPrimaryLab[8][3] = {
    {95.5, 0, -1.5}, {56, -37, -50}, {48, 74, -3}, {25, 22, -46},
    {89, -5, 93}, {50, -65, 26}, {47, 68, 48}, {22, 2, 1}};

void lab_to_xyz(const double lab[3], double xyz[3]) {
  cmsCIELab l{lab[0], lab[1], lab[2]};
  cmsCIEXYZ x;
  cmsLab2XYZ(cmsD50_XYZ(), &x, &l);
  xyz[0] = x.X; xyz[1] = x.Y; xyz[2] = x.Z;
}

void xyz_to_lab(const double xyz[3], const cmsCIEXYZ *white, double lab[3]) {
  cmsCIEXYZ x{xyz[0], xyz[1], xyz[2]};
  cmsCIELab l;
  cmsXYZ2Lab(white, &l, &x);
  lab[0] = l.L; lab[1] = l.a; lab[2] = l.b;
}

int media_index(int media) { return media == 1 ? 0 : media == 2 ? 1 : 2; }

// Primaries of a media raised to 1 / n, the Yule-Nielsen factor.
const double kYuleNielsen = 2.0;
struct Primaries {
  double root[8][3];
};
const Primaries &primaries(int media) {
  static Primaries table[3];
  static bool made[3];
  int mi = media_index(media);
  if (!made[mi]) {
    const Media &m = kMedia[mi];
    for (int p = 0; p < 8; ++p) {
      double lab[3] = {kPrimaryLab[p][0], kPrimaryLab[p][1] * m.ink_scale, kPrimaryLab[p][2] * m.ink_scale};
      if (p == 0) std::copy(m.paper, m.paper + 3, lab);
      else lab[0] -= 95.5 - m.paper[0];
      double xyz[3];
      lab_to_xyz(lab, xyz);
      for (int i = 0; i < 3; ++i) table[mi].root[p][i] = std::pow(xyz[i], 1 / kYuleNielsen);
    }
    made[mi] = true;
  }
  return table[mi];
}

// Absolute XYZ of a coverage set.
void coverage_to_xyz(int media, int dpi, const double cmyk[4], double xyz[3]) {
  const Media &m = kMedia[media_index(media)];
  const Primaries &pr = primaries(media);
  double gain = m.gain * (dpi == 1200 ? 1.0 : 0.8);
  double c[4];
  for (int i = 0; i < 4; ++i) c[i] = std::clamp(cmyk[i] + 4 * gain * cmyk[i] * (1 - cmyk[i]), 0.0, 1.0);
  double acc[3] = {0, 0, 0};
  for (int p = 0; p < 8; ++p) {
    double w = 1;
    for (int ink = 0; ink < 3; ++ink) w *= (p >> ink & 1) ? c[ink] : 1 - c[ink];
    for (int i = 0; i < 3; ++i) acc[i] += w * pr.root[p][i];
  }
  // Black: a solid leaves about 1.6 % reflectance; it mixes by the same
  // Yule-Nielsen factor.
  double kr = 1 - c[3] + c[3] * std::sqrt(0.016);
  for (int i = 0; i < 3; ++i) xyz[i] = acc[i] * acc[i] * kr * kr;
}

} // namespace

void printer_rgb_to_lab(int media, int dpi, const double rgb[3], double lab[3]) {
  double cov[4], xyz[3], white[3];
  device_rgb_to_coverage(media, rgb, cov);
  coverage_to_xyz(media, dpi, cov, xyz);
  // Media-relative colorimetry: paper white becomes the connection white.
  const double zero[4] = {0, 0, 0, 0};
  coverage_to_xyz(media, dpi, zero, white);
  const cmsCIEXYZ *d50 = cmsD50_XYZ();
  double rel[3] = {xyz[0] * d50->X / white[0], xyz[1] * d50->Y / white[1], xyz[2] * d50->Z / white[2]};
  xyz_to_lab(rel, d50, lab);
}

namespace {

struct Cargo {
  int media, dpi;
};

int sample_forward(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo) {
  auto *c = static_cast<Cargo *>(cargo);
  double rgb[3] = {in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0}, lab[3];
  printer_rgb_to_lab(c->media, c->dpi, rgb, lab);
  cmsCIELab l{lab[0], lab[1], lab[2]};
  cmsFloat2LabEncoded(out, &l);
  return 1;
}

double delta_e(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Device RGB that prints closest to a Lab value; returns the remaining error.
double invert(int media, int dpi, const double target[3], double rgb[3]) {
  // Coarse search, then coordinate refinement with shrinking steps.
  double best = 1e9;
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j)
      for (int k = 0; k <= 8; ++k) {
        double p[3] = {i / 8.0, j / 8.0, k / 8.0}, lab[3];
        printer_rgb_to_lab(media, dpi, p, lab);
        double d = delta_e(lab, target);
        if (d < best) { best = d; std::copy(p, p + 3, rgb); }
      }
  for (double step = 1.0 / 16; step > 1.0 / 4096; step /= 2) {
    bool moved = true;
    while (moved) {
      moved = false;
      for (int axis = 0; axis < 3; ++axis)
        for (double dir : {-1.0, 1.0}) {
          double p[3] = {rgb[0], rgb[1], rgb[2]}, lab[3];
          p[axis] = std::clamp(p[axis] + dir * step, 0.0, 1.0);
          printer_rgb_to_lab(media, dpi, p, lab);
          double d = delta_e(lab, target);
          if (d + 1e-9 < best) { best = d; std::copy(p, p + 3, rgb); moved = true; }
        }
    }
  }
  return best;
}

struct Inverse {
  int media, dpi;
  bool gamut;               // true: sample the gamut tag from the errors kept
  std::vector<double> errs; // remaining error of each node, in sampling order
  size_t next = 0;
};

int sample_inverse(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo) {
  auto *c = static_cast<Inverse *>(cargo);
  cmsCIELab l;
  cmsLabEncoded2Float(&l, in);
  double target[3] = {l.L, l.a, l.b}, rgb[3];
  if (c->gamut) {
    double err = c->next < c->errs.size() ? c->errs[c->next++] : invert(c->media, c->dpi, target, rgb);
    // 0 inside the gamut, rising with the distance outside it.
    out[0] = static_cast<cmsUInt16Number>(err < 2.0 ? 0 : std::min(65535.0, err * 1000));
  } else {
    c->errs.push_back(invert(c->media, c->dpi, target, rgb));
    for (int i = 0; i < 3; ++i) out[i] = static_cast<cmsUInt16Number>(std::lround(rgb[i] * 65535));
  }
  return 1;
}

cmsPipeline *clut_pipeline(int in, int out, int grid, cmsSAMPLER16 sampler, void *cargo) {
  // Version 4 tables take curves on both sides of the grid; identity here.
  cmsPipeline *p = cmsPipelineAlloc(nullptr, in, out);
  cmsStage *a = cmsStageAllocToneCurves(nullptr, in, nullptr);
  cmsStage *s = cmsStageAllocCLut16bit(nullptr, grid, in, out, nullptr);
  cmsStage *b = cmsStageAllocToneCurves(nullptr, out, nullptr);
  if (!p || !a || !s || !b || !cmsStageSampleCLut16bit(s, sampler, cargo, 0) ||
      !cmsPipelineInsertStage(p, cmsAT_END, a) || !cmsPipelineInsertStage(p, cmsAT_END, s) ||
      !cmsPipelineInsertStage(p, cmsAT_END, b))
    throw std::runtime_error("cannot build colour table");
  return p;
}

void set_text(cmsHPROFILE h, cmsTagSignature sig, const char *text) {
  cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(mlu, "en", "US", text);
  cmsWriteTag(h, sig, mlu);
  cmsMLUfree(mlu);
}

std::vector<uint8_t> save(cmsHPROFILE h) {
  cmsUInt32Number n = 0;
  if (!cmsSaveProfileToMem(h, nullptr, &n)) throw std::runtime_error("cannot size profile");
  std::vector<uint8_t> bytes(n);
  if (!cmsSaveProfileToMem(h, bytes.data(), &n)) throw std::runtime_error("cannot write profile");
  cmsCloseProfile(h);
  // A fixed creation date keeps the generator's output reproducible.
  static const uint8_t date[12] = {0x07, 0xEA, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}; // 2026-01-01
  std::memcpy(&bytes[24], date, sizeof date);
  std::memset(&bytes[84], 0, 16); // no profile id
  return bytes;
}

} // namespace

std::vector<uint8_t> make_printer_profile(int id) {
  if (id < 140 || id > 145) throw std::invalid_argument("PROFILE id");
  static const int media_of[3] = {1, 2, 4};
  int media = media_of[(id - 140) / 2];
  int dpi = (id % 2 == 0) ? 600 : 1200;

  cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(h, 4.2);
  cmsSetDeviceClass(h, cmsSigOutputClass);
  cmsSetColorSpace(h, cmsSigRgbData);
  cmsSetPCS(h, cmsSigLabData);
  cmsSetHeaderRenderingIntent(h, INTENT_RELATIVE_COLORIMETRIC);
  char desc[96];
  static const char *media_name[3] = {"paper label", "gloss label", "matte label"};
  snprintf(desc, sizeof desc, "QM-R7700 %s %d dpi", media_name[(id - 140) / 2], dpi);
  set_text(h, cmsSigProfileDescriptionTag, desc);
  set_text(h, cmsSigCopyrightTag, "No copyright, use freely");
  cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());

  Cargo fwd{media, dpi};
  cmsPipeline *a2b = clut_pipeline(3, 3, 17, sample_forward, &fwd);
  cmsWriteTag(h, cmsSigAToB1Tag, a2b);
  cmsPipelineFree(a2b);
  cmsLinkTag(h, cmsSigAToB0Tag, cmsSigAToB1Tag);
  cmsLinkTag(h, cmsSigAToB2Tag, cmsSigAToB1Tag);

  Inverse inv{media, dpi, false, {}};
  cmsPipeline *b2a = clut_pipeline(3, 3, 17, sample_inverse, &inv);
  cmsWriteTag(h, cmsSigBToA1Tag, b2a);
  cmsPipelineFree(b2a);
  cmsLinkTag(h, cmsSigBToA0Tag, cmsSigBToA1Tag);
  cmsLinkTag(h, cmsSigBToA2Tag, cmsSigBToA1Tag);

  inv.gamut = true;
  cmsPipeline *gamut = clut_pipeline(3, 1, 17, sample_inverse, &inv);
  cmsWriteTag(h, cmsSigGamutTag, gamut);
  cmsPipelineFree(gamut);
  return save(h);
}

std::vector<uint8_t> make_source_profile(char media_letter, char choice_letter) {
  // x: sRGB; c: sRGB primaries on a plain 2.2 curve; v: primaries pushed out
  // for a more vivid rendering. The media letter only names the profile.
  cmsCIExyY d65{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE prim{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  if (choice_letter == 'v') prim = {{0.665, 0.325, 1.0}, {0.27, 0.64, 1.0}, {0.145, 0.05, 1.0}};
  cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve *curve = choice_letter == 'c' ? cmsBuildGamma(nullptr, 2.2)
                                             : cmsBuildParametricToneCurve(nullptr, 4, srgb);
  cmsToneCurve *curves[3] = {curve, curve, curve};
  cmsHPROFILE h = cmsCreateRGBProfile(&d65, &prim, curves);
  cmsFreeToneCurve(curve);
  if (!h) throw std::runtime_error("cannot build source profile");
  char desc[64];
  snprintf(desc, sizeof desc, "vt305%c%c RGB source", media_letter, choice_letter);
  set_text(h, cmsSigProfileDescriptionTag, desc);
  set_text(h, cmsSigCopyrightTag, "No copyright, use freely");
  return save(h);
}

} // namespace ccgen
