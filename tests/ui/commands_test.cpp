// The menu commands through the main window procedure: per command family the state, the check
// marks and greys, and the settings file written after the command.
#include "ui/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "datafiles/playback_fixture.h"
#include "main_window_fixture.h"
#include "model/menu_ids.h"
#include "ui/setup_dialogs.h"

namespace orvolt {
namespace {

using test::MainWindowFixture;
using test::QuietLoopback;
using test::WorkDirOptions;

// The text is taken by value and moved into the event, so a caller that keeps its own string
// passes a copy.
DialogEvent Type(int id, std::string text) {
  return DialogEvent{.kind = DialogEventKind::EditChanged, .id = id, .text = std::move(text)};
}
// The script runs later, when the command under test opens its dialog, so it captures the id and
// text by value. The edit comes before OK because OK has to find the new text already reported.
HeadlessHost::DialogScript TypeAndOk(int edit, std::string text) {
  return [edit, text](DialogSource& d) {
    d.Notify(Type(edit, text));
    d.Notify(DialogEvent{.kind = DialogEventKind::Clicked, .id = kDialogOk});
  };
}
// Clicks go out in the order given, so a caller that wants the choices accepted puts kDialogOk
// last.
HeadlessHost::DialogScript Click(std::vector<int> ids) {
  return [ids](DialogSource& d) {
    for (int id : ids) d.Notify(DialogEvent{.kind = DialogEventKind::Clicked, .id = id});
  };
}

// Each key in the settings text must come out as a check mark on a menu id. Several groups count
// up from a base: Colors=6 checks 80 + 6 = 86, Units=2 checks 210 + 2 = 212, and AvgFilterIndex=15
// checks 509 + 15 = 524. Xdcr runs the other way, with 1 at id 200 and 0 at id 201.
TEST(StartUpCheckMarks, FollowTheLoadedSettings) {
  MainWindowFixture f(QuietLoopback(
      "Colors=6\nXdcr=1\nUnits=2\nGrid=0\nAutoFilename=1\nDisplayType=1\nAvgFilterIndex=15\nRunMode=0\n"
      "ProcessingMode=1\nStepSize=1\nSectorSize=2\nRecordVideo=0\nSignalLevel=1\nProfileGrid=0\n"
      "GainEqualization=1\nProfileWaterfall=1\nAutoFilenameType=1\nDiagnosticsWindow=1\n"
      "TrackPlotterWindow=1\nDataOutputType=1\n"));
  const MenuModel& menu = f.program().menu;
  for (int id : {86, 200, 212, 208, 401, 524, 1, 751, 761, 772, 690, 570, 659, 550, 221, 600, 620})
    EXPECT_TRUE(menu.IsChecked(id)) << id;
  // For the choice groups these are neighbours of the checked items, so a mark left behind from a
  // default shows up here. 173 is a toggle that the file turns off.
  for (int id : {80, 201, 210, 206, 403, 514, 2, 753, 760, 773, 173, 571, 220})
    EXPECT_FALSE(menu.IsChecked(id)) << id;
  EXPECT_TRUE(menu.IsDeleted(kMenuComPorts));  // no GPS input
  // DataOutputType=1 leaves the beam and sector items free; the next test covers type 2, which
  // greys them.
  for (int id : {760, 770}) EXPECT_FALSE(menu.IsGreyed(id)) << id;
}

// Uses plain WorkDirOptions rather than QuietLoopback, since the Com Ports item is deleted from
// the menu when there is no GPS input.
TEST(StartUpCheckMarks, BeamOutputGreysBeamsAndSectorAndComPortsStayWithGps) {
  WorkDirOptions options;
  options.sonar_address = "127.0.0.77";
  options.extra_settings = "DataOutputType=2\nAvgFilterIndex=11\nStepSize=0\n";
  MainWindowFixture f(options);
  const MenuModel& menu = f.program().menu;
  EXPECT_FALSE(menu.IsDeleted(kMenuComPorts));
  for (int id : {760, 761, 762, 770, 771, 772, 773}) EXPECT_TRUE(menu.IsGreyed(id)) << id;
  // The file asks for StepSize=0, which would be item 760, but beam output fixes the step at 2 and
  // the sector at 3, so 762 and 773 carry the marks.
  EXPECT_TRUE(menu.IsChecked(762));
  EXPECT_TRUE(menu.IsChecked(773));
  // An averaging item's id is 509 plus its shots, so 11 shots would be id 520, which the menu does
  // not have. The whole group must then be unchecked instead of showing the nearest choice.
  for (int n : kAveragingMenuShots) EXPECT_FALSE(menu.IsChecked(509 + n)) << "no item for 11 shots";
}

// A menu command writes the whole settings file, also one that changes nothing or is unknown.
TEST(MenuCommands, EveryCommandWritesTheSettingsFile) {
  MainWindowFixture f;
  // Turned on first so that the end of the test can tell the saved flag, which stays 1, from the
  // window itself, which is hidden at close.
  f.Command(kMenuDiagnostics);
  for (int id : {9999, kMenuRecordStart + 1000, kMenuPlayback /* Head mode: ignored */, kMenuExit}) {
    // With the file gone before each command, a value read afterwards can only come from a write
    // made by that command.
    f.RemoveIni();
    f.Command(id);
    EXPECT_EQ(f.IniValue("IPAddress_Sonar1"), "127.0.0.77") << id;
  }
  std::optional<Message> close;
  // Exit posts a Close message instead of closing at once. The loop drops whatever was queued
  // before it and also ends on an empty queue, which leaves close without a value for the
  // assertion below.
  while ((close = f.host().TakeMessage()) && close->type != MessageType::Close) {
  }
  ASSERT_TRUE(close.has_value()) << "Exit asks the window to close";
  f.RemoveIni();
  // The test takes messages off the queue itself, so the Close has to be handed to the window
  // procedure by hand. The settings file was removed just before to prove that closing writes it
  // again.
  f.Send(*close);
  EXPECT_EQ(f.IniValue("RunMode"), "0") << "written again at close";
  EXPECT_EQ(f.IniValue("DiagnosticsWindow"), "1") << "hidden for the close, still on for the next start";
  EXPECT_FALSE(f.host().IsWindowVisible(kDiagnosticsWindow));
}

TEST(MenuCommands, TogglesFlipTheSettingItsCheckAndItsKey) {
  struct Case {
    int id;
    std::function<bool(const Program&)> on;
    const char* key;
  };
  const Case cases[] = {
      {206, [](const Program& p) { return p.settings.grid; }, "Grid"},
      {208, [](const Program& p) { return p.settings.auto_filename; }, "AutoFilename"},
      {659, [](const Program& p) { return p.settings.gain_equalization; }, "GainEqualization"},
      {690, [](const Program& p) { return p.settings.signal_level_on && p.settings.signal_level_overlay; },
       "SignalLevel"},
      {550, [](const Program& p) { return p.settings.profile_waterfall; }, "ProfileWaterfall"},
      {173, [](const Program& p) { return p.settings.record_video; }, "RecordVideo"},
  };
  MainWindowFixture f;
  for (const Case& c : cases) {
    // Two rounds test the toggle in both directions whatever its default, and leave each setting
    // as it was for the next case.
    for (int round = 0; round < 2; ++round) {
      const bool before = c.on(f.program());
      f.Command(c.id);
      const bool after = c.on(f.program());
      EXPECT_NE(after, before) << c.id;
      EXPECT_EQ(f.program().menu.IsChecked(c.id), after) << c.id;
      EXPECT_EQ(f.IniValue(c.key), after ? "1" : "0") << c.key;
    }
  }
  // Head only: in File mode Record Video Enable changes nothing.
  f.program().settings.run_mode = RunMode::File;
  const bool record_video = f.program().settings.record_video;
  f.Command(173);
  EXPECT_EQ(f.program().settings.record_video, record_video);
}

// The rows run in order on one window, so the checks after the loop see the last choice made in
// each group. Where a group had several rows, as with 200 and then 201, the mark has to move
// between them.
TEST(MenuCommands, ChoicesMoveTheCheckMarkOfTheirGroup) {
  struct Case {
    int id;
    std::vector<int> group;  // the group's ids; only id is checked afterwards
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {84, {80, 81, 82, 83, 84, 85, 86, 87, 88}, "Colors", "4"},
      {81, {80, 81, 82, 83, 84, 85, 86, 87, 88}, "Colors", "1"},
      {200, {200, 201}, "Xdcr", "1"},
      {201, {200, 201}, "Xdcr", "0"},
      {211, {210, 211, 212}, "Units", "1"},
      {221, {220, 221}, "AutoFilenameType", "1"},
      {750, {750, 751, 752, 753}, "ProcessingMode", "0"},
      {761, {760, 761, 762}, "StepSize", "1"},
      {770, {770, 771, 772, 773}, "SectorSize", "0"},
      {570, {570, 571}, "ProfileGrid", "0"},
      {534, {512, 514, 516, 518, 524, 534}, "AvgFilterIndex", "25"},
      {516, {512, 514, 516, 518, 524, 534}, "AvgFilterIndex", "7"},
      {402, {400, 401, 402, 403, 404}, "DisplayType", "3"},  // Head mode: taken at the next ping
  };
  MainWindowFixture f;
  for (const Case& c : cases) {
    f.Command(c.id);
    for (int id : c.group) EXPECT_EQ(f.program().menu.IsChecked(id), id == c.id) << c.id << " item " << id;
    EXPECT_EQ(f.IniValue(c.key), c.value) << c.id;
  }
  const Program& p = f.program();
  // The key is written at once, but in Head mode the choice waits as the requested mode until a
  // ping takes it over.
  EXPECT_EQ(p.settings.requested_display_mode, DisplayMode::Perspective);
  EXPECT_EQ(p.settings.profile_grid, 0);
  EXPECT_EQ(p.modes.grid_style, GridStyle::Circular);
  // Rows 761 and 770 combine here: step 1 gives 240 beams over the full 120 degrees, and the 30
  // degree sector keeps a quarter of them, 60.
  EXPECT_EQ(p.geometry.beam_count, 240 / 4);  // 240 beams over 30 degrees
}

// The grid is drawn again only when Rev Grey, the one light table, comes or goes.
TEST(MenuCommands, ColorTablesRedrawTheGridAroundRevGrey) {
  MainWindowFixture f;
  std::vector<uint8_t>& pixels = f.program().display.image.pixels();
  // Grid lines are the pixels of value 128 in the image, so counting them tells whether a grid is
  // present.
  auto grid_pixels = [&] { return std::count(pixels.begin(), pixels.end(), uint8_t(128)); };
  ASSERT_GT(grid_pixels(), 0);
  const struct {
    int id;
    // The order matters, because each row starts from the table the previous one left: 81 stays
    // among the dark tables, 84 enters Rev Grey, 85 leaves it, and 86 is dark to dark again.
    bool redrawn;
  } cases[] = {{81, false}, {84, true}, {85, true}, {86, false}};
  for (const auto& c : cases) {
    // Wipes the grid from the image before the command, so any 128 found afterwards was drawn by
    // that command.
    std::replace(pixels.begin(), pixels.end(), uint8_t(128), uint8_t(0));
    f.Command(c.id);
    EXPECT_EQ(grid_pixels() > 0, c.redrawn) << c.id;
    EXPECT_EQ(f.program().settings.color_table, c.id - 80);
  }
}

TEST(MenuCommands, AveragingRestartsTheShotAverage) {
  MainWindowFixture f;
  Program& p = f.program();
  p.settings.averaging_on = false;  // as external control can leave it
  // Stands for an average already three shots in; choosing an averaging item must set the count
  // back to 0 so that old shots do not mix with the new length.
  p.signal.shot_average.k = 3;
  f.Command(512);
  EXPECT_TRUE(p.settings.averaging_on);
  EXPECT_EQ(p.settings.avg_filter_index, 3);
  EXPECT_EQ(p.signal.shot_average.k, 0);
}

TEST(MenuCommands, AuxiliaryWindowsShowAndCloseWithTheirChecks) {
  struct Case {
    int id;
    WindowId window;
    const char* key;  // the shown-flag's key, or ""
  };
  const Case cases[] = {
      {590, kAltitudeWindow, "AltitudeWindow"},
      {600, kDiagnosticsWindow, "DiagnosticsWindow"},
      {620, kTrackPlotterWindow, "TrackPlotterWindow"},
      {621, kSidescanWindow, ""},
      {622, kEchoSounderWindow, ""},
  };
  // The Altitude window starts closed so that, as for the other windows, the first command opens
  // it and the second closes it.
  MainWindowFixture f(QuietLoopback("AltitudeWindow=0\n"));
  // The Altitude item is greyed outside Profile mode, so the first case depends on this start
  // mode.
  ASSERT_EQ(f.program().settings.display_mode, DisplayMode::Profile);
  for (const Case& c : cases) {
    for (bool shown : {true, false}) {
      f.Command(c.id);
      EXPECT_EQ(f.host().IsWindowVisible(c.window), shown) << c.id;
      EXPECT_EQ(f.program().menu.IsChecked(c.id), shown) << c.id;
      if (*c.key) {
        EXPECT_EQ(f.IniValue(c.key), shown ? "1" : "0") << c.key;
      }
    }
  }
}

// Profile items only in Profile mode, Remove Background only in Sector mode; the Altitude window
// closes when Profile mode is left and comes back when it is entered again, after any number of
// other modes and rebuilds.
TEST(MenuCommands, ModeItemsAndTheAltitudeWindowFollowTheDisplayMode) {
  MainWindowFixture f(QuietLoopback("RunMode=1\nAltitudeWindow=1\nPersistence=30\n"));
  Program& p = f.program();
  // File mode makes a display mode command take effect at once; in Head mode it would wait for a
  // ping, and none arrives here.
  p.settings.run_mode = RunMode::File;
  f.Command(403);
  ASSERT_TRUE(p.settings.altitude_window);
  f.host().ShowWindow(kAltitudeWindow);
  struct Case {
    int mode_id;
    bool profile, sector;
  };
  // The rows form one walk, each starting in the mode the last one left. Profile is left for
  // Sector, a rebuild and 401 before it returns, then for 404 and 402 before it returns again, so
  // a flag lost on any step between would keep the window closed at the next 403.
  const Case cases[] = {{400, false, true},  {761, false, true} /* a rebuild */,
                        {401, false, false}, {403, true, false},
                        {404, false, false}, {402, false, false},
                        {403, true, false}};
  for (const Case& c : cases) {
    f.Command(c.mode_id);
    for (int id : {550, 570, 571, 580, 590})
      EXPECT_EQ(p.menu.IsGreyed(id), !c.profile) << c.mode_id << " " << id;
    EXPECT_EQ(p.menu.IsGreyed(560), !c.sector) << c.mode_id;
    EXPECT_EQ(f.host().IsWindowVisible(kAltitudeWindow), c.profile) << c.mode_id;
    EXPECT_EQ(p.menu.IsChecked(590), c.profile) << c.mode_id;
    // The settings file gave 30. Nothing in the walk sets it again, so it has to be 0 from the
    // first row on.
    EXPECT_EQ(p.settings.persistence, 0);
  }
}

TEST(MenuCommands, AStartOutsideProfileModeKeepsTheAltitudeWindowForProfileMode) {
  MainWindowFixture f(QuietLoopback("DisplayType=0\nAltitudeWindow=1\n"));
  Program& p = f.program();
  p.settings.run_mode = RunMode::File;
  f.Command(761);  // a rebuild in Sector mode
  EXPECT_FALSE(f.host().IsWindowVisible(kAltitudeWindow));
  // The key holds the operator's wish, not whether the window is visible now. Writing 0 while
  // another mode hides the window would lose it for the next Profile mode.
  EXPECT_EQ(f.IniValue("AltitudeWindow"), "1");
  f.Command(403);
  EXPECT_TRUE(f.host().IsWindowVisible(kAltitudeWindow));
  EXPECT_TRUE(p.menu.IsChecked(590));
}

TEST(MenuCommands, RemoveBackgroundStartsWithAnEmptyReference) {
  MainWindowFixture f;
  Program& p = f.program();
  f.Command(400);  // Head mode: the mode comes with the next ping
  // Fills the reference with a value that is easy to recognise, so that any element the command
  // fails to clear is counted below.
  p.display.background.assign(p.display.background.size(), 9);
  f.Command(560);
  EXPECT_TRUE(p.display.remove_background);
  EXPECT_TRUE(p.menu.IsChecked(560));
  EXPECT_EQ(std::count(p.display.background.begin(), p.display.background.end(), 9), 0);
  f.Command(560);
  EXPECT_FALSE(p.display.remove_background);
  EXPECT_FALSE(p.menu.IsChecked(560));
}

// Type 2 has to write its fixed step and sector to the file as well as grey the items; type 1
// afterwards only has to free them again.
TEST(MenuCommands, DataOutputFixesOrFreesBeamsAndSectorSize) {
  MainWindowFixture f;
  Program& p = f.program();
  // The answer is queued before the command because the dialog opens and is answered while the
  // command runs.
  f.host().QueueDialogAnswer(Click({502, kDialogOk}));
  f.Command(kMenuDataOutput);
  EXPECT_EQ(f.IniValue("DataOutputType"), "2");
  EXPECT_EQ(f.IniValue("StepSize"), "2");
  EXPECT_EQ(f.IniValue("SectorSize"), "3");
  // Step 2 gives 120 beams over 120 degrees, and sector 3 is that full width, so none are cut off.
  EXPECT_EQ(p.geometry.beam_count, 120);
  for (int id : {760, 761, 762, 770, 771, 772, 773}) EXPECT_TRUE(p.menu.IsGreyed(id)) << id;
  f.host().QueueDialogAnswer(Click({501, kDialogOk}));
  f.Command(kMenuDataOutput);
  EXPECT_EQ(f.IniValue("DataOutputType"), "1");
  for (int id : {760, 761, 762, 770, 771, 772, 773}) EXPECT_FALSE(p.menu.IsGreyed(id)) << id;
}

// In File mode a velocity or tilt the operator sets is kept against the played records' values.
TEST(MenuCommands, SoundVelocityAndTiltInFileModeOverrideThePlayedFile) {
  struct Case {
    RunMode run;
    bool flagged;
  };
  for (const Case& c : {Case{RunMode::Head, false}, Case{RunMode::File, true}}) {
    // A new window for each run mode, so the operator flags start clear and a flag set by the File
    // case cannot come from the Head case.
    MainWindowFixture f;
    Program& p = f.program();
    p.settings.run_mode = c.run;
    // A marker that a geometry rebuild overwrites; it is set again before the tilt command because
    // the velocity command has already replaced it.
    p.geometry.last_frequency_khz = 1;
    f.host().QueueDialogAnswer(TypeAndOk(100, "1450.0"));
    f.Command(kMenuSoundVelocity);
    EXPECT_EQ(p.settings.sound_velocity, 1450.0f);
    EXPECT_EQ(p.file.operator_set_sound_velocity, c.flagged);
    // The last applied velocity follows the setting in both modes; only the operator flag depends
    // on the run mode.
    EXPECT_EQ(p.file.last_applied_sound_velocity, 1450.0f);
    EXPECT_NE(p.geometry.last_frequency_khz, 1) << "the geometry was rebuilt";
    p.geometry.last_frequency_khz = 1;
    f.host().QueueDialogAnswer(TypeAndOk(100, "12"));
    f.Command(kMenuProfileTiltAngle);
    EXPECT_EQ(p.settings.profile_tilt_angle, 12);
    EXPECT_EQ(p.file.operator_changed_tilt, c.flagged);
    EXPECT_EQ(p.pipeline.last_profile_tilt, 12);
    EXPECT_NE(p.geometry.last_frequency_khz, 1);
  }
}

TEST(MenuCommands, ComPortsOnlyInHeadModeWithGps) {
  struct Case {
    const char* gps_enable;
    RunMode run;
    bool opens;
  };
  const Case cases[] = {{"1", RunMode::Head, true}, {"1", RunMode::File, false}, {"0", RunMode::Head, false}};
  for (const Case& c : cases) {
    WorkDirOptions options = QuietLoopback();
    // The device path does not exist, so the test never talks to a real serial port even with GPS
    // enabled.
    options.extra_settings =
        std::string("ComPortGPSEnable=") + c.gps_enable + "\nComPortGPSDevice=/nonexistent/gps\n";
    MainWindowFixture f(options);
    f.program().settings.run_mode = c.run;
    f.Command(kMenuComPorts);
    // The host records a caption for each dialog opened, so an empty list means that the command
    // was ignored.
    EXPECT_EQ(f.host().dialog_captions.size(), c.opens ? 1u : 0u) << c.gps_enable << int(c.run);
  }
}

// A changed sonar address restarts the link to the new address; a changed output address
// reopens the output socket.
TEST(MenuCommands, IpAddressReconnectsTheLinkInHeadMode) {
  MainWindowFixture f;
  Program& p = f.program();
  f.StartRunMode();
  // The link must be running before the change, or the check at the end could not tell a reconnect
  // from a first start.
  ASSERT_TRUE(LinkRunning(p));
  // Both addresses are typed before the one OK, so a single command has to handle the sonar link
  // and the output socket together.
  f.host().QueueDialogAnswer([](DialogSource& d) {
    d.Notify(Type(100, "127.0.0.79"));
    d.Notify(Type(110, "127.0.0.80"));
    d.Notify(DialogEvent{.kind = DialogEventKind::Clicked, .id = kDialogOk});
  });
  f.Command(kMenuIpAddress);
  EXPECT_EQ(f.IniValue("IPAddress_Sonar1"), "127.0.0.79");
  EXPECT_EQ(f.IniValue("IPAddress_Output1"), "127.0.0.80");
  EXPECT_TRUE(LinkRunning(p));
  EXPECT_TRUE(p.network_output.socket.IsOpen());
}

}  // namespace
}  // namespace orvolt
