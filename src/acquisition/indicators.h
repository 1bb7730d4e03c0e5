// The two link indicators in the control panel's status box: "No Connection" flashing while the
// head is unreachable, and the activity mark that blinks with every ping.
#pragma once

#include "platform/font.h"

namespace orvolt {

// The font of the status box, which the External Control indicator shares: the interface font,
// in which "No Connection" and "External Control" both fit the box (the bold panel font is
// wider than it).
inline constexpr FontId kStatusBoxFont = FontId::Interface;

struct Program;
class Host;

struct IndicatorState {
  bool blink_on = false;
  bool activity_on = false;
};

// blink false clears the box; true inverts the flash state and shows the text when it is on.
void ShowConnectionStatus(Program& program, Host& host, bool blink);
// Inverts the activity mark; draws "*" only when it is now on and draw is true.
void ToggleActivity(Program& program, Host& host, bool draw);

}  // namespace orvolt
