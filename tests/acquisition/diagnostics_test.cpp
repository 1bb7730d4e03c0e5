/*
 * Checks the Diagnostics window from its arithmetic up to its pixels. The timing tests feed
 * periods and stage times straight into the helpers, the row test sets fields of a Program and
 * reads back the formatted text, and the window tests send messages to the window procedure on a
 * headless host. Tests that need a Program make their own, so no state passes between them. Within
 * a test the order matters, because averages and settings carry over from one step to the next.
 */
#include "acquisition/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "acquisition/timing.h"
#include "model/menu_ids.h"
#include "platform/clock.h"
#include "platform/device_context.h"
#include "platform/font.h"
#include "platform/headless_host.h"
#include "program.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

// The buffer starts zeroed and the string ends at the first zero, so a row that writes nothing
// reads as empty.
std::string Value(const Program& program, int row) {
  std::array<char, 64> text{};
  FormatDiagnosticsValue(program, row, text);
  return text.data();
}

// Fractions are cut off, not rounded, and 5000.9 still counts as 5000; 5001.0 is already over the
// limit.
TEST(Timing, StageTimesAboveFiveSecondsShowZero) {
  EXPECT_EQ(StageMilliseconds(12.9), 12);
  EXPECT_EQ(StageMilliseconds(5000.9), 5000);
  EXPECT_EQ(StageMilliseconds(5001.0), 0);
}

// The texts change only on the third period: (95 + 100 + 105) / 3 = 100 ms, and 1000 / 100 = 10
// Hz.
TEST(Timing, EveryThirdPeriodGivesTheAveragedRate) {
  PingTiming t;
  AddToAveragedRate(t, 95);
  AddToAveragedRate(t, 100);
  EXPECT_STREQ(t.period_text.data(), "");
  AddToAveragedRate(t, 105);
  EXPECT_STREQ(t.period_text.data(), "100 ms");
  EXPECT_STREQ(t.rate_text.data(), "10 Hz");
  // An average of zero must give 0 Hz instead of a division by zero. It also shows that the sum
  // starts again after three periods, since carrying the 300 ms on would leave a rate above zero.
  for (int i = 0; i < 3; ++i) AddToAveragedRate(t, 0);
  EXPECT_STREQ(t.rate_text.data(), "0 Hz");
}


TEST(Timing, HeadModeIntervalIsTheMeasuredPeriodUpTo2000Ms) {
  auto program = MakeProgram();
  program->settings.run_mode = RunMode::Head;
  // Three seconds back: the measured period keeps its 3000 ms or slightly more, as the clock runs
  // on, while the interval in use stops at 2000.
  program->timing.ping_interval_start_us = MonotonicMicroseconds() - 3'000'000;
  TakePingInterval(*program);
  EXPECT_GE(program->timing.measured_ping_period_ms, 3000);
  EXPECT_EQ(program->timing.ping_interval_ms, 2000);
  // The measured period has a ceiling of its own: 60 s is held at 10000 ms.
  program->timing.ping_interval_start_us = MonotonicMicroseconds() - 60'000'000;
  TakePingInterval(*program);
  EXPECT_EQ(program->timing.measured_ping_period_ms, 10000);
}

TEST(Diagnostics, RowsShowTheStateInForce) {
  auto program = MakeProgram();
  Program& p = *program;
  // With no ping in the buffer yet, the rows for its header and the head codes have nothing to
  // show.
  EXPECT_EQ(Value(p, 0), "n/a");
  EXPECT_EQ(Value(p, 1), "n/a");

  // Row 0 prints the first three bytes as characters and the fourth in hexadecimal.
  p.protocol.ping_buffer[0] = 'I';
  p.protocol.ping_buffer[1] = 'U';
  p.protocol.ping_buffer[2] = 'X';
  p.protocol.ping_buffer[3] = 0x3A;
  p.protocol.head_variant = 2;
  p.protocol.head_model_code = 0x11;
  p.head_model.head_model = 9;
  // Row 11 shows 1700 kHz as 1.70 MHz, and the coefficient in hundredths: 170 reads 1.70.
  p.head.frequency_khz = 1700;
  p.head.model_coefficient = 170;
  p.timing.first_answer.ms = 41;
  p.timing.gap.ms = 3;
  p.timing.transfer.ms = 7;
  p.settings.averaging_on = false;
  p.settings.processing_mode = 3;
  p.settings.gain_equalization = true;
  p.geometry.beam_count = 240;
  p.settings.run_mode = RunMode::Head;
  for (int period : {95, 100, 105}) AddToAveragedRate(p.timing, period);
  p.settings.ip_address_sonar1 = "127.0.0.2";

  EXPECT_EQ(Value(p, 0), "IUX   0x3A");
  EXPECT_EQ(Value(p, 1), "0x02, 0x11");
  EXPECT_EQ(Value(p, 3), "41 ms");
  EXPECT_EQ(Value(p, 4), "3 ms, 7 ms");
  EXPECT_EQ(Value(p, 7), "100 ms (10 Hz)");
  EXPECT_EQ(Value(p, 11), "1.70 MHz, 1.70");
  EXPECT_EQ(Value(p, 12), "Off");
  EXPECT_EQ(Value(p, 13), "Narrow Mixed");
  EXPECT_EQ(Value(p, 14), "240    EQ=On");
  EXPECT_EQ(Value(p, 22), "127.0.0.2");

  // With this model and frequency the row stays in kHz, and a coefficient of 10 reads 0.10.
  p.head_model.head_model = 4;
  p.head.frequency_khz = 260;
  p.head.model_coefficient = 10;
  EXPECT_EQ(Value(p, 11), "260 kHz, 0.10");

  // File mode: the interval stored in the records, and the file's values beside those in force.
  p.settings.run_mode = RunMode::File;
  // The 100 ms average remains from the Head mode part above; the stored interval adds 250 ms and
  // 1000 / 250 = 4 Hz.
  p.timing.ping_interval_ms = 250;
  // Row 11 takes the file's 300 kHz in place of the head's 260, whereas rows 9 and 16 show both
  // values, the file's in brackets.
  p.file.frequency_khz = 300;
  p.settings.display_gain = 30;
  p.file.display_gain = 20;
  p.settings.sound_velocity = 1480.0f;
  p.file.sound_velocity = 1500.0f;
  EXPECT_EQ(Value(p, 7), "100 ms (250,4Hz)");
  EXPECT_EQ(Value(p, 9), "30%  (20%)");
  EXPECT_EQ(Value(p, 11), "300 kHz, 0.10");
  EXPECT_EQ(Value(p, 16), "1480.0 (1500.0)");
}

TEST(Diagnostics, WindowPaintsLabelsAndValuesOnGrey) {
  auto program = MakeProgram();
  HeadlessHost host;
  // Table order creates the main window before the windows that name it as parent.
  for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
  CreateDiagnosticsWindow(host);
  EXPECT_FALSE(host.IsWindowVisible(kDiagnosticsWindow));
  const TextMetrics& m = GetFont(FontId::System).metrics();
  // The corner comes from the window table, but the size follows the System font: characters 8
  // wide and 16 high would give 192 by 445 instead of the table's 170 by 170.
  const Rect frame = host.WindowFrame(kDiagnosticsWindow);
  EXPECT_EQ(frame.left, 2);
  EXPECT_EQ(frame.top, 55);
  EXPECT_EQ(frame.right - frame.left, 24 * m.average_width);
  EXPECT_EQ(frame.bottom - frame.top, 28 * m.height - 3);

  program->timing.first_answer.ms = 41;
  DiagnosticsWindowProc(*program, host, Message{MessageType::Paint, kDiagnosticsWindow});
  const Surface screen = host.Screen(kDiagnosticsWindow);

  // What the rows must look like, drawn the same way onto a grey surface of that size.
  Surface expected;
  expected.Resize(screen.width(), screen.height(), Rgb{});
  DeviceContext dc(expected, program->display.drawing_palette.colors);
  // Text is drawn in the Interface font, although the columns and line heights are measured with
  // the System font.
  dc.SelectFont(FontId::Interface);
  dc.SetTextColor(Color::Index(125));
  dc.SetBkColor(Color::Index(122));
  dc.FillRect(Rect{0, 0, screen.width(), screen.height()}, Color::Index(122));
  // Row 3, the sonar time set above, lies three line heights below a top margin of 6.
  const int y = 6 + 3 * m.height;
  dc.TextOut(10, y, "sonar time");
  dc.TextOut(8 * m.average_width + 14, y, "-");
  dc.TextOut(9 * m.average_width + 15, y, "41 ms");
  // Compares only the band of this one row, without the rightmost pixel column, and stops at the
  // first pixel that differs.
  for (int yy = y; yy < y + m.height; ++yy)
    for (int x = 0; x < screen.width() - 1; ++x) ASSERT_EQ(screen.At(x, yy), expected.At(x, yy)) << x << "," << yy;
}

TEST(Diagnostics, MenuCommandAndCloseBoxShowAndHideIt) {
  auto program = MakeProgram();
  HeadlessHost host;
  for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
  // The command flips the setting, so it must start as off for the first call to show the window.
  program->settings.diagnostics_window = false;
  ToggleDiagnostics(*program, host);
  EXPECT_TRUE(host.IsWindowVisible(kDiagnosticsWindow));
  EXPECT_TRUE(program->menu.IsChecked(kMenuDiagnostics));
  // Closing must bring visibility, setting and menu check back together; a setting left on would
  // make the next menu command hide a window that is already hidden.
  DiagnosticsWindowProc(*program, host, Message{MessageType::Close, kDiagnosticsWindow});
  EXPECT_FALSE(host.IsWindowVisible(kDiagnosticsWindow));
  EXPECT_FALSE(program->settings.diagnostics_window);
  EXPECT_FALSE(program->menu.IsChecked(kMenuDiagnostics));
}

}  // namespace
}  // namespace orvolt
