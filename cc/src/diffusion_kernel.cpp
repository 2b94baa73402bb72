// The error weight table of the diffusion kernel, built once per context.
#include "diffusion_kernel.h"

namespace mcc4 {

void build_weight_table(int32_t weight[4][256]) {
  static const int32_t w[4] = {2048, 1136, 592, 320};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i) weight[k][i] = i < 128 ? w[k] * i : w[k] * (i - 255);
}

} // namespace mcc4
