// The Altitude window: the sonar's height above the bottom from the Profile display, in large
// type, drawn after every Profile ping and on paint; its screen position is kept in the settings.
#pragma once

#include <string_view>

#include "model/menu_ids.h"
#include "platform/graphics.h"

namespace orvolt {

struct Program;
class Host;
struct Message;
enum class Units;

struct AltitudeWindowState {
  float drawn = 0.0f;  // the altitude drawn last
  int loaded_x = 10;   // the position the settings gave when the window was made
  int loaded_y = 62;
};

// "%3.1f" of the altitude in the display units, or "n/a" without one or without detection.
std::string_view AltitudeText(float altitude_m, bool detection_on, Units units, char (&buffer)[32]);

// Client size: 14 "X" widths and 5 heights + 3 of the panel font.
Size AltitudeWindowSize();
// Sizes the window and places it at the stored position, pulled back inside the screen.
void PlaceAltitudeWindow(Program& program, Host& host);
// Stores the window's new position (client origin less the frame and caption).
void AltitudeWindowMoved(Program& program, Host& host, Point client_origin);

// "Display Altitude": shows (in Profile mode) or hides the window and keeps the choice.
void SetAltitudeWindow(Program& program, Host& host, bool on);

void DrawAltitude(Program& program, Host& host);
// After each ping in Profile mode with the window on.
void UpdateAltitudeWindow(Program& program, Host& host);
void AltitudeWindowProc(Program& program, Host& host, const Message& message);

}  // namespace orvolt
