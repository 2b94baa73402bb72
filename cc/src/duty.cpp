// Duty bytes: how far each ink is scaled for pixels using one ink (byDuty)
// and several (byDutyMix), from the built-in table by media and colour mode,
// unless the device flags keep the caller's values.
#include "lifetime.h"

#include <cstring>

namespace mcc4 {
namespace {

struct DutyEntry {
  int32_t media;
  uint8_t single[4]; // K, C, M, Y
  uint8_t mixed[4];
};

// Lists end with media 0.
const DutyEntry kNormal[] = {{1, {165, 165, 165, 165}, {127, 127, 127, 127}},
                             {2, {114, 114, 114, 114}, {89, 89, 89, 89}},
                             {4, {165, 165, 165, 165}, {127, 127, 127, 127}},
                             {0, {}, {}}};
const DutyEntry kAlternative[] = {{1, {89, 102, 102, 76}, {89, 102, 102, 76}},
                                  {2, {89, 102, 102, 76}, {89, 89, 89, 76}},
                                  {4, {89, 102, 102, 76}, {89, 102, 102, 76}},
                                  {0, {}, {}}};
const DutyEntry kAlternativeReduced[] = {{1, {89, 102, 102, 76}, {89, 63, 63, 63}},
                                        {2, {89, 102, 102, 76}, {89, 63, 63, 63}},
                                        {4, {89, 102, 102, 76}, {89, 63, 63, 63}},
                                        {0, {}, {}}};

int find_media(int32_t media) {
  for (int i = 0; kNormal[i].media != 0; ++i)
    if (kNormal[i].media == media) return i;
  return -1;
}

} // namespace

void set_duty(MCC4_PARAM &p) {
  uint32_t mode = p.color.dwColorMode;
  if (p.dwDevFlag & MCC4_DEV_KEEP_DUTY) {
    if (!(p.dwDevFlag & MCC4_DEV_KEEP_DUTY_MIX)) std::memcpy(p.byDutyMix, p.byDuty, 4);
    return;
  }
  int i = find_media(p.color.nMedia);
  if (mode & 4u) {
    if (i < 0) return; // unknown media: the caller's bytes stay
    const DutyEntry &e = (mode & 2u) ? kAlternativeReduced[i] : kAlternative[i];
    std::memcpy(p.byDuty, e.single, 4);
    std::memcpy(p.byDutyMix, e.mixed, 4);
    return;
  }
  if (i < 0) {
    std::memset(p.byDuty, 0, 4);
    std::memset(p.byDutyMix, 0, 4);
    return;
  }
  std::memcpy(p.byDuty, kNormal[i].single, 4);
  std::memcpy(p.byDutyMix, kNormal[i].mixed, 4);
  if (mode & 2u) {
    uint8_t lower = p.color.nMedia == 2 ? 26 : 64;
    for (int k = 1; k < 4; ++k) p.byDutyMix[k] = static_cast<uint8_t>(p.byDutyMix[k] - lower);
  }
}

} // namespace mcc4
