// The setup dialogs through the headless host: what each stores on OK, the warning each gives for
// a value out of range (and that nothing is stored then), the arrows, Defaults and positions.
#include "ui/setup_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "datafiles/conversion.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/work_dir.h"
#include "ui/main_window.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace orvolt {
namespace {

// A click carries only the control's id; the text and index stay at their defaults, which is
// enough for buttons, radio buttons and check boxes.
DialogEvent Click(int id) {
  return DialogEvent{.kind = DialogEventKind::Clicked, .id = id};
}
DialogEvent Type(int id, std::string text) {
  return DialogEvent{.kind = DialogEventKind::EditChanged, .id = id, .text = std::move(text)};
}
// Only the sign of the direction counts: above 0 is one step up, and 0 or less is one step down.
// Several steps therefore need several events.
DialogEvent Arrow(int id, int direction) {
  return DialogEvent{.kind = direction > 0 ? DialogEventKind::ArrowUp : DialogEventKind::ArrowDown, .id = id};
}

std::string TextOf(const DialogSource& d, int id) {
  for (const DialogControl& c : d.Controls())
    if (c.id == id) return c.text;
  return "<none " + std::to_string(id) + ">";
}
// The result points into keep, which the caller owns, and is null when no control has the id. The
// next call with the same keep replaces its contents, so an earlier pointer must not be used after
// that.
const DialogControl* ControlOf(const DialogSource& d, int id, std::vector<DialogControl>& keep) {
  keep = d.Controls();
  for (const DialogControl& c : keep)
    if (c.id == id) return &c;
  return nullptr;
}

// A plain struct rather than a gtest fixture class, so that the table tests can build a fresh one
// for each row and no setting, message or window position carries over from the row before.
struct Fixture {
  Fixture() {
    program->settings.ip_address_sonar1 = "127.0.0.2";
    program->settings.ip_address_output1 = "127.0.0.3";
    program->run.batch = true;  // no output socket is opened by these tests
    // The main window must exist before a dialog runs, since setup dialogs are placed relative to
    // it. The members declared below are already initialised when this body runs.
    host.CreateWindow(kMainWindow, WindowTable()[0].definition);
  }
  // Caption and text are joined, so one comparison covers both as well as the number and order of
  // the messages. The icon is not included and has to be checked on its own.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const RecordedMessage& m : host.messages) out.push_back(m.caption + ": " + m.text);
    return out;
  }
  std::unique_ptr<Program> program = MakeProgram();
  HeadlessHost host;
};

// Types the text into edit 100, presses OK and, when the dialog stays open, notes the field and
// cancels.
struct Answer {
  // A refused OK leaves the dialog without a result, and that is what this records.
  bool stayed_open = false;
  std::string field_after;
};
// The text and the edit id are copied into the script, but the answer is held by reference, so it
// must outlive the Run call that plays the script. The field is read before Cancel, while the
// dialog still shows what the refusal left there.
HeadlessHost::DialogScript TypeAndOk(std::string text, Answer& answer, int edit = 100) {
  return [text, &answer, edit](DialogSource& d) {
    d.Notify(Type(edit, text));
    d.Notify(Click(kDialogOk));
    answer.stayed_open = !d.Result().has_value();
    answer.field_after = TextOf(d, edit);
    if (answer.stayed_open) d.Notify(Click(kDialogCancel));
  };
}

// Each row runs one dialog in a fresh Fixture. A refused row therefore expects the value
// MakeProgram starts with: rate 3.0, velocity 1500, depth 0 and tilt 0.
TEST(SetupDialogs, SingleValueDialogsCheckTheirLimitsPerUnit) {
  enum Which { Rate, Velocity, Depth, Tilt };
  struct Case {
    Which which;
    Units units;
    std::string typed;
    std::string message;  // "" when accepted
    double stored;        // the setting afterwards (metres, m/s)
    // A refusal puts the stored setting back into the field, in the units on display: 1500 m/s
    // shows as 1500 / 0.3048 = 4921.3 in feet and as 1500 / 0.9144 = 1640.4 in yards.
    std::string field_after_refusal;
  };
  // The metric limits converted: 1400 / 0.3048 = 4593.2 and 1600 / 0.3048 = 5249.3.
  const std::string kVelocityFt =
      "Sound Velocity: Speed of Sound is out of range!\nUse 4593.2 to 5249.3 ft/s.";
  // Several refused rows lie just past a limit: 1749.9 yds/s is 1600.1 m/s against 1600, and 19686
  // feet is 6000.3 m against 6000. The text 1550.0 appears in both metres and feet, where it
  // passes in the first and is refused in the second.
  const Case cases[] = {
      {Rate, Units::Meters, "0.1", "", double(0.1f), ""},
      {Rate, Units::Meters, "20.01",
       "Video Recording Rate: Recording Rate is out of range!\nUse 0.1 to 20.0 frames/sec", 3.0, "  3.0"},
      {Rate, Units::Meters, "0.0999",
       "Video Recording Rate: Recording Rate is out of range!\nUse 0.1 to 20.0 frames/sec", 3.0, "  3.0"},
      {Velocity, Units::Meters, "1550.0", "", 1550.0, ""},
      {Velocity, Units::Meters, "1600.04", "", 1600.0, ""},  // only 6 characters are read
      {Velocity, Units::Meters, "",
       "Sound Velocity: Speed of Sound is out of range!\nUse 1400.0 to 1600.0 m/s.", 1500.0, "1500.0"},
      {Velocity, Units::Feet, "1550.0", kVelocityFt, 1500.0, "4921.3"},
      {Velocity, Units::Feet, "5000.0", "", 5000.0 * 0.3048, ""},
      {Velocity, Units::Yards, "1749.9",
       "Sound Velocity: Speed of Sound is out of range!\nUse 1531.1 to 1749.8 yds/s.", 1500.0, "1640.4"},
      {Depth, Units::Meters, "6000.0", "", 6000.0, ""},
      {Depth, Units::Meters, "-0.01",
       "Depth Below Surface: Sonar Depth is out of range!\nUse 0.0 to 6000.0 Meters.", 0.0, "0.00"},
      {Depth, Units::Feet, "19686",
       "Depth Below Surface: Sonar Depth is out of range!\nUse 0.0 to 19685.0 Feet.", 0.0, "0.00"},
      {Depth, Units::Yards, "6562",
       "Depth Below Surface: Sonar Depth is out of range!\nUse 0.0 to 6561.6 Yards.", 0.0, "0.00"},
      {Depth, Units::Feet, "100", "", 30.48, ""},
      {Tilt, Units::Meters, "-30", "", -30, ""},
      {Tilt, Units::Meters, "-31",
       "Profile Tilt Angle: Profile Tilt Angle is out of range!\nUse -30 to 30 Degrees.", 0, "0"},
      {Tilt, Units::Meters, "3000",
       "Profile Tilt Angle: Profile Tilt Angle is out of range!\nUse -30 to 30 Degrees.", 0,
       "0"},  // 300 of its first 3 characters
  };
  for (const Case& c : cases) {
    Fixture f;
    Settings& s = f.program->settings;
    // The units must be set before the dialog opens, because they decide the limits, the warning's
    // wording and the conversion of what is typed.
    s.units = c.units;
    Answer answer;
    // The script has to be queued first: the Run call plays it and returns only when the dialog is
    // over.
    f.host.QueueDialogAnswer(TypeAndOk(c.typed, answer));
    bool ok = false;
    double stored = 0;
    switch (c.which) {
      case Rate:
        ok = RunVideoRecordRateDialog(s, f.host);
        stored = double(s.record_video_rate);
        break;
      case Velocity:
        ok = RunSoundVelocityDialog(*f.program, f.host);
        stored = double(s.sound_velocity);
        break;
      case Depth:
        ok = RunSonarDepthDialog(s, f.host);
        stored = double(s.sonar_depth);
        break;
      case Tilt:
        ok = RunProfileTiltAngleDialog(*f.program, f.host);
        stored = s.profile_tilt_angle;
        break;
    }
    const std::string label = c.typed + " in units " + std::to_string(int(c.units));
    EXPECT_EQ(ok, c.message.empty()) << label;
    EXPECT_EQ(answer.stayed_open, !c.message.empty()) << label;
    // Near 6000 neighbouring float values lie about 0.0005 apart, so 1e-3 leaves room for rounding
    // but not for a wrong unit. 5000 ft/s, for example, must be stored as 1524 m/s.
    EXPECT_NEAR(stored, c.stored, 1e-3) << label;
    if (c.message.empty()) {
      EXPECT_TRUE(f.host.messages.empty()) << label;
    } else {
      EXPECT_EQ(f.Messages(), std::vector<std::string>{c.message}) << label;
      EXPECT_EQ(f.host.messages[0].icon, MessageIcon::Warning);
      EXPECT_EQ(answer.field_after, c.field_after_refusal) << label;
    }
  }
}

// Three dialogs share one Fixture here, so the File run mode set at the start also holds for the
// tilt part, and the seen list is cleared between the parts.
TEST(SetupDialogs, ArrowsClampAndDefaultsAndReferenceLabels) {
  Fixture f;
  Settings& s = f.program->settings;
  s.units = Units::Feet;
  s.run_mode = RunMode::File;
  s.sound_velocity = 1500.0f;
  f.program->file.sound_velocity = 1450.0f;  // the played file's, shown beside the field
  std::vector<std::string> seen;
  f.host.QueueDialogAnswer([&](DialogSource& d) {
    // Control 150 shows the unit and 151 the reference value: the file's 1450 m/s is 1450 / 0.3048
    // = 4757.2 ft/s, while the setting itself is 1500.
    seen.push_back(TextOf(d, 150));
    seen.push_back(TextOf(d, 151));
    // Only 0.1 below the upper limit of 5249.3, so that the second arrow has nowhere left to go.
    d.Notify(Type(100, "5249.2"));
    d.Notify(Arrow(1000, +1));
    d.Notify(Arrow(1000, +1));  // past the limit: clamped
    seen.push_back(TextOf(d, 100));
    d.Notify(Click(200));
    seen.push_back(TextOf(d, 100));
    d.Notify(Click(kDialogOk));
  });
  EXPECT_TRUE(RunSoundVelocityDialog(*f.program, f.host));
  // The last entry is the default of 1500 m/s rounded to one decimal in feet. Storing that text
  // gives 4921.3 * 0.3048 = 1500.012, which the tolerance below can tell from 1500.
  EXPECT_EQ(seen, (std::vector<std::string>{"ft/s", "(4757.2) :", "5249.3", "4921.3"}));
  // The field is what counts: the default shows as 4921.3, and that text is the value.
  EXPECT_NEAR(s.sound_velocity, 4921.3 * 0.3048, 1e-3);

  // Depth arrows step by 0.01 and stop at 0.
  seen.clear();
  s.units = Units::Meters;
  f.host.QueueDialogAnswer([&](DialogSource& d) {
    d.Notify(Type(100, "0.02"));
    // The field goes 0.02, 0.01, 0.00 and then stays at 0.00. The single step up afterwards gives
    // 0.01, so the step that was cut off is not remembered.
    for (int i = 0; i < 3; ++i) d.Notify(Arrow(1000, -1));
    seen.push_back(TextOf(d, 100));
    d.Notify(Arrow(1000, +1));
    seen.push_back(TextOf(d, 100));
    d.Notify(Click(kDialogCancel));
  });
  // May be set after the script is queued, since the script runs only inside the call below. The
  // value differs from all that the script enters, so a store despite Cancel would show.
  s.sonar_depth = 7.5f;
  EXPECT_FALSE(RunSonarDepthDialog(s, f.host));
  EXPECT_EQ(seen, (std::vector<std::string>{"0.00", "0.01"}));
  EXPECT_EQ(s.sonar_depth, 7.5f) << "Cancel stores nothing";

  // Tilt: the file's angle is the reference in File mode.
  seen.clear();
  // The file's angle and the setting differ, so the label and the field cannot be mistaken for
  // each other: -12 is expected beside the field and 4 in it.
  f.program->file.file_tilt_deg = -12;
  s.profile_tilt_angle = 4;
  f.host.QueueDialogAnswer([&](DialogSource& d) {
    seen.push_back(TextOf(d, 151));
    seen.push_back(TextOf(d, 100));
    // The limit of 30 is 26 degrees above the starting 4, so 40 clicks run well into it and the
    // field must hold at 30.
    for (int i = 0; i < 40; ++i) d.Notify(Arrow(1000, +1));
    seen.push_back(TextOf(d, 100));
    d.Notify(Click(kDialogOk));
  });
  EXPECT_TRUE(RunProfileTiltAngleDialog(*f.program, f.host));
  EXPECT_EQ(seen, (std::vector<std::string>{"(-12) :", "4", "30"}));
  EXPECT_EQ(s.profile_tilt_angle, 30);
}

TEST(SetupDialogs, OpenCentredOnTheDisplayAndStayOnTheScreen) {
  Fixture f;
  const Rect main = f.host.WindowScreenRect(kMainWindow);
  const int caption = HeadlessHost::kMetrics.caption_height;
  // The point 508, 332 is the display's centre inside the window. Half the dialog's size, 100 and
  // 50, is taken off, and the window's screen position and caption height are added to get screen
  // coordinates.
  EXPECT_EQ(SetupDialogPosition(f.host, Size{200, 100}),
            (Point{508 - 100 + main.left, 332 - 50 + main.top + caption}));
  // From here plain centring would give a left edge of 900 + 508 - 100 = 1308 and a top of 1182
  // plus the caption. The expected point is instead counted back from the screen's right and
  // bottom edges, so the whole dialog stays visible.
  f.host.MoveWindow(kMainWindow, Rect{900, 900, 1924, 1668});
  const Size screen = HeadlessHost::kMetrics.screen;
  EXPECT_EQ(SetupDialogPosition(f.host, Size{200, 100}),
            (Point{screen.width - 200 - 11, screen.height - 100 - caption - 10}));
  // Templates are in dialog units: a quarter of the 6-pixel average width, an eighth of 13 rows.
  EXPECT_EQ(DialogUnitsToPixels(Rect{4, 8, 40, 16}), (Rect{6, 13, 60, 26}));
  RunAboutDialog(f.host);
  EXPECT_EQ(f.host.dialog_captions, std::vector<std::string>{"About Orvolt"});
}

TEST(SetupDialogs, AboutNamesThisProgramAndItsVersion) {
  Fixture f;
  std::vector<std::string> texts;
  f.host.QueueDialogAnswer([&](DialogSource& d) {
    for (const DialogControl& c : d.Controls())
      if (c.kind == ControlKind::Label) texts.push_back(c.text);
    d.Notify(Click(kDialogOk));
  });
  RunAboutDialog(f.host);
  // ASSERT rather than EXPECT, because the lines below index three entries and must not run on a
  // shorter list.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Orvolt Multibeam Sonar");
  EXPECT_EQ(texts[1], "Version 1.0");
  EXPECT_NE(texts[2].find("Copyright"), std::string::npos);
}

// Each row enters both addresses and presses OK once, then compares the warnings, both stored
// settings and the calls made to the link.
TEST(SetupDialogs, IpAddressesMustBeDottedAndReconnectInOrder) {
  struct Case {
    RunMode mode;
    std::string sonar, output;
    std::vector<std::string> messages;
    std::string sonar_after, output_after;
    std::vector<std::string> link_calls;
  };
  const std::string kBadSonar =
      "IP Address: Sonar IP Address is not valid!\nUse four numbers from 0 to 255 separated by dots.";
  const std::string kBadOutput =
      "IP Address: Output IP Address is not valid!\nUse four numbers from 0 to 255 separated by dots.";
  // Only a changed sonar address reconnects the link; a new output address is stored without a
  // call. When both fields are bad, one OK gives both warnings, the sonar's first, and neither
  // setting changes.
  const Case cases[] = {
      {RunMode::Head,
       "127.0.0.9",
       "127.0.0.3",
       {},
       "127.0.0.9",
       "127.0.0.3",
       {"close 127.0.0.2", "open 127.0.0.9"}},
      {RunMode::Head, "127.0.0.2", "127.0.0.8", {}, "127.0.0.2", "127.0.0.8", {}},
      {RunMode::Head, "sonar", "127.0.0.256", {kBadSonar, kBadOutput}, "127.0.0.2", "127.0.0.3", {}},
      {RunMode::Head, "127.0.0", "127.0.0.3", {kBadSonar}, "127.0.0.2", "127.0.0.3", {}},
      // While a file plays the sonar field is ignored, also when it holds no address.
      {RunMode::File, "junk", "127.0.0.7", {}, "127.0.0.2", "127.0.0.7", {}},
      {RunMode::File, "127.0.0.9", "", {kBadOutput}, "127.0.0.2", "127.0.0.3", {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    Settings& s = f.program->settings;
    s.run_mode = c.mode;
    std::vector<std::string> calls;
    Reconnect link{[&] { calls.push_back("close " + s.ip_address_sonar1); },
                   [&] { calls.push_back("open " + s.ip_address_sonar1); }};
    f.host.QueueDialogAnswer([&](DialogSource& d) {
      d.Notify(Type(100, c.sonar));
      d.Notify(Type(110, c.output));
      d.Notify(Click(kDialogOk));
      if (!d.Result()) d.Notify(Click(kDialogCancel));
    });
    RunIpAddressDialog(*f.program, link, f.host);
    const std::string label = c.sonar + " / " + c.output;
    EXPECT_EQ(f.Messages(), c.messages) << label;
    EXPECT_EQ(s.ip_address_sonar1, c.sonar_after) << label;
    EXPECT_EQ(s.ip_address_output1, c.output_after) << label;
    EXPECT_EQ(calls, c.link_calls) << label;
  }
  // Default puts the at-sea addresses into the fields (stored only on OK).
  Fixture f;
  std::vector<std::string> seen;
  // This script presses neither OK nor Cancel. The call still returns, and with false: a dialog
  // that ends without a result counts as not accepted.
  f.host.QueueDialogAnswer([&](DialogSource& d) {
    seen = {TextOf(d, 100), TextOf(d, 110)};
    d.Notify(Click(200));
    seen.push_back(TextOf(d, 100));
    seen.push_back(TextOf(d, 110));
  });
  // The Reconnect may be left empty here because neither callback is due without an accepted OK.
  EXPECT_FALSE(RunIpAddressDialog(*f.program, {}, f.host));
  EXPECT_EQ(seen, (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "192.168.0.2", "192.168.0.4"}));
  EXPECT_EQ(f.program->settings.ip_address_sonar1, "127.0.0.2");
}

TEST(SetupDialogs, DottedAddressForm) {
  for (const char* good : {"127.0.0.2", "0.0.0.0", "255.255.255.255", "192.168.0.4"})
    EXPECT_TRUE(IsDottedIPv4(good)) << good;
  // A group is judged by its length as well as its value: 0001 equals 1 and is still refused. A
  // space before or after the address is not trimmed away but makes it invalid.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "1.2.3.4 ", " 1.2.3.4", "a.b.c.d",
                          "1.2.3.", "0001.2.3.4", "localhost"})
    EXPECT_FALSE(IsDottedIPv4(bad)) << bad;
}

TEST(SetupDialogs, ComPortListsThePresentPortsAndReopensWithTheChoice) {
  Fixture f;
  Settings& s = f.program->settings;
  // Ports are stored counting from 0, so 4 is COM5, and with ports 0, 2 and 4 present it is entry
  // 2 of the list. The speed, data bits, parity and stop bits are stored as list indices, not as
  // the values shown.
  s.com_port_gps = 4;
  s.com_port_gps_bits_per_second = 5;
  s.com_port_gps_data_bits = 0;
  s.com_port_gps_parity = 0;
  s.com_port_gps_stop_bits = 1;
  s.gps_heading_type = 0;
  std::vector<std::string> calls;
  // The port is read when the callback runs, so the recorded number tells whether the new choice
  // had already been stored at that moment.
  Reconnect port{[&] { calls.push_back("close " + std::to_string(s.com_port_gps)); },
                 [&] {
                   calls.push_back("open " + std::to_string(s.com_port_gps) + " " +
                                   std::to_string(s.com_port_gps_bits_per_second));
                 }};
  std::vector<DialogControl> keep;
  f.host.QueueDialogAnswer([&](DialogSource& d) {
    // This pointer is good only until the next ControlOf call, which refills keep; the two checks
    // that use it must stay ahead of that.
    const DialogControl* ports = ControlOf(d, 200, keep);
    EXPECT_EQ(ports->items, (std::vector<std::string>{"COM1", "COM3", "COM5"}));
    EXPECT_EQ(ports->selected, 2);
    EXPECT_EQ(ControlOf(d, 300, keep)->selected, 5);
    EXPECT_EQ(ControlOf(d, 300, keep)->items.back(), "115200");
    EXPECT_EQ(ControlOf(d, 500, keep)->items, (std::vector<std::string>{"Even", "Odd", "None"}));
    EXPECT_TRUE(ControlOf(d, 113, keep)->checked);
    d.Notify(Click(20));  // Defaults: 4800, 8, None, 1; port and sentence stay
    EXPECT_EQ(ControlOf(d, 200, keep)->selected, 2);
    EXPECT_EQ(ControlOf(d, 400, keep)->selected, 3);
    EXPECT_EQ(ControlOf(d, 500, keep)->selected, 2);
    EXPECT_EQ(ControlOf(d, 600, keep)->selected, 0);
    // Entry 1 of the list is COM3, which is port 2 in the settings; index and port differ, so
    // storing the bare index would be noticed.
    d.Notify(DialogEvent{.kind = DialogEventKind::SelectionChanged, .id = 200, .index = 1});
    d.Notify(Click(115));
    EXPECT_TRUE(calls.empty()) << "nothing acts before OK";
    d.Notify(Click(kDialogOk));
  });
  EXPECT_TRUE(RunComPortDialog(s, {0, 2, 4}, port, f.host));
  // The old port 4 is closed before anything is stored. The open then sees port 2 and speed index
  // 0, the 4800 chosen by Defaults.
  EXPECT_EQ(calls, (std::vector<std::string>{"close 4", "open 2 0"}));
  EXPECT_EQ(s.com_port_gps, 2) << "the list entry maps back to its port";
  EXPECT_EQ(s.gps_heading_type, 2);
  EXPECT_EQ(s.com_port_gps_data_bits, 3);
  EXPECT_EQ(s.com_port_gps_parity, 2);
  EXPECT_EQ(s.com_port_gps_stop_bits, 0);
  EXPECT_EQ(f.host.cursor, CursorShape::Arrow);
  // Not while a file plays, nor with GPS input disabled.
  for (bool file_mode : {true, false}) {
    s.run_mode = file_mode ? RunMode::File : RunMode::Head;
    // Equal to file_mode, so each pass has one reason alone to refuse: first File mode with GPS
    // enabled, then Head mode with GPS disabled.
    s.com_port_gps_enable = !file_mode ? false : true;
    EXPECT_FALSE(RunComPortDialog(s, {0}, port, f.host));
  }
  // Still the one caption from the accepted run, so neither refused call opened a dialog at all.
  EXPECT_EQ(f.host.dialog_captions.size(), 1u);
}

TEST(SetupDialogs, ProfilePointSetupChecksBothMinimumsAndConvertsUnits) {
  struct Case {
    Units units;
    std::string range, depth;
    std::vector<std::string> messages;
  };
  // The limits are compared in the displayed unit, not after conversion: 109.1 yards is only 99.8
  // m but lies above the limit of 109 and is refused. The lower limit is the number 0.5 in metres,
  // feet and yards alike.
  const Case cases[] = {
      {Units::Meters, "100", "10.0", {}},
      {Units::Feet, "328", "32.8", {}},
      {Units::Yards,
       "109.1",
       "0.4",
       {"Profile Setup: Minimum Range is out of range!\nUse 0.5 to 109 Yards.",
        "Profile Setup: Minimum Depth is out of range!\nUse 0.5 to 10.9 Yards."}},
      {Units::Meters, "0.49", "5", {"Profile Setup: Minimum Range is out of range!\nUse 0.5 to 100 Meters."}},
      {Units::Feet, "10", "33", {"Profile Setup: Minimum Depth is out of range!\nUse 0.5 to 32.8 Feet."}},
  };
  for (const Case& c : cases) {
    Fixture f;
    Settings& s = f.program->settings;
    s.units = c.units;
    std::vector<std::string> after;
    f.host.QueueDialogAnswer([&](DialogSource& d) {
      d.Notify(Type(100, c.range));
      d.Notify(Type(300, c.depth));
      d.Notify(Click(503));
      d.Notify(Click(702));
      d.Notify(Click(kDialogOk));
      // The fields are read before Cancel, and unlike in the single value dialogs they are
      // expected to keep the refused entry.
      if (!d.Result()) {
        after = {TextOf(d, 100), TextOf(d, 300)};
        d.Notify(Click(kDialogCancel));
      }
    });
    const bool ok = RunProfilePointSetupDialog(*f.program, f.host);
    EXPECT_EQ(ok, c.messages.empty()) << c.range;
    EXPECT_EQ(f.Messages(), c.messages) << c.range;
    // Metres per displayed unit, for the expected stored value: 328 feet gives 328 * 0.3048 =
    // 99.97 m.
    const double per = c.units == Units::Feet ? 0.3048 : c.units == Units::Yards ? 0.9144 : 1.0;
    if (ok) {
      EXPECT_NEAR(s.profile_min_range, std::atof(c.range.c_str()) * per, 1e-4);
      EXPECT_NEAR(s.profile_min_depth_below_sonar, std::atof(c.depth.c_str()) * per, 1e-4);
      EXPECT_EQ(s.profile_display_type, 3);
      EXPECT_EQ(s.profile_point_filter, 2);
    } else {
      // The script also clicked 503 and 702, so a filter still at 1 shows that a refused OK drops
      // the button choices along with the numbers.
      EXPECT_EQ(s.profile_min_range, 0.5f);
      EXPECT_EQ(s.profile_point_filter, 1);
      // Both fields show what was entered, in the dialog's format.
      char range[16], depth[16];
      // Goes through float and one decimal, so the text may differ from what was typed: "0.49"
      // comes back as " 0.5" and "33" as "33.0".
      std::snprintf(range, sizeof range, "%4.1f", double(float(std::atof(c.range.c_str()))));
      std::snprintf(depth, sizeof depth, "%4.1f", double(float(std::atof(c.depth.c_str()))));
      EXPECT_EQ(after, (std::vector<std::string>{range, depth})) << c.range;
    }
  }
}

TEST(SetupDialogs, ProfilePointDefaultsInFeetAndTheAdvancedButton) {
  Fixture f;
  Settings& s = f.program->settings;
  s.units = Units::Feet;
  // These start away from the defaults, so that the Defaults button has something to change and
  // the checks after it prove that it did.
  s.profile_point_detection = false;
  s.profile_point_type = 1;
  s.profile_display_type = 0;
  s.profile_point_filter = 2;  // stored Bottom Following: the working choice is what counts
  std::vector<DialogControl> keep;
  f.host.QueueDialogAnswer([&](DialogSource& d) {
    EXPECT_EQ(TextOf(d, 101), "Feet");
    EXPECT_EQ(TextOf(d, 100), " 1.6") << "0.5 m in feet";
    // Defaults writes 0.5 in the displayed unit instead of converting 0.5 m, so in feet the stored
    // minimums become 0.5 * 0.3048 = 0.1524 m.
    d.Notify(Click(20));
    EXPECT_EQ(TextOf(d, 100), " 0.5");
    EXPECT_TRUE(ControlOf(d, 401, keep)->checked);
    EXPECT_TRUE(ControlOf(d, 502, keep)->checked);
    EXPECT_FALSE(ControlOf(d, 600, keep)->checked);
    EXPECT_TRUE(ControlOf(d, 701, keep)->checked);
    d.Notify(Click(7002));  // Maximum Return: no filter dialog
    d.Notify(Click(702));
    d.Notify(Click(7002));  // opens it (answered by the next script)
    d.Notify(Click(kDialogOk));
  });
  // Queued before the outer dialog runs, because the inner dialog opens while the first script is
  // still playing and takes the next script in the queue.
  f.host.QueueDialogAnswer([](DialogSource& d) { d.Notify(Click(kDialogCancel)); });
  EXPECT_TRUE(RunProfilePointSetupDialog(*f.program, f.host));
  // Exactly one filter dialog is listed, so the first click on 7002, made while Maximum Return was
  // the working choice, opened nothing.
  EXPECT_EQ(f.host.dialog_captions,
            (std::vector<std::string>{"Profile Point Setup", "Advanced Filter Settings"}));
  EXPECT_NEAR(s.profile_min_range, 0.1524, 1e-6);
  EXPECT_NEAR(s.profile_min_depth_below_sonar, 0.1524, 1e-6);
  EXPECT_TRUE(s.profile_point_detection);
  EXPECT_EQ(s.profile_point_type, 0);
  EXPECT_EQ(s.profile_display_type, 2);
}

TEST(SetupDialogs, ProfileFilterReadsTwoFieldsAndTakesTheOthersFromTheArrows) {
  Fixture f;
  ProfileFilterSettings& filter = f.program->profile_filter;
  filter.g_ol_fil_val = 250;  // 50 % of 500 samples
  std::vector<std::string> seen;
  f.host.QueueDialogAnswer([&](DialogSource& d) {
    seen.push_back(TextOf(d, 500));
    seen.push_back(TextOf(d, 400));
    d.Notify(Type(400, "0.75"));  // typed: ignored
    d.Notify(Type(300, "3"));
    d.Notify(Type(500, "30"));
    d.Notify(Click(20));  // Defaults: 10 %, background 0.10
    for (int i = 0; i < 3; ++i) d.Notify(Arrow(4000, -1));
    seen.push_back(TextOf(d, 400));
    // From 0.10 it takes 90 steps of 0.01 to reach 1.00; the other five are cut off. The one step
    // down that follows gives the 0.99 stored at the end.
    for (int i = 0; i < 95; ++i) d.Notify(Arrow(4000, +1));
    seen.push_back(TextOf(d, 400));
    d.Notify(Arrow(4000, -1));
    d.Notify(Arrow(3000, +1));
    d.Notify(Arrow(5000, -1));
    d.Notify(Arrow(5000, +1));
    // Both entries fall outside 1 to 10, so the first OK gives two warnings and leaves the dialog
    // open for the corrected values.
    d.Notify(Type(100, "11"));
    d.Notify(Type(200, "0"));
    d.Notify(Click(kDialogOk));
    EXPECT_FALSE(d.Result());
    seen.push_back(TextOf(d, 100));
    d.Notify(Type(100, "7"));
    d.Notify(Type(200, "10"));
    d.Notify(Click(101));
    d.Notify(Click(kDialogOk));
  });
  EXPECT_TRUE(RunProfileFilterDialog(filter, 500, f.host));
  EXPECT_EQ(seen, (std::vector<std::string>{"50", "0.10", "0.10", "1.00", "11"}));
  EXPECT_EQ(f.Messages(), (std::vector<std::string>{
                              "Advanced Filter Settings: Max. Points is out of range!\nUse 1 to 10.",
                              "Advanced Filter Settings: No. of Segments is out of range!\nUse 1 to 10."}));
  EXPECT_EQ(filter.g_max_pts, 7);
  EXPECT_EQ(filter.g_num_segments, 10);
  EXPECT_EQ(filter.g_num_depth_bins, 10) << "the arrows stop at 10";
  EXPECT_NEAR(filter.g_bgd_lev, 0.99, 1e-5);
  EXPECT_EQ(filter.g_ol_fil_val, 50) << "10 % of 500 samples";
  EXPECT_EQ(filter.g_pre_filter_sw, 1);
  EXPECT_EQ(filter.g_main_filter_sw, 1);
  EXPECT_EQ(filter.g_along_track_avg_sw, 0);

  // With 1000 samples per beam the stored 50 shows as 5 %, and 10 % stores 100.
  seen.clear();
  f.host.QueueDialogAnswer([&](DialogSource& d) {
    seen.push_back(TextOf(d, 500));
    for (int i = 0; i < 5; ++i) d.Notify(Arrow(5000, +1));
    d.Notify(Click(kDialogOk));
  });
  // Only the number of samples is stored, never the percentage, so the same setting reads
  // differently when the samples per beam change.
  EXPECT_TRUE(RunProfileFilterDialog(filter, 1000, f.host));
  EXPECT_EQ(seen, std::vector<std::string>{"5"});
  EXPECT_EQ(filter.g_ol_fil_val, 100);
}

TEST(SetupDialogs, DataOutputTypeAndItsFiles) {
  test::WorkDir dir;
  Fixture f;
  Settings& s = f.program->settings;
  const std::string q9p = dir.File("out.Q9P").string();
  f.host.QueueFileAnswer({q9p});
  std::vector<std::string> seen;
  f.host.QueueDialogAnswer([&](DialogSource& d) {
    // The button's text tells the state of the file: "Record To" while it is closed and "Close"
    // while it is open.
    seen.push_back(TextOf(d, 5001));
    d.Notify(Click(5002));  // not the working type: nothing
    d.Notify(Click(5001));  // opens the Q9P file
    seen.push_back(TextOf(d, 5001));
    d.Notify(Click(502));  // another type closes it
    seen.push_back(TextOf(d, 5001));
    d.Notify(Click(600));
    d.Notify(Click(kDialogOk));
  });
  EXPECT_TRUE(RunDataOutputDialog(*f.program, f.host));
  EXPECT_EQ(seen, (std::vector<std::string>{"Record To .Q9P File...", "Close .Q9P File",
                                            "Record To .Q9P File..."}));
  // One request in all: the click on 5002 did not ask for a file, because its type was not the
  // working one.
  EXPECT_EQ(f.host.file_requests.size(), 1u);
  EXPECT_FALSE(f.program->output_files.profile.open);
  EXPECT_EQ(s.data_output_type, 2);
  EXPECT_TRUE(s.beam_output_mode);
  EXPECT_TRUE(s.profile_point_intensity_output);

  // A file opened with its button stays open after Cancel; the type does not change.
  f.host.QueueFileAnswer({dir.File("beams.Q9B").string()});
  f.host.QueueDialogAnswer([&](DialogSource& d) {
    // Type 2 was stored by the first run and is now the working type, so the button that did
    // nothing before opens its file this time.
    d.Notify(Click(5002));
    d.Notify(Click(kDialogCancel));
  });
  EXPECT_FALSE(RunDataOutputDialog(*f.program, f.host));
  EXPECT_TRUE(f.program->output_files.beam.open);
  EXPECT_EQ(s.data_output_type, 2);
  // Cancel left the file open, so it is closed here, before the work directory that holds it goes
  // away.
  CloseOutputFiles(*f.program, f.host);
}

// The commands that only open a dialog, through the window procedure: the settings file is
// written after each, with the dialog's value when it was accepted.
TEST(SetupDialogs, MenuCommandsOpenTheirDialogsAndTheSettingsAreWritten) {
  test::WorkDir dir;
  Fixture f;
  // The Fixture turns batch on. It is turned off here, and the settings file is placed in the work
  // directory, so that the writing can be checked there.
  f.program->run.batch = false;
  f.program->settings_file = SettingsFileLocationFor(dir.Path().string());
  // Reads the file afresh on each call, so each check sees what the latest command wrote.
  auto ini = [&] {
    std::ifstream in(dir.IniPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  struct Case {
    int command;
    std::string caption, typed, key_line;
  };
  const Case cases[] = {
      {830, "Depth Below Surface", "12.5", "SonarDepthMeters=12.50"},
      {175, "Video Recording Rate", "7.5", "RecordVideoRate=7.500000"},
      {100, "About Orvolt", "", ""},
  };
  for (const Case& c : cases) {
    Answer answer;
    f.host.QueueDialogAnswer(TypeAndOk(c.typed, answer));
    MainWindowProc(*f.program, f.host, Message{MessageType::Command, kMainWindow, c.command});
    EXPECT_EQ(f.host.dialog_captions.back(), c.caption);
    EXPECT_NE(ini().find(c.key_line), std::string::npos) << c.key_line;
  }
}

}  // namespace
}  // namespace orvolt
