// The Profile display mode and the profile points on the echo image: the apex shift of the
// downward fan, the per-ping profile point geometry in display order, the altitude under the
// head, the dimming and marks of Sector and Profile modes, the profile waterfall and the two
// Profile grids. The pipeline's painter calls the per-ping operations; the mode switch, the
// geometry set-up and the grid call the others.
#pragma once

#include <array>
#include <cstdint>

#include "model/array_limits.h"
#include "model/menu_ids.h"
#include "model/profile_points.h"
#include "platform/image8.h"

namespace orvolt {

inline constexpr uint8_t kProfileMark = 106;  // ProfileMark: a profile point on the echo image
inline constexpr int kWaterfallWidth = 500;
inline constexpr int kWaterfallHeight = 518;
inline constexpr int kWaterfallHistoryRow = 120;  // rows 0..119 hold the current profile
inline constexpr int kWaterfallLeft = 431;        // client position of the WaterfallImage
inline constexpr int kWaterfallTop = 62;

struct Program;
class Host;

// One display beam of the ProfilePointGeometry.
struct ProfilePointEntry {
  int sample = 0;        // 0: no point
  float range_m = 0.0f;  // sample x R / nsamp + RangeOffset
  float angle_deg = 0.0f;
  int intensity = 0;
};

struct ProfileDisplayState {
  std::array<ProfilePointEntry, kMaxBeams> points{};  // display order: beam e is beamformer N-1-e
  int count = 0;
  float last_valid_altitude = 0.0f;
  std::array<float, 3> altitude_ring{};
  int altitude_slot = 0;
  float altitude = 0.0f;                                // Altitude, metres
  Image8 waterfall{kWaterfallWidth, kWaterfallHeight};  // WaterfallImage
};

// ProfileApexShift X for the sector and tilt: the fan's edges with its apex centred on column 505.
int ApexShift(float sector_deg, int tilt_deg);
void ComputeApexShift(Program& program);

// What the geometry of the profile points is built from.
struct ProfileViewInputs {
  int nbeams = 0;
  int nsamp = 500;
  float range_m = 30.0f;
  int range_offset_m = 0;
  float sector_deg = 120.0f;
  int tilt_deg = 0;
  int step_size = 0;
};
void BuildProfilePointGeometry(const ProfilePointSet& points, const ProfileViewInputs& view,
                               ProfileDisplayState& profile);
// The median of the nine beams below the head, scaled to metres by RangeScale and the sound
// velocity, kept when above 0 and averaged over the last three pings.
void UpdateAltitude(ProfileDisplayState& profile, int nbeams, int tilt_deg, float range_scale,
                    float sound_velocity);

// Per ping while detection is on: the geometry and the altitude (every mode), then in Sector and
// Profile modes the dimming by ProfileDisplayType and the marks.
void UpdateProfileGeometry(Program& program);
void PlotProfilePoints(Program& program);
// The waterfall: current profile, one history row, and its window drawn into the display image.
void UpdateProfileWaterfall(Program& program);
// Puts the WaterfallImage on the main window at (431, 62).
void ShowWaterfallImage(Program& program, Host& host);

// Profile Waterfall Display on or off: on clears the display, off redraws it; the window is
// repainted either way.
void SetProfileWaterfall(Program& program, Host& host, bool on);
// A left button press (down) or release in Profile mode with the waterfall on: inside the
// half-size fan it sets the window's offset, or its span when that is more than 20 rows.
void WaterfallWindowMouse(Program& program, Host& host, bool down, int client_x, int client_y);

// The Profile grid of the grid shape (circular or rectangular) with the minimum depth line.
void DrawProfileGrid(Program& program);

}  // namespace orvolt
