#include "model/head_models.h"

namespace orvolt {

HeadModelChoice HeadModelForCode(int code) {
  switch (code) {
    case 1:
      return {5, 120, 3};
    case 2:
      return {6, 675, 20};
    case 3:
      return {7, 675, 20};
    case 4:
      return {3, 260, 10};
    case 5:
      return {8, 260, 10};
    case 7:
      return {7, 675, 20};
    case 9:
      return {9, 1700, 170};
    default:
      return {4, 260, 10};
  }
}

HeadModelArray HeadModelArrayOf(int head_model) {
  switch (head_model) {
    case 0:
      return {0.0127f, false};
    case 1:
      return {0.006351f, true};
    case 2:
      return {0.0031886f, true};
    case 3:
      return {0.004064f, true};
    case 5:
      return {0.006223f, false};
    case 6:
      return {0.003175f, true};
    case 7:
      return {0.0010668f, false};
    case 8:
      return {0.0028702f, false};
    case 9:
      return {0.0003556f, false};
    default:
      return {0.0028702f, false};
  }
}

float Model4PitchCorrection(int head_variant, int head_range_m) {
  const bool v4 = head_variant == 4;
  switch (head_range_m) {
    case 5:
      return v4 ? 1.03f : 1.0626f;
    case 10:
      return v4 ? 1.015f : 1.02f;
    case 20:
      return v4 ? 1.0125f : 1.03f;
    case 30:
      return 1.01f;
    case 40:
      return v4 ? 1.0f : 1.01f;
    default:
      return 1.0f;
  }
}

float ElementPitch(int head_model, int head_variant, int head_range_m) {
  const float pitch = HeadModelArrayOf(head_model).pitch_m;
  return head_model == 4 ? pitch * Model4PitchCorrection(head_variant, head_range_m) : pitch;
}

}  // namespace orvolt
