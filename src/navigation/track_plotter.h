// The track plotter: the vessel's track from the navigation positions.
#pragma once

namespace orvolt {

struct Program;
class Host;

// Adds the position of the current GPS texts to the track.
void AddTrackPoint(Program& program, Host& host);
// Makes the next position start a new track, as the first one after start-up does.
void RestartTrack(Program& program);
// Empties the store of track points, as start-up does.
void ClearTrackPoints(Program& program);

}  // namespace orvolt
