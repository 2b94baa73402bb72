// ICC profiles made by the generator: the printer's output profiles (device
// RGB through the colour library's inks to Lab) and the sRGB-like source
// profiles that the package installs into the system colour folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ccgen {

// "PROFILE" 140..145: media 1, 2, 4 at 600 (even ids) and 1200 dots per inch.
std::vector<uint8_t> make_printer_profile(int id);

// Source profile "vt305" + media letter (c, g, s) + choice letter (x, c, v).
std::vector<uint8_t> make_source_profile(char media_letter, char choice_letter);

// Lab of a device RGB colour (0..1) printed on media at resolution: the model
// the printer profiles are sampled from.
void printer_rgb_to_lab(int media, int dpi, const double rgb[3], double lab[3]);

} // namespace ccgen
