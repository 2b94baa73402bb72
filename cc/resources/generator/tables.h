// The printer's characterisation tables as the colour library reads them:
// lookup tables, undercolour/black generation, tone curves, gamma curves and
// dither matrices. Each maker returns the resource bytes in the library's layout.
#pragma once
#include <cstdint>
#include <vector>

namespace ccgen {

using Bytes = std::vector<uint8_t>;

Bytes make_gamma(int id);          // 133..135, 256 bytes
Bytes make_trc(int id);            // 124..126, 132, 146..148, 152..157, 6 x 256 bytes
Bytes make_ucabg(int id);          // 115..117, 123, 149..151, 4 x 256 bytes
Bytes make_lut(int id);            // 101..106, 16 x 16 x 16 x 3 bytes
Bytes make_dither();               // 136, 4 x 256 bytes

// The ink a device RGB colour receives on the path that colour management
// uses (no lookup table, error diffusion, simple black generation, normal
// duties): coverage 0..1 of C, M, Y, K.
void device_rgb_to_coverage(int media, const double rgb[3], double cmyk[4]);

} // namespace ccgen
