// Cursor readout and distance measurement on the display: where the pointer points, as range
// and bearing, horizontal and vertical distance, or range and channel, corrected for the sound
// velocity and shown in the operator's units in two boxes at the lower right; and the measuring
// mode, whose anchor cross and anchor-to-cursor distance are drawn over the image.
#pragma once

#include <array>
#include <atomic>

#include "platform/graphics.h"

namespace orvolt {

struct Program;
class Host;

struct CursorState {
  bool measure_mode = false;  // MeasureMode
  Point anchor{};             // client coordinates
  float anchor_distance = 0.0f;
  Point last{-1, -1};     // where the last readout was made; (-1, -1) after a paint
  Point pointer{-1, -1};  // the last position inside the image, where the distance is drawn
  // Set while the anchor mark and distance text are drawn; a move waits for it before drawing.
  std::atomic<bool> drawing_marks{false};
};

// The two box texts for a cursor position; both empty when nothing is shown there.
struct CursorTexts {
  std::array<char, 32> box1{};
  std::array<char, 32> box2{};
  float anchor_distance = 0.0f;  // in the shown unit
};

inline constexpr Rect kReadoutBox1{889, 680, 969, 696};
inline constexpr Rect kReadoutBox2{889, 698, 969, 714};

// Inside the display image area, client x 2..1013, y 61..602.
bool InDisplayArea(Point client);

// The readout of the current display mode for a client position inside the image.
CursorTexts ComputeCursorReadout(const Program& program, Point cursor);

// Clears both boxes and, with the cursor inside the image, writes the readout into them.
void CursorReadout(Program& program, Host& host, Point cursor);

// Right clicks may measure in Sector mode without background removal, Profile mode without the
// waterfall, and Perspective mode.
bool MeasuringAllowed(const Program& program);
// Toggles MeasureMode; turning it on makes the click the anchor.
void ToggleMeasureMode(CursorState& cursor, Point click);
void EndMeasuring(CursorState& cursor);

void DrawAnchorMark(Program& program, Host& host);
void DrawMeasureText(Program& program, Host& host, Point cursor);

// While measuring: the anchor mark and distance for the last cursor position again, over the
// picture the ping just showed.
void RedrawMeasuringLine(Program& program, Host& host);
// Forgets the last readout position, so the next mouse move redraws the boxes (a full paint
// cleared them).
void ForgetCursorReadoutPosition(Program& program);

}  // namespace orvolt
