// Beam geometry: how many beams over which sector, from the Beams and Sector Size settings and
// the head model, and when it must be rebuilt.
#pragma once

namespace orvolt {

struct Program;

struct BeamGeometry {
  int beam_count = 480;  // nbeams, 1..492
  int element_count = 16;
  float element_pitch_m = 0.0028702f;
  float carrier_frequency_hz = 260000.0f;
  float sector_angle_deg = 120.0f;
  bool sector_from_grating = false;
  int last_frequency_khz = -1;  // -1 forces the next rebuild
  int last_range_offset = 0;
};

// Computes the geometry for the frequency and head model in force.
void SetUpGeometry(Program& program);

}  // namespace orvolt
