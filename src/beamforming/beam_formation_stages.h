// Stages that the reference and the fast beamformer share: they touch each cell once in a fixed
// order, so running them over row ranges on several threads changes nothing.
#pragma once

#include "beamforming/beam_formation.h"

namespace orvolt {

struct Program;

namespace stages {

struct PingSetup {
  int nbeams = 0;
  int nsamp = 0;
  BeamPlan plan{};
  float g = 0.0f;  // DisplayGain x G
  int lo = 0;      // centre exclusion window
  int hi = 0;
};

// Averaging-index check and the per-ping constants of the variant.
PingSetup BeginPing(Program& program);
bool Excluded(const PingSetup& setup, int beam);

void ZeroRows(BeamImage& image, int row_begin, int row_end, int nsamp);
void ClosingPass(BeamImage& image, int row_begin, int row_end, int nsamp, bool clamp_upper);
void GainEqualization(BeamImage& image, int row_begin, int row_end, int nbeams, int nsamp, float sector_deg,
                      float tilt_deg);
float EqualizationTilt(const Program& program);
// cos^2 of beam i's angle from the fan centre, by which gain equalization divides the row.
float EqualizationDivisor(int beam, int nbeams, float sector_deg, float tilt_deg);

// N limited to 3..29 and stored back; then the history step over a row range; then k moves on.
void PrepareAveraging(Program& program);
void AverageShots(BeamImage& image, ShotAverage& avg, int row_begin, int row_end, int nsamp,
                  bool averaging_on);
void FinishAveraging(Program& program);

// Profile point detection by the ProfilePointFilter setting, when detection is on.
void DetectProfilePoints(Program& program);

}  // namespace stages
}  // namespace orvolt
