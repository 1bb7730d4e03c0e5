/*
 * Paints position, speed and course into fixed areas of the main window and presents just the area
 * each one touched. Every readout works from one copy of the fix, so the lines of a box belong
 * together. Values appear for a valid fix or in File mode; otherwise position and speed show a red
 * text saying why there are none. Showing a new position also moves the track plotter on.
 */
#include "navigation/navigation_readouts.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "model/palette_names.h"
#include "navigation/gps_reader.h"
#include "navigation/track_plotter.h"
#include "platform/device_context.h"
#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {

// The first 10 characters (three fraction digits) and the hemisphere letter.
std::string DisplayText(const std::array<char, kGpsTextLength>& text) {
  // The layout is fixed, so the cut goes by index: ' 12.34.56780 N' becomes ' 12.34.567 N', the
  // letter coming from index 13. Bytes that are still zero turn into spaces, which keeps the
  // columns in place.
  std::string s(text.data(), 10);
  for (char& c : s)
    if (c == '\0') c = ' ';
  s += ' ';
  s += text[13] == '\0' ? ' ' : text[13];
  return s;
}

DeviceContext PanelContext(Program& program, Host& host) {
  DeviceContext dc(host.WindowSurface(kMainWindow), program.display.drawing_palette.colors);
  dc.SelectFont(FontId::Interface);
  dc.SetBkColor(Color::Index(kPanelBackground));
  return dc;
}

}  // namespace

namespace {

// A port that would not open is why no data comes.
const char* NoDataText(const Program& program) {
  return program.gps_reader.open_failure.empty() ? "n/a" : "No GPS Port";
}

// The two position lines with the activity mark as it stands, or the warning text.
void DrawPositionReadout(Program& program, Host& host, const GpsSnapshot& gps, bool values, bool on) {
  DeviceContext dc = PanelContext(program, host);
  const int h = dc.GetTextMetrics().height;
  // Covers both lines, so clearing it also removes an old activity mark or a longer warning.
  const Rect box{884, 608, 1004, 608 + 2 * h};
  dc.FillRect(box, Color::Index(kPanelBackground));
  if (values) {
    dc.SetTextColor(Color::Index(kLightGrey));
    const std::string latitude = DisplayText(gps.latitude);
    dc.TextOut(893, 608, latitude);
    if (program.gps_reader.blink_on) dc.TextOut(893 + dc.TextExtent(latitude).width, 608, "*");
    dc.TextOut(889, 608 + h, DisplayText(gps.longitude));
  } else {
    const char* text = on ? "No Satellites" : NoDataText(program);
    dc.SetTextColor(Color::Index(kBrightRed));
    dc.TextOut(893, 608, text);
    dc.TextOut(889, 608 + h, text);
  }
  host.Present(kMainWindow, box);
}

}  // namespace

// The mark flips on each call that shows values, so a mere repaint must not come through here;
// RedrawPlayedNavigation goes round it. The plotter draws the last stored track point, so
// AddTrackPoint has to run first for the line to reach this position.
void ShowPositionReadout(Program& program, Host& host, bool on) {
  const GpsSnapshot gps = CopyGpsFix(program.gps);
  const bool values = on && (gps.valid || program.settings.run_mode == RunMode::File);
  GpsReaderState& reader = program.gps_reader;
  if (values) reader.blink_on = !reader.blink_on;
  DrawPositionReadout(program, host, gps, values, on);
  if (values) PlotNewestPoint(program, host, true);
}

void RedrawPlayedNavigation(Program& program, Host& host) {
  if (program.settings.run_mode != RunMode::File || !program.file.navigation_present) return;
  DrawPositionReadout(program, host, CopyGpsFix(program.gps), true, true);
  // Speed goes before course: its box spans x 884 to 1004 from y 644 down and would wipe the
  // course disc.
  ShowSpeedReadout(program, host);
  ShowCourseReadout(program, host);
}

void ShowSpeedReadout(Program& program, Host& host, bool on) {
  DeviceContext dc = PanelContext(program, host);
  const int h = dc.GetTextMetrics().height;
  const Rect box{884, 644, 1004, 644 + h};
  dc.FillRect(box, Color::Index(kPanelBackground));
  const GpsSnapshot gps = CopyGpsFix(program.gps);
  if (on && (gps.valid || program.settings.run_mode == RunMode::File)) {
    char text[32];
    std::snprintf(text, sizeof text, "%3.1f KTS", double(gps.speed_knots));
    dc.SetTextColor(Color::Index(kLightGrey));
    dc.TextOut(889, 644, text);
  } else {
    dc.SetTextColor(Color::Index(kBrightRed));
    dc.TextOut(889, 644, on ? "No Satellites" : NoDataText(program));
  }
  host.Present(kMainWindow, box);
}

void ShowCourseReadout(Program& program, Host& host) {
  const GpsSnapshot gps = CopyGpsFix(program.gps);
  if (!gps.valid && program.settings.run_mode != RunMode::File) return;
  DeviceContext dc = PanelContext(program, host);
  const Rect disc{952, 644, 969, 661};
  dc.SetPen(Color::Index(kDarkGrey));
  dc.SetBrush(Color::Index(kDarkGrey));
  dc.Ellipse(disc);
  const double c = double(gps.course_deg) * 3.141592654 / 180.0;
  dc.SetPen(Color::Index(kWhite));
  dc.MoveTo(960, 652);
  // Course 0 points up and screen y grows downwards, hence the minus: 0 degrees ends at (960,
  // 644), 90 degrees at (968, 652).
  dc.LineTo(int(std::lround(960 + 8 * std::sin(c))), int(std::lround(652 - 8 * std::cos(c))));
  host.Present(kMainWindow, disc);
}

void NavigationTimeoutStep(Program& program, Host& host) { GpsNoDataTick(program, host); }

}  // namespace orvolt
