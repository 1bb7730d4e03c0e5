/*
 * Finds the row of kHeadModels for a reported code or a model number and derives the element pitch
 * from it.
 */
#include "model/head_models.h"

namespace orvolt {

const HeadModel& DefaultHeadModel() {
  // The default must stay the last row of the table.
  return kHeadModels[std::size(kHeadModels) - 1];
}

const HeadModel& HeadModelForCode(int code) {
  for (const HeadModel& row : kHeadModels)
    if (row.code == code) return row;
  return DefaultHeadModel();
}

const HeadModel& HeadModelOf(int head_model) {
  // Model 7 has two rows; the first, with code 3, is returned.
  for (const HeadModel& row : kHeadModels)
    if (row.model == head_model) return row;
  return DefaultHeadModel();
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

float ElementPitch(const HeadModel& model, int head_variant, int head_range_m) {
  // For model 4, variant 4 at 5 m this is 0.0028702 x 1.03, about 0.002956 m.
  return model.pitch_by_range ? model.pitch_m * Model4PitchCorrection(head_variant, head_range_m)
                              : model.pitch_m;
}

}  // namespace orvolt
