// The Sidescan and Echo Sounder windows: one line per ping from the side-looking and the
// down-looking beam, shown as a scrolling waterfall. Each window owns an 8-bit image of its client
// size used as a ring: a new line replaces the oldest row (Sidescan, newest at the top) or column
// (Echo Sounder, newest at the right), and the picture is drawn with two blits, so no row moves.
#pragma once

#include <array>
#include <span>

#include "beamforming/element_samples.h"
#include "platform/graphics.h"
#include "platform/image8.h"

namespace orvolt {

struct Program;
struct Settings;
struct SteeringTable;
struct ElementIQ;
class Host;
class DeviceContext;
struct Message;

enum class WaterfallKind { Sidescan, EchoSounder };

struct Waterfall {
  Image8 image;            // W x H, empty while the window has none
  int ring = 0;            // the row (Sidescan) or column (Echo Sounder) holding the newest line
  int length = 0;          // L: pixels of one line
  int built_table = -1;    // the ColorTable entries 0..118 were built from
  int source_length = 0;   // values in line
  std::array<int, 2 * kMaxSamples> line{};
  bool fresh_line = false;  // a line was computed since the last scroll
};

struct WaterfallState {
  Waterfall sidescan;
  Waterfall echo_sounder;
  bool sidescan_shown = false;  // the windows' shown-flags (menu 621, 622)
  bool echo_sounder_shown = false;
  float side_angle = 22.5f;  // degrees below the horizontal, 15..75
  bool direction_icon = false;
};

// Magnitude of beam b over elements 0..5 with the side taper, for samples 0..nsamp-1.
void SideBeamValues(const ElementIQ& raw, const SteeringTable& steering, int beam, int nsamp, int display_gain,
                    std::span<float> values);
// The two halves of the Sidescan line (2 nsamp values, port range growing to the left).
void ComputeSidescanLine(const ElementIQ& raw, const SteeringTable& steering, int nbeams, int nsamp,
                         int display_gain, int tilt_deg, float side_angle, std::span<int> line);
void ComputeEchoSounderLine(const ElementIQ& raw, const SteeringTable& steering, int nbeams, int nsamp,
                            int display_gain, int tilt_deg, std::span<int> line);
// Source values resampled to the pixels of one line, each at most 118.
void ResampleLine(std::span<const int> source, std::span<uint8_t> pixels);
// Makes the image for a client area (at least 30 x 30) with its colour table.
void CreateWaterfallImage(Waterfall& waterfall, WaterfallKind kind, Size client, int color_table);
// Writes the waterfall's line into its ring and moves the ring on.
void ScrollWaterfall(Waterfall& waterfall, WaterfallKind kind);
// The image as the window shows it at (0, 0), newest line first, with the two blits.
void DrawWaterfall(const Waterfall& waterfall, WaterfallKind kind, DeviceContext& dc);

// The next line of each window from the ping, when its window is shown.
void UpdateSidescanData(Program& program, bool shown);
void UpdateEchoSounderData(Program& program, bool shown);
void RepaintSidescan(Program& program, Host& host);
void RepaintEchoSounder(Program& program, Host& host);
// Blanks both images (a run-mode switch starts them afresh).
void ClearWaterfalls(Program& program);
void WaterfallWindowProc(Program& program, Host& host, const Message& message);

}  // namespace orvolt
