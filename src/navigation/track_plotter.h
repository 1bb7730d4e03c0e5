// The track plotter: the vessel's track as a ring of local metric positions, drawn as a line on
// a metric grid in the "Track Plotter" window, centred on the point of the last re-centre.
#pragma once

#include <array>
#include <cstdint>

#include "model/gps_fix.h"
#include "platform/graphics.h"

namespace orvolt {

struct Program;
class Host;
struct Message;

inline constexpr int kTrackPoints = 10000;
inline constexpr int kTrackZoomSteps = 11;
inline constexpr int kMarkerSize = 7;

struct TrackPoint {
  int32_t north = 0;
  int32_t east = 0;  // grows towards the west in both hemispheres
  bool operator==(const TrackPoint&) const = default;
};

struct TrackState {
  std::array<TrackPoint, kTrackPoints> ring{};
  int write_position = 0;
  TrackPoint previous;  // the last stored point
  int jump_count = 0;
  bool started = false;  // a point has come since start or the last restart
  TrackPoint origin;     // the point at the last re-centre
  int zoom_index = 5;
  Point previous_pixel{};
  bool previous_pixel_known = false;
  std::array<uint32_t, kMarkerSize * kMarkerSize> under_marker{};  // pixels saved under the marker
};

// The local metric position of the two fixed-layout texts.
TrackPoint LocalPosition(const std::array<char, kGpsTextLength>& latitude,
                         const std::array<char, kGpsTextLength>& longitude);
float TrackScale(int zoom_index);  // pixels per metre
int GridDivision(float scale);     // metres per grid division

// The point-store rules alone: clear, jump filter, ring. Returns true when the track was cleared
// (a first point or a jump of more than 1000 m), so the caller re-centres and redraws.
bool StoreTrackPoint(TrackState& track, TrackPoint point, bool file_mode);

// Adds the position of the current GPS texts to the track.
void AddTrackPoint(Program& program, Host& host);
// Makes the next position start a new track, as the first one after start-up does.
void RestartTrack(Program& program);
// Empties the store of track points, as start-up does.
void ClearTrackPoints(Program& program);
void PlotNewestPoint(Program& program, Host& host, bool continue_line);
void RedrawTrack(Program& program, Host& host);
void TrackPlotterWindowProc(Program& program, Host& host, const Message& message);

}  // namespace orvolt
