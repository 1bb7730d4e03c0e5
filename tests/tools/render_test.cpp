// q91tool render end to end: a simulated survey with a flat seabed and point targets, played
// through the display processing and read back from the PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/command_run.h"
#include "support/file_bytes.h"
#include "support/png_picture.h"
#include "support/work_dir.h"

namespace {

using orvolt::test::Picture;
using orvolt::test::ReadPng;

orvolt::test::CommandRun Tool(const orvolt::test::WorkDir& dir, const std::string& args) {
  return orvolt::test::RunCommand(dir, Q91TOOL_PATH, args);
}

// 30 m range: a seabed 24 m down and targets straight ahead at 14 m and at +35 degrees (toward
// element 15, the left of the screen with Xdcr Down) at 19 m.
void MakeSurvey(const orvolt::test::WorkDir& dir) {
  const auto gen = Tool(dir,
                        "gen -o scene.Q91 --pings 6 --display-mode 0 --seabed 24 --target 0,14,200 "
                        "--target 35,19,60");
  ASSERT_EQ(gen.status, 0) << gen.err;
}

// The settings file of the tests that read the echo alone: Sector mode (the defaults' display
// type is Profile), no grid over it.
const orvolt::test::WorkDirOptions kNoGrid{.extra_settings = "DisplayType=0\nGrid=0\n"};
// The defaults but for the display type.
const orvolt::test::WorkDirOptions kSector{.extra_settings = "DisplayType=0\n"};

TEST(Render, SectorImageShowsTheSeabedAndTheTargetsWhereTheyAre) {
  orvolt::test::WorkDir dir(kNoGrid);
  MakeSurvey(dir);
  const auto run =
      Tool(dir, "render scene.Q91 --record 5 --colors 3 -o grey.png");  // Grey: red = 2.5 x level
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture p = ReadPng(dir.File("grey.png"));
  ASSERT_EQ(p.width, 1012);
  ASSERT_EQ(p.height, 542);

  // 500 pixels are 30 m: the seabed is row 541 - 24 / 30 x 500 = 141 all across the fan.
  for (int x = 300; x <= 700; x += 50) EXPECT_GE(p.Peak(x, 141, 4), 100) << "seabed at column " << x;
  // Targets: 14 m straight ahead, and 19 m at 35 degrees to the left.
  EXPECT_GE(p.Peak(505, 541 - 233, 4), 150);
  EXPECT_GE(p.Peak(505 - 182, 541 - 259, 6), 250);
  EXPECT_LT(p.Peak(505 + 182, 541 - 259, 6), 200) << "the side target belongs on the left";
  // Water between them stays dark.
  EXPECT_LT(p.Peak(505, 220, 10), 60);
  EXPECT_LT(p.Peak(420, 400, 10), 60);
  // Nothing is painted outside the fan.
  EXPECT_EQ(p.Peak(60, 100, 20), 0);
}

// The same scene in the other modes, each read where its mapping puts the seabed and the targets.
TEST(Render, LinearPerspectiveAndBeamTestShowTheSceneWhereTheirMappingsPutIt) {
  orvolt::test::WorkDir dir(kNoGrid);
  MakeSurvey(dir);
  for (const char* mode : {"linear", "perspective", "beamtest"}) {
    const auto run = Tool(
        dir, std::string("render scene.Q91 --record 5 --colors 3 --mode ") + mode + " -o " + mode + ".png");
    ASSERT_EQ(run.status, 0) << mode << ": " << run.err;
  }
  // Linear: rows as in Sector (500 pixels for 30 m), one column per beam from 265 to 745, so
  // 35 degrees is 140 columns left of the centre; a flat seabed curves down toward the sides.
  const Picture linear = ReadPng(dir.File("linear.png"));
  ASSERT_EQ(linear.width, 1012);
  EXPECT_GE(linear.Peak(505, 141, 3), 200) << "seabed below the head";
  EXPECT_LT(linear.Peak(400, 141, 3), 60) << "the seabed is farther at the sides";
  EXPECT_GE(linear.Peak(505, 308, 4), 200) << "target ahead at 14 m";
  EXPECT_GE(linear.Peak(365, 224, 4), 200) << "target at 35 degrees, 19 m";
  EXPECT_LT(linear.Peak(505, 220, 10), 60);
  EXPECT_EQ(linear.Peak(100, 300, 20), 0) << "nothing outside the beam columns";

  // Beam Test: each element's raw samples in its own column band (433..577), rows by range:
  // the targets are lines across all sixteen bands.
  const Picture beams = ReadPng(dir.File("beamtest.png"));
  for (int x = 440; x <= 570; x += 26) {
    EXPECT_GE(beams.Peak(x, 308, 2), 200) << "14 m line at column " << x;
    EXPECT_GE(beams.Peak(x, 224, 2), 100) << "19 m line at column " << x;
    EXPECT_LT(beams.Peak(x, 270, 2), 60) << "water at column " << x;
  }
  EXPECT_EQ(beams.Peak(200, 300, 20), 0);

  // Perspective: the fan seen from above and behind; the projection puts the seabed's nearest
  // point at row 147, the target ahead at (505, 257) and the side target at (290, 240), with the
  // mirror side dimmer.
  const Picture view = ReadPng(dir.File("perspective.png"));
  EXPECT_GE(view.Peak(505, 147, 2), 150);
  EXPECT_GE(view.Peak(505, 257, 4), 200);
  EXPECT_GE(view.Peak(290, 240, 8), 250);
  EXPECT_LT(view.Peak(715, 240, 8), view.Peak(290, 240, 8));
  EXPECT_LT(view.Peak(505, 200, 8), 60);
}

// Profile mode: the fan looks down from row 0, 500 rows for 30 m. A seabed 8 m down (row 133)
// and a target 5 m below the head (row 83) lie inside the default waterfall window (rows 20..220).
TEST(Render, ProfileModeWithAndWithoutTheWaterfall) {
  orvolt::test::WorkDir dir(kNoGrid);
  ASSERT_EQ(Tool(dir, "gen -o shallow.Q91 --pings 8 --seabed 8 --target 0,5,200").status, 0);
  const auto plain = Tool(dir, "render shallow.Q91 --record 7 --colors 3 --mode profile -o profile.png");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const auto fall = Tool(dir,
                         "render shallow.Q91 --record 7 --colors 3 --mode profile --waterfall-png fall.png "
                         "-o waterfall.png");
  ASSERT_EQ(fall.status, 0) << fall.err;

  const Picture p = ReadPng(dir.File("profile.png"));
  ASSERT_EQ(p.width, 1012);
  ASSERT_EQ(p.height, 542);
  EXPECT_GE(p.Peak(505, 83, 4), 200) << "target below the head";
  for (int x = 400; x <= 610; x += 70) EXPECT_GE(p.Peak(x, 133, 6), 100) << "seabed at column " << x;
  EXPECT_LT(p.Peak(505, 300, 10), 60) << "nothing below the seabed";

  const Picture w = ReadPng(dir.File("waterfall.png"));
  ASSERT_EQ(w.width, 1012) << "the image keeps its full size";
  EXPECT_GE(w.Peak(505, 83, 4), 200);
  EXPECT_NE(w.Red(300, 20), p.Red(300, 20)) << "the window's top line";
  EXPECT_NE(w.Red(256, 100), p.Red(256, 100)) << "the window's left line";
  EXPECT_GT(w.Red(105, 21), w.Red(105, 200)) << "the colour scale falls from the top";

  const Picture f = ReadPng(dir.File("fall.png"));
  ASSERT_EQ(f.width, 500);
  ASSERT_EQ(f.height, 518);
  // Column 249 lies under image column 505: the target's depth, (83 - 20) of 200 rows down.
  EXPECT_GT(f.Peak(249, 125, 3), 100) << "the history holds the last pings";
  EXPECT_EQ(f.Peak(249, 400, 3), 0) << "older rows than the pings played stay empty";
}

TEST(Render, ColorTablesAndAllRecords) {
  orvolt::test::WorkDir dir(kNoGrid);
  MakeSurvey(dir);
  ASSERT_EQ(Tool(dir, "render scene.Q91 --record 5 --colors 3 -o grey.png").status, 0);
  const auto run = Tool(dir, "render scene.Q91 --record 5 --colors 4 --grid -o rev.png");
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture grey = ReadPng(dir.File("grey.png")), rev = ReadPng(dir.File("rev.png"));
  EXPECT_EQ(rev.Red(60, 100), 212) << "Rev Grey shows no echo as light grey";
  EXPECT_LT(rev.Peak(505, 541 - 233, 0), grey.Peak(505, 541 - 233, 0));
  EXPECT_EQ(rev.Red(505, 541 - 233 - 50), 127) << "the centre grid line shows as GridMark";

  const auto all = Tool(dir, "render scene.Q91 --all -o frames");
  ASSERT_EQ(all.status, 0) << all.err;
  for (int r = 0; r < 6; ++r) {
    char name[32];
    std::snprintf(name, sizeof name, "record_%05d.png", r);
    EXPECT_TRUE(std::filesystem::exists(dir.File("frames") / name)) << name;
  }
  EXPECT_EQ(all.err, "") << "no progress bar without a terminal";
}

// The scene of MakeSurvey for three pings, then three more without the target ahead: only a
// held echo still shows it at the last record.
void MakeFadingSurvey(const orvolt::test::WorkDir& dir, const std::string& extra = "") {
  const std::string scene = "--display-mode 0 --seabed 24 --target 35,19,60 " + extra;
  ASSERT_EQ(Tool(dir, "gen -o first.Q91 --pings 3 --target 0,14,200 " + scene).status, 0);
  ASSERT_EQ(Tool(dir, "gen -o then.Q91 --pings 3 --start 2026-01-01T00:00:00.30 " + scene).status, 0);
  orvolt::test::WriteBytes(dir.File("scene.Q91"), orvolt::test::ReadBytes(dir.File("first.Q91")) +
                                                      orvolt::test::ReadBytes(dir.File("then.Q91")));
}

Picture Render(const orvolt::test::WorkDir& dir, const std::string& args, const char* png) {
  const auto run = Tool(dir, "render scene.Q91 --record 5 " + args + " -o " + png);
  EXPECT_EQ(run.status, 0) << args << ": " << run.err;
  return ReadPng(dir.File(png));
}

// Persistence, Units, Signal Level and the colours come from Orvolt.INI, exactly as the same
// values given as options give them; averaging is off so that only persistence holds an echo.
TEST(Render, TakesItsSettingsFromTheSettingsFile) {
  const std::string settings = "DisplayType=0\nPersistence=5\nUnits=1\nSignalLevel=1\nXdcr=1\nColors=3\n";
  orvolt::test::WorkDir configured({.extra_settings = settings});
  orvolt::test::WorkDir plain(kSector);
  MakeFadingSurvey(configured);
  MakeFadingSurvey(plain);
  const Picture file = Render(configured, "--average 1", "file.png");
  const Picture options =
      Render(plain, "--average 1 --colors 3 --persistence 5 --units feet --signal-level", "options.png");
  const Picture defaults = Render(plain, "--average 1 --colors 3", "defaults.png");
  ASSERT_EQ(file.width, 1012);
  EXPECT_TRUE(file.rgb == options.rgb) << "the file's settings give what the same options give";
  EXPECT_EQ(orvolt::test::ReadBytes(configured.IniPath()).find("Grid="), std::string::npos)
      << "the settings file is not rewritten";

  // Persistence holds the target ahead at 14 m that the last three pings no longer have (read
  // beside the centre grid line).
  EXPECT_GE(file.Peak(509, 541 - 233, 2), 150);
  EXPECT_LT(defaults.Peak(509, 541 - 233, 2), 60);
  // Feet: five grid divisions of 91.44 pixels; the outer arc crosses column 605 at row 95, the
  // 30 m arc of the metre grid at row 51.
  EXPECT_EQ(file.Peak(605, 95, 1), 127);
  EXPECT_LT(file.Peak(605, 51, 1), 60);
  EXPECT_EQ(defaults.Peak(605, 51, 1), 127);
  EXPECT_LT(defaults.Peak(605, 95, 1), 60);
  // Signal Level: the overlay's frame at the left, outside the fan.
  for (const int y : {400, 500}) {
    EXPECT_GT(file.Red(51, y), 0) << "frame at row " << y;
    EXPECT_EQ(file.Red(131, y), file.Red(51, y));
    EXPECT_EQ(defaults.Red(51, y), 0);
  }
  // A played file shows the Xdcr it was recorded with, whatever the settings file holds.
  EXPECT_GE(file.Peak(505 - 182, 541 - 259, 6), 250) << "recorded Down: the side target on the left";
  orvolt::test::WorkDir up(kSector);
  MakeFadingSurvey(up, "--xdcr 1");
  const Picture recorded_up = Render(up, "--colors 3", "up.png");
  EXPECT_GE(recorded_up.Peak(505 + 182, 541 - 259, 6), 250) << "recorded Up: on the right";
  EXPECT_LT(recorded_up.Peak(505 - 182, 541 - 259, 6), 200);
}

// Every option overrides its key: the file below gives the picture of the defaults once the
// options undo each of its settings.
TEST(Render, OptionsOverrideTheSettingsFile) {
  orvolt::test::WorkDir configured({.extra_settings =
                                        "Persistence=5\nUnits=2\nSignalLevel=1\nColors=4\nGrid=0\n"
                                        "DisplayType=1\nAvgFilterIndex=9\nProcessingMode=0\nStepSize=2\n"
                                        "SectorSize=1\n"});
  orvolt::test::WorkDir plain(kSector);
  MakeFadingSurvey(configured);
  MakeFadingSurvey(plain);
  const Picture loaded = Render(configured, "", "loaded.png");
  const Picture overridden = Render(configured,
                                    "--persistence 0 --units meters --no-signal-level --colors 3 --grid "
                                    "--mode sector --average 5 --beamwidth 3 --beams 480 --sector 120",
                                    "overridden.png");
  const Picture defaults = Render(plain, "--colors 3", "defaults.png");
  EXPECT_TRUE(overridden.rgb == defaults.rgb);
  EXPECT_FALSE(loaded.rgb == defaults.rgb) << "the file's settings were read";
}

TEST(Render, RefusesWhatItCannotDo) {
  orvolt::test::WorkDir dir;
  MakeSurvey(dir);
  for (const char* args :
       {"render scene.Q91 --record 6 -o late.png", "render missing.Q91 --record 0 -o x.png"}) {
    const auto run = Tool(dir, args);
    EXPECT_EQ(run.status, 1) << args;
    EXPECT_NE(run.err, "") << args;
  }
  for (const char* args :
       {"render scene.Q91 -o none.png", "render scene.Q91 --record 1 --colors 9 -o bad.png",
        "render scene.Q91 --record 1 --beams 100 -o bad.png",
        "render scene.Q91 --record 1 --grid --no-grid -o bad.png",
        "render scene.Q91 --record 1 --units m -o bad.png",
        "render scene.Q91 --record 1 --persistence 601 -o bad.png",
        "render scene.Q91 --record 1 --mode sector --waterfall -o sector.png"}) {
    const auto run = Tool(dir, args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err, "") << args;
  }
}

}  // namespace
