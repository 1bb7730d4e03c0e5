/*
 * Formats the altitude of the Profile display, draws it centred in its own small window and keeps
 * that window's position and shown state in the settings. Drawing compares the altitude with the
 * one drawn last to decide whether to clear the background. PlaceAltitudeWindow notes the stored
 * position before it moves the window, and AltitudeWindowMoved needs that note to tell a default
 * placement from a stored one.
 */
#include "navigation/altitude_window.h"

#include <cstdio>

#include "model/window_ids.h"
#include "platform/device_context.h"
#include "platform/font.h"
#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr int kBackground = 0x7D;
constexpr int kTextColour = 0x7B;
// The same values as the initial altitude_window_position in the settings; AltitudeWindowMoved
// recognises a default placement by them.
constexpr int kDefaultX = 10;
constexpr int kDefaultY = 62;

}  // namespace

// An altitude of exactly 0 means there is none. For 10 m the text is "10.0", "32.8" in feet or
// "10.9" in yards. The result points into buffer, except for the literal "n/a", so buffer must
// outlive it.
std::string_view AltitudeText(float altitude_m, bool detection_on, Units units, char (&buffer)[32]) {
  if (altitude_m == 0.0f || !detection_on) return "n/a";
  double shown = double(altitude_m);
  if (units == Units::Feet) shown *= 3.2808398950131231941;
  if (units == Units::Yards) shown *= 3.2808398950131231941 / 3;
  const int n = std::snprintf(buffer, sizeof buffer, "%3.1f", shown);
  // snprintf returns the length it wanted, which can exceed the buffer, so the view is cut to the
  // 31 characters that fit and is empty on an error.
  return std::string_view(buffer, size_t(n < 0 ? 0 : n >= int(sizeof buffer) ? int(sizeof buffer) - 1 : n));
}

Size AltitudeWindowSize() {
  const Size x = GetFont(FontId::Panel).TextExtent("X");
  return Size{14 * x.width, 5 * x.height + 3};
}

void PlaceAltitudeWindow(Program& program, Host& host) {
  const SystemMetrics m = host.Metrics();
  const Size client = AltitudeWindowSize();
  const int width = client.width + 2 * m.dialog_frame;
  const int height = client.height + 2 * m.dialog_frame + m.caption_height;
  const ScreenPosition stored = program.settings.altitude_window_position;
  program.altitude_window.loaded_x = stored.x;
  program.altitude_window.loaded_y = stored.y;
  // Only the right and bottom edges pull the window back: on a screen 1024 wide, a window 200 wide
  // stored at 900 is placed at 814.
  const int x = std::min(stored.x, m.screen.width - width - 10);
  const int y = std::min(stored.y, m.screen.height - height - 48);
  host.MoveWindow(kAltitudeWindow, Rect{x, y, x + width, y + height});
}

void AltitudeWindowMoved(Program& program, Host& host, Point client_origin) {
  const SystemMetrics m = host.Metrics();
  int x = client_origin.x - m.dialog_frame;
  // With a frame of 3 and a caption of 20, a client origin of (13, 85) gives the window position
  // (10, 62).
  int y = client_origin.y - m.dialog_frame - m.caption_height;
  if (x < 0 || x > m.screen.width) x = 0;
  if (y < 0 || y > m.screen.height) y = 0;
  // The default placement of a new window must not overwrite a stored position.
  const AltitudeWindowState& w = program.altitude_window;
  // Each axis is tested alone: with 300 loaded, a move to 10 stores 300 and a move to 11 stores
  // 11.
  if (x == kDefaultX && w.loaded_x != kDefaultX) x = w.loaded_x;
  if (y == kDefaultY && w.loaded_y != kDefaultY) y = w.loaded_y;
  program.settings.altitude_window_position = ScreenPosition{x, y};
}

void SetAltitudeWindow(Program& program, Host& host, bool on) {
  program.settings.altitude_window = on;
  program.menu.Check(kDisplayAltitudeCommand, on);
  // The setting and the check mark follow the choice in every mode, but the window appears only in
  // Profile mode.
  if (on && program.settings.display_mode == DisplayMode::Profile)
    ShowRaiseAndUpdate(host, kAltitudeWindow);
  else
    host.HideWindow(kAltitudeWindow);
}

void DrawAltitude(Program& program, Host& host) {
  const float altitude = program.profile_display.altitude;
  const bool detection = program.settings.profile_point_detection;
  Surface& surface = host.WindowSurface(kAltitudeWindow);
  const Size size = host.ClientSize(kAltitudeWindow);
  DeviceContext dc(surface, program.display.drawing_palette.colors);
  // The text is drawn transparently, so a new altitude needs the old digits cleared first.
  if (altitude != program.altitude_window.drawn || !detection)
    dc.FillRect(Rect{0, 0, size.width, size.height}, Color::Index(kBackground));
  char buffer[32];
  const std::string_view text = AltitudeText(altitude, detection, program.settings.units, buffer);
  dc.SelectFont(FontId::Panel);
  dc.SetBkMode(BackgroundMode::Transparent);
  dc.SetTextColor(Color::Index(kTextColour));
  const Size extent = dc.TextExtent(text);
  dc.TextOut(size.width / 2 - extent.width / 2 - 2, size.height / 2 - extent.height / 2, text);
  program.altitude_window.drawn = altitude;
  host.Present(kAltitudeWindow, Rect{0, 0, size.width, size.height});
}

void UpdateAltitudeWindow(Program& program, Host& host) {
  DrawAltitude(program, host);
}

void AltitudeWindowProc(Program& program, Host& host, const Message& message) {
  switch (message.type) {
    case MessageType::Paint: {
      const Size size = host.ClientSize(kAltitudeWindow);
      {
        DeviceContext dc(host.WindowSurface(kAltitudeWindow), program.display.drawing_palette.colors);
        // Cleared here because DrawAltitude skips the fill when the altitude has not changed.
        dc.FillRect(Rect{0, 0, size.width, size.height}, Color::Index(kBackground));
      }
      DrawAltitude(program, host);
      break;
    }
    case MessageType::Move:
      AltitudeWindowMoved(program, host, message.point);
      break;
    case MessageType::Close:
      // Closing hides the window and records the same state as switching "Display Altitude" off.
      host.HideWindow(kAltitudeWindow);
      program.settings.altitude_window = false;
      program.menu.Check(kDisplayAltitudeCommand, false);
      break;
    default:
      break;
  }
}

}  // namespace orvolt
