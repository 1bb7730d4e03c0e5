/*
 * A fixed table of rows drives the whole window: a Paint message draws the background, the labels
 * and the dashes, then RefreshDiagnostics formats each value and redraws it in its own box. The
 * values come straight from the program's state, and in File mode several rows switch to the
 * values read from the file or show them beside the setting. The menu command and the Close
 * message both keep the setting, the menu check and the window's visibility in step.
 */
#include "acquisition/diagnostics.h"

#include <array>
#include <cstdio>

#include "acquisition/timing.h"
#include "model/head_models.h"
#include "model/menu_ids.h"
#include "model/palette_names.h"
#include "platform/device_context.h"
#include "platform/font.h"
#include "platform/host.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

constexpr Point kPlace{2, 55};
// The layout is measured with this font while the texts are drawn with kFont, so changing kFont
// alone leaves the columns and rows where they are.
constexpr FontId kMetricsFont = FontId::System;  // the main window's text metrics set the layout
constexpr FontId kFont = FontId::Interface;      // the texts

// The row number is both the line on screen and the case in FormatDiagnosticsValue, so renumbering
// one means renumbering the other.
struct Row {
  int row;
  const char* label;
};

// Numbers left out (2, 8, 10, 15 and 21) become blank lines between the groups. A row added here
// without a case of its own gets a label and an empty value.
constexpr Row kRows[] = {{0, "Header"},        {1, "Type"},      {3, "sonar time"},  {4, "packet time"},
                         {5, "proc time"},     {6, "plot time"}, {7, "1/PRF"},       {9, "display gain"},
                         {11, "frequency"},    {12, "average"},  {13, "beamwidth"},  {14, "beams"},
                         {16, "velocity"},     {17, "Pitch"},    {18, "Roll"},       {19, "Heading"},
                         {20, "Depth"},        {22, "IP Sonar"}, {23, "IP Output"},  {24, "Bytes Out"}};

constexpr const char* kBeamwidth[] = {"Wide", "Normal", "Narrow", "Narrow Mixed"};

using Text = std::array<char, 64>;

// Rounds to the nearest whole rate: 15 ms gives 66.67 + 0.5, cut to 67. A zero period gives 0
// instead of a division by zero.
int RateHz(int period_ms) { return period_ms == 0 ? 0 : int(1.0 / (0.001 * period_ms) + 0.5); }

}  // namespace

void FormatDiagnosticsValue(const Program& program, int row, std::span<char> out) {
  const Settings& s = program.settings;
  const bool file = s.run_mode == RunMode::File;
  const PingTiming& t = program.timing;
  const HeadProtocolState& p = program.protocol;
  const PingBuffer& b = p.ping_buffer;
  char* o = out.data();
  const size_t n = out.size();
  // An empty span has no room even for the terminating zero, so this must come before out[0] is
  // written.
  if (n == 0) return;
  // Rows without a case leave the text empty because of this line, not through the default branch.
  out[0] = 0;
  switch (row) {
    case 0:
      // A valid answer from the head starts with 0x49, so a zero first byte means the buffer holds
      // no ping header. Bytes 49 56 58 10 (hex) show as "IVX   0x10".
      if (b[0] == 0)
        std::snprintf(o, n, "n/a");
      else
        std::snprintf(o, n, "%c%c%c   0x%02X", b[0], b[1], b[2], b[3]);
      break;
    case 1:
      if (b[0] == 0)
        std::snprintf(o, n, "n/a");
      else
        std::snprintf(o, n, "0x%02X, 0x%02X", unsigned(p.head_variant & 0xFF), unsigned(p.head_model_code & 0xFF));
      break;
    case 3:
      std::snprintf(o, n, "%d ms", t.first_answer.ms);
      break;
    case 4:
      std::snprintf(o, n, "%d ms, %d ms", t.gap.ms, t.transfer.ms);
      break;
    case 5:
      std::snprintf(o, n, "%d ms", StageMilliseconds(double(program.pipeline.processing_ms)));
      break;
    case 6:
      // The second number is the time of an earlier refresh: this text is made while the
      // diagnostics timer for the current one is still running.
      std::snprintf(o, n, "%d + %d ms", StageMilliseconds(double(program.pipeline.plot_ms)), t.diagnostics.ms);
      break;
    case 7:
      // In File mode the rate is worked out from the interval in whole milliseconds, so 40 ms ends
      // in "(40,25Hz)"; in Head mode the ready-made rate text is used.
      if (file)
        std::snprintf(o, n, "%s (%d,%dHz)", t.period_text.data(), t.ping_interval_ms, RateHz(t.ping_interval_ms));
      else
        std::snprintf(o, n, "%s (%s)", t.period_text.data(), t.rate_text.data());
      break;
    case 9:
      // The setting in force comes first and the file's value follows in brackets.
      if (file)
        std::snprintf(o, n, "%d%%  (%d%%)", s.display_gain, program.file.display_gain);
      else
        std::snprintf(o, n, "%d%%", s.display_gain);
      break;
    case 11: {
      // Only the frequency switches with the run mode; the coefficient is the head's in both. It
      // is kept in hundredths, so 150 shows as 1.50.
      const int khz = file ? program.file.frequency_khz : program.head.frequency_khz;
      const double coefficient = program.head.model_coefficient * 0.01;
      // Models that count frequency in units above 1 kHz are shown in MHz: 2250 kHz becomes "2.25
      // MHz".
      if (HeadModelOf(program.head_model.head_model).frequency_unit_khz > 1)
        std::snprintf(o, n, "%4.2f MHz, %4.2f", khz * 0.001, coefficient);
      else
        std::snprintf(o, n, "%d kHz, %4.2f", khz, coefficient);
      break;
    }
    case 12:
      if (s.averaging_on)
        std::snprintf(o, n, "%d shots", s.avg_filter_index);
      else
        std::snprintf(o, n, "Off");
      break;
    case 13:
      // The mask keeps the index inside the four entries of kBeamwidth, whatever the mode holds.
      std::snprintf(o, n, "%s", kBeamwidth[s.processing_mode & 3]);
      break;
    case 14:
      std::snprintf(o, n, "%d    EQ=%s", program.geometry.beam_count, s.gain_equalization ? "On" : "Off");
      break;
    case 16:
      if (file)
        std::snprintf(o, n, "%6.1f (%6.1f)", double(s.sound_velocity), double(program.file.sound_velocity));
      else
        std::snprintf(o, n, "%6.1f m/s", double(s.sound_velocity));
      break;
    case 17:
      std::snprintf(o, n, "% 3.1f deg", double(program.file.pitch_deg));
      break;
    case 18:
      std::snprintf(o, n, "% 3.1f deg", double(program.file.roll_deg));
      break;
    case 19:
      std::snprintf(o, n, "%3.1f deg", double(program.file.heading_deg));
      break;
    case 20:
      std::snprintf(o, n, "%3.2f m", double(file ? program.file.sonar_depth : s.sonar_depth));
      break;
    case 22:
      std::snprintf(o, n, "%s", s.ip_address_sonar1.c_str());
      break;
    case 23:
      std::snprintf(o, n, "%s", s.ip_address_output1.c_str());
      break;
    case 24: {
      const ControlReceiveBuffer& r = program.network_output.receive;
      // A zero byte printed with %c would end the text early when it is drawn as a C string, so it
      // is shown as a space.
      auto shown = [](uint8_t c) { return c == 0 ? ' ' : char(c); };
      std::snprintf(o, n, "%d-%d %c%c", program.network_output.last_send_result,
                    int(program.pipeline.output_ping_counter), shown(r.bytes[0]), shown(r.bytes[1]));
      break;
    }
    default:
      break;
  }
}

namespace {

// With characters 7 wide, the dash stands at 70, the value box starts at 74 and the text at 78.
// The 4 pixels between box and text leave a margin that is cleared with the value.
struct Layout {
  int char_width;
  int char_height;
  int Y(int row) const { return 6 + row * char_height; }
  int DashX() const { return 8 * char_width + 14; }
  int ValueX() const { return 9 * char_width + 15; }
  int BoxX() const { return 9 * char_width + 11; }
};

Layout MainWindowLayout() {
  const TextMetrics& m = GetFont(kMetricsFont).metrics();
  return Layout{m.average_width, m.height};
}

// Painting and refreshing both get their context here, so labels and values share font, colours
// and palette.
DeviceContext MakeContext(Program& program, Host& host) {
  DeviceContext dc(host.WindowSurface(kDiagnosticsWindow), program.display.drawing_palette.colors);
  dc.SelectFont(kFont);
  dc.SetTextColor(Color::Index(kBlack));
  dc.SetBkColor(Color::Index(kMidGrey));
  return dc;
}

}  // namespace

void CreateDiagnosticsWindow(Host& host) {
  host.HideWindow(kDiagnosticsWindow);
  const Layout m = MainWindowLayout();
  host.MoveWindow(kDiagnosticsWindow, Rect{kPlace.x, kPlace.y, kPlace.x + 24 * m.char_width,
                                           kPlace.y + 28 * m.char_height - 3});
}

// Each box is filled before its text is drawn, so a short value leaves nothing of a longer one
// behind. Labels and dashes are not redrawn here; they come from the Paint message.
void RefreshDiagnostics(Program& program, Host& host) {
  PingTiming& timing = program.timing;
  StartTimer(timing.diagnostics);
  DeviceContext dc = MakeContext(program, host);
  const Layout layout = MainWindowLayout();
  const Size size = host.ClientSize(kDiagnosticsWindow);
  Text value{};
  for (const Row& row : kRows) {
    FormatDiagnosticsValue(program, row.row, value);
    const int y = layout.Y(row.row);
    dc.FillRect(Rect{layout.BoxX(), y, size.width - 1, y + layout.char_height}, Color::Index(kMidGrey));
    dc.TextOut(layout.ValueX(), y, value.data());
  }
  // Presented once after the last row, and before the timer stops, so the measured time includes
  // it.
  host.Present(kDiagnosticsWindow, Rect{0, 0, size.width, size.height});
  StopTimer(timing.diagnostics);
}

void DiagnosticsWindowProc(Program& program, Host& host, const Message& message) {
  switch (message.type) {
    case MessageType::Paint: {
      {
        // The inner scope ends this context before RefreshDiagnostics makes its own for the same
        // window.
        DeviceContext dc = MakeContext(program, host);
        const Layout layout = MainWindowLayout();
        const Size size = host.ClientSize(kDiagnosticsWindow);
        dc.FillRect(Rect{0, 0, size.width, size.height}, Color::Index(kMidGrey));
        for (const Row& row : kRows) {
          dc.TextOut(10, layout.Y(row.row), row.label);
          dc.TextOut(layout.DashX(), layout.Y(row.row), "-");
        }
      }
      RefreshDiagnostics(program, host);
      break;
    }
    case MessageType::Close:
      // Closing only hides the window. The setting must be cleared too, or the next menu command
      // would turn it off instead of showing the window.
      host.HideWindow(kDiagnosticsWindow);
      program.settings.diagnostics_window = false;
      program.menu.Check(kMenuDiagnostics, false);
      break;
    default:
      break;
  }
}

void ToggleDiagnostics(Program& program, Host& host) {
  Settings& s = program.settings;
  s.diagnostics_window = !s.diagnostics_window;
  program.menu.Check(kMenuDiagnostics, s.diagnostics_window);
  if (s.diagnostics_window)
    ShowRaiseAndUpdate(host, kDiagnosticsWindow);
  else
    host.HideWindow(kDiagnosticsWindow);
}

}  // namespace orvolt
