/*
 * Draws two status marks on the main window's surface, clearing a mark's box before any drawing
 * and presenting that box at the end. The flags in program.indicators carry the blink phase from
 * call to call, so the rate of calls sets the rate of blinking.
 */
#include "acquisition/indicators.h"

#include "model/palette_names.h"
#include "platform/device_context.h"
#include "platform/font.h"
#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {


}  // namespace

void ShowConnectionStatus(Program& program, Host& host, bool blink) {
  Surface& surface = host.WindowSurface(kMainWindow);
  DeviceContext dc(surface, program.display.drawing_palette.colors);
  dc.SelectFont(kStatusBoxFont);
  const int height = dc.GetTextMetrics().height;
  const Rect box{205, 698, 315, 701 + height};
  dc.FillRect(box, Color::Index(kPanelBackground));
  // With blink false only the clearing takes effect and blink_on keeps its value, so later
  // flashing continues from the phase where it stopped.
  if (blink) {
    IndicatorState& state = program.indicators;
    state.blink_on = !state.blink_on;
    if (state.blink_on) {
      dc.FillRect(Rect{205, 698, 305, 701 + height}, Color::Index(kBrightRed));
      dc.SetTextColor(Color::Index(kLightGrey));
      dc.SetBkColor(Color::Index(kBrightRed));
      dc.TextOut(208, 698, "No Connection");
    }
  }
  host.Present(kMainWindow, box);
}

void ToggleActivity(Program& program, Host& host, bool draw) {
  Surface& surface = host.WindowSurface(kMainWindow);
  DeviceContext dc(surface, program.display.drawing_palette.colors);
  dc.SelectFont(FontId::Panel);
  const TextMetrics& metrics = dc.GetTextMetrics();
  const Rect box{181, 700, 181 + metrics.average_width, 700 + metrics.height + 3};
  dc.FillRect(box, Color::Index(kPanelBackground));
  IndicatorState& state = program.indicators;
  // Flips even when draw is false, so a ping that shows no mark still uses up its phase.
  state.activity_on = !state.activity_on;
  if (state.activity_on && draw) {
    dc.SetTextColor(Color::Index(kLightGrey));
    dc.SetBkColor(Color::Index(kPanelBackground));
    dc.TextOut(181, 700, "*");
  }
  host.Present(kMainWindow, box);
}

}  // namespace orvolt
