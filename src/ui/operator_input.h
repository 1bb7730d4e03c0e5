// The main window's keyboard and mouse: function and cursor keys with their growing key step,
// typed values in the entry field, the left-button tests of the panel and the display (with the
// dial press loop and its repeat timer), the right button's waterfall span and measuring mode,
// and mouse moves with the crosshair pointer and the cursor readout. The main window procedure
// hands each key and mouse message to one of these operations.
#pragma once

#include <string>
#include <string_view>

#include "model/settings.h"
#include "platform/graphics.h"

namespace orvolt {

struct Program;
class Host;

// The dial press loop's repeat timer on the main window.
inline constexpr int kDialRepeatTimer = 0x4449;
inline constexpr int kDialFirstRepeatMs = 500;
inline constexpr int kDialRepeatMs = 75;
inline constexpr int kDialMaxRepeatCount = 10;

// The window's interaction state between messages.
struct InputState {
  int repeat_delay_ms = kDialFirstRepeatMs;  // before the next auto-repeat of a pressed dial
  int repeat_count = 0;                      // steps in the current dial press, at most 10
  float key_step = 1.0f;                     // of display-gain and cursor keys; 1.0 .. 16.0
  Point last_mouse{};                        // of the last mouse move, client coordinates
  bool cursor_inside = false;                // the last move was inside the display area
};

void KeyDown(Program& program, Host& host, int virtual_key);
void KeyUp(InputState& input);
void TypeCharacter(Program& program, Host& host, int character);

void LeftButtonDown(Program& program, Host& host, Point client);
void LeftButtonUp(Program& program, Host& host, Point client);
void RightButtonUp(Program& program, Host& host, Point client);
void MouseMove(Program& program, Host& host, Point client);

// The range index a typed range means in the units (1 or 2 m, 4 or 5 ft are index 0), -1 for
// none.
int TypedRangeIndex(int typed, Units units);
// The warning listing the ranges the operator may type, minimum..maximum index.
std::string RangeListText(int min_index, int max_index, Units units);

}  // namespace orvolt
