// The head models a head can report and what each implies for the array: model frequency,
// the coefficient sent back in every command, element pitch and how the sector is limited.
#pragma once

namespace orvolt {

inline constexpr int kHeadModelCount = 10;
inline constexpr int kDefaultHeadModel = 4;

struct HeadModelChoice {
  int head_model;
  int frequency_khz;
  int model_coefficient;  // hundredths
};

// HeadModelCode of a return -> model; unknown codes select model 4.
HeadModelChoice HeadModelForCode(int head_model_code);

struct HeadModelArray {
  float pitch_m;             // without the model-4 range correction
  bool sector_from_grating;  // sector follows the grating-lobe limit instead of the Sector Size setting
};

HeadModelArray HeadModelArrayOf(int head_model);

// Model 4 pitch correction by head variant and head range in metres (1.0 for other ranges).
float Model4PitchCorrection(int head_variant, int head_range_m);

// Element pitch in force for a model, head variant and head range.
float ElementPitch(int head_model, int head_variant, int head_range_m);

// The active head model: state owned by the geometry code, read by the command builder.
struct HeadModelState {
  int head_model = kDefaultHeadModel;
  int model_frequency_khz = 260;
  int default_frequency_khz = 260;  // the operator's default frequency follows the reported model
  int last_applied_code = -1;       // -1: the next return applies its model again
};

}  // namespace orvolt
