// The head models a head can report, one row each: the code it sends in byte 8 of every return,
// and what that model means for the exchange and the array. Protocol, geometry, diagnostics,
// settings and the head simulator all read a model through HeadModelForCode or HeadModelOf, so
// adding a model is adding its row here (and its case to the table's test).
#pragma once

#include <iterator>

namespace orvolt {

inline constexpr int kAnyOtherCode = -1;  // the row of every code no other row names

struct HeadModel {
  int code;                  // HeadModelCode, or kAnyOtherCode
  int model;                 // HeadModel 0..9
  int frequency_khz;         // the model frequency, which the operator's follows in Head mode
  int model_coefficient;     // ModelCoefficient, hundredths, sent back in every command
  float pitch_m;             // element pitch, before any range correction
  bool sector_from_grating;  // the sector follows the grating-lobe limit, not Sector Size
  bool pitch_by_range;       // the pitch is corrected by head variant and range (Model4PitchCorrection)
  // The kHz one step of the command's frequency byte counts in hundreds: 1, or 10 for a head in
  // the MHz band, whose frequency the Diagnostics window also shows in MHz.
  int frequency_unit_khz;
};

// Codes 3 and 7 select the same model 7. The last row is model 4, the model before any return.
inline constexpr HeadModel kHeadModels[] = {
    {1, 5, 120, 3, 0.006223f, false, false, 1},      {2, 6, 675, 20, 0.003175f, true, false, 1},
    {3, 7, 675, 20, 0.0010668f, false, false, 1},    {4, 3, 260, 10, 0.004064f, true, false, 1},
    {5, 8, 260, 10, 0.0028702f, false, false, 1},    {7, 7, 675, 20, 0.0010668f, false, false, 1},
    {9, 9, 1700, 170, 0.0003556f, false, false, 10}, {kAnyOtherCode, 4, 260, 10, 0.0028702f, false, true, 1},
};

// The row a return's HeadModelCode selects; an unknown code selects the default model.
const HeadModel& HeadModelForCode(int head_model_code);
// The row of a HeadModel number (the default model's for a number no row has).
const HeadModel& HeadModelOf(int head_model);
// Model 4, the model in force before any return.
const HeadModel& DefaultHeadModel();

// Model 4 pitch correction by head variant and head range in metres (1.0 for other ranges).
float Model4PitchCorrection(int head_variant, int head_range_m);

// Element pitch in force for a model, head variant and head range.
float ElementPitch(const HeadModel& model, int head_variant, int head_range_m);

// The active head model: state owned by the geometry code, read by the command builder.
struct HeadModelState {
  int head_model = DefaultHeadModel().model;
  int model_frequency_khz = 260;
  int default_frequency_khz = 260;  // the operator's default frequency follows the reported model
  int last_applied_code = -1;       // -1: the next return applies its model again
};

}  // namespace orvolt
