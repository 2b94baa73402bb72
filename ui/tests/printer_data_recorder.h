// Records the printer data writes of the process in order, and makes the
// write of one chosen value name fail.
#pragma once
#include "win/types.h"

#include <string>
#include <vector>

namespace recorder {

void Start(std::u16string failingName = {});
std::vector<std::u16string> Stop();

} // namespace recorder
