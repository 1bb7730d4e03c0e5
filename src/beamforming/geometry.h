// Beam geometry: how many beams over which sector, from the Beams and Sector Size settings and
// the head model the head reports, and when the tables built on it must be rebuilt.
#pragma once

#include <cstdint>

namespace orvolt {

struct Program;

struct BeamGeometry {
  int beam_count = 480;  // nbeams, 1..492
  int element_count = 16;
  float element_pitch_m = 0.0028702f;
  float model4_correction = 1.0f;
  float carrier_frequency_hz = 260000.0f;
  float sector_angle_deg = 120.0f;
  bool sector_from_grating = false;
  int last_frequency_khz = -1;  // -1 forces the next rebuild
  int last_range_offset = 0;
  int range_index = -1;  // the range index the geometry was last set up for; -1 not applied
  bool update_pending = false;  // a forced update left for the next ping to apply
};

// Base beam count of a Beams setting: 480, 240, 120, 60.
int BaseBeamCount(int step_size);

// What a geometry update did, for its caller to act on: the display mode's tables follow a
// rebuild, and the Sector Size items are greyed while the sector follows the grating limit. The
// update itself touches neither a menu nor a window, so it runs on any thread.
struct GeometryChange {
  bool rebuilt = false;
  bool sector_fixed = false;
};

// Computes the geometry for the frequency and head model in force.
GeometryChange SetUpGeometry(Program& program);

// Rebuilds the geometry, the beam bytes and the steering when the frequency or the range offset
// changed since the last build.
GeometryChange UpdateGeometry(Program& program, int frequency_khz);

// When a forced geometry update is done: at once, or, in Head mode, before the next ping is
// formed, so that a stream of changes between two pings costs one rebuild (external control).
enum class GeometryUpdate { Now, BeforeNextPing };

// Rebuilds the geometry for the frequency whatever changed, now or before the next ping (then
// reporting no rebuild).
GeometryChange ForceGeometryUpdate(Program& program, int frequency_khz, GeometryUpdate when);

// In Head mode, before a ping is formed: applies a forced update left for it (any number of
// changes since the last ping cost one rebuild), reporting what it rebuilt.
GeometryChange ApplyPendingGeometryUpdate(Program& program);

// Applies the head model of the last decoded return when its code differs from the one applied last.
GeometryChange SelectHeadModel(Program& program);

}  // namespace orvolt
