/*
 * Checks the command line in two stages, then the pacing of beam output. The ReadCommandLine cases
 * turn raw arguments into a file name and a conversion switch; the ParseCommandLine cases apply
 * such a result to a Program made afresh for each test and look at the run mode, output files,
 * settings and menus it leaves. The pacing case needs no Program and works on plain numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/ping_pipeline.h"
#include "acquisition/startup.h"
#include "program.h"
#include "support/file_bytes.h"
#include "support/work_dir.h"
#include "ui/settings_file.h"

namespace orvolt {
namespace {

// The rows also fix the smaller rules: arguments are joined with one space, a trailing space is
// dropped, the switch letter may be in either case, and .Q91 is added only where the last path
// component has no extension. An unknown switch such as /x is taken as a name.
TEST(ReadCommandLine, TakesTheSwitchAsItsOwnArgumentAndTheRestAsTheName) {
  struct Case {
    std::vector<std::string> arguments;
    std::string name;
    ConversionSwitch conversion;
  };
  const Case cases[] = {
      {{"survey.Q91", "/p"}, "survey.Q91", ConversionSwitch::ProfilePoints},
      {{"survey", "/B"}, "survey.Q91", ConversionSwitch::Beams},
      {{"survey.Q91"}, "survey.Q91", ConversionSwitch::None},
      {{"survey"}, "survey.Q91", ConversionSwitch::None},
      // A '/' inside a path is never the switch, and dots in directories do not count.
      {{"./data/survey.Q91", "/p"}, "./data/survey.Q91", ConversionSwitch::ProfilePoints},
      {{"./v1.2/survey", "/P"}, "./v1.2/survey.Q91", ConversionSwitch::ProfilePoints},
      {{"my.survey.Q91", "/p"}, "my.survey.Q91", ConversionSwitch::ProfilePoints},
      {{"survey.txt"}, "survey.txt", ConversionSwitch::None},
      {{"my", "survey.Q91"}, "my survey.Q91", ConversionSwitch::None},
      {{"survey.Q91 ", "/b"}, "survey.Q91", ConversionSwitch::Beams},
      {{"/x"}, "/x.Q91", ConversionSwitch::None},
  };
  for (const Case& c : cases) {
    // Names the failing row by its first argument; front() needs at least one, which each row has.
    SCOPED_TRACE(c.arguments.front());
    const auto line = ReadCommandLine(c.arguments);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->file_name, c.name);
    EXPECT_EQ(line->conversion, c.conversion);
  }
}

TEST(ReadCommandLine, IgnoresAnEmptyOrOverlongLine) {
  EXPECT_FALSE(ReadCommandLine({}).has_value());
  // 251 + 4 = 255 characters are still accepted. The line below has a shorter name of 254, but the
  // joining space and the switch bring it to 257, so the limit counts the whole line and not the
  // name alone.
  const std::vector<std::string> longest = {std::string(251, 'a') + ".Q91"};
  EXPECT_TRUE(ReadCommandLine(longest).has_value());
  const std::vector<std::string> too_long = {std::string(250, 'a') + ".Q91", "/p"};
  EXPECT_FALSE(ReadCommandLine(too_long).has_value());
}

class ParseCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = MakeProgram();
    // The location has to be set before LoadSettings, so that the settings come from this test's
    // own directory.
    program_->settings_file = SettingsFileLocationFor(dir_.Path().string());
    LoadDefaults(*program_);
    LoadSettings(*program_);
    test::WriteBytes(dir_.File("survey.Q91"), std::string("Q91") + std::string(100, '\0'));
    // The name says Q91 but the leading bytes say Q51, to show that the contents are checked as
    // well as the extension.
    test::WriteBytes(dir_.File("other.Q91"), std::string("Q51") + std::string(100, '\0'));
  }
  // Goes round ReadCommandLine, so the name is used exactly as given and no extension is added.
  CommandLine Line(const std::string& name, ConversionSwitch conversion = ConversionSwitch::None) {
    return {dir_.File(name).string(), conversion};
  }
  test::WorkDir dir_;
  std::unique_ptr<Program> program_;
};

TEST_F(ParseCommandLineTest, RefusesWhatIsNotASonarFileOfThatName) {
  EXPECT_FALSE(ParseCommandLine(*program_, Line("missing.Q91")));
  EXPECT_FALSE(ParseCommandLine(*program_, Line("other.Q91")));  // played by the dialog, not here
  // The reverse of other.Q91: the leading bytes match and the extension does not.
  test::WriteBytes(dir_.File("survey.txt"), "Q91");
  EXPECT_FALSE(ParseCommandLine(*program_, Line("survey.txt")));
  // Three refusals in a row must leave the program as it was loaded, in Head mode and with no
  // playback pending.
  EXPECT_FALSE(program_->playback.command_line_playback);
  EXPECT_EQ(program_->settings.run_mode, RunMode::Head);
}

TEST_F(ParseCommandLineTest, ProfilePointSwitchOpensTheQ9PFileAndSwitchesDetectionOn) {
  // Both settings start away from the values the switch must give them, so the checks below cannot
  // pass on what was there before.
  program_->settings.profile_point_detection = false;
  program_->settings.data_output_type = 0;
  test::WriteBytes(dir_.File("survey.Q9P"), "old contents");
  ASSERT_TRUE(ParseCommandLine(*program_, Line("survey.Q91", ConversionSwitch::ProfilePoints)));
  EXPECT_TRUE(program_->playback.command_line_playback);
  EXPECT_EQ(program_->playback.command_line_file, dir_.File("survey.Q91").string());
  EXPECT_EQ(program_->settings.run_mode, RunMode::File);
  EXPECT_TRUE(program_->output_files.profile.open);
  EXPECT_EQ(test::ReadBytes(dir_.File("survey.Q9P")), "");  // replaced
  EXPECT_TRUE(program_->settings.profile_point_detection);
  EXPECT_EQ(program_->settings.data_output_type, 1);
  EXPECT_FALSE(program_->settings.beam_output_mode);
}

TEST_F(ParseCommandLineTest, BeamSwitchForces120BeamsOver120Degrees) {
  // Other values than the expected 2 and 3, so that the switch has to change both.
  program_->settings.step_size = 0;
  program_->settings.sector_size = 1;
  ASSERT_TRUE(ParseCommandLine(*program_, Line("survey.Q91", ConversionSwitch::Beams)));
  EXPECT_TRUE(program_->output_files.beam.open);
  EXPECT_FALSE(program_->output_files.profile.open);
  EXPECT_FALSE(program_->settings.profile_point_detection);
  EXPECT_EQ(program_->settings.data_output_type, 2);
  EXPECT_TRUE(program_->settings.beam_output_mode);
  EXPECT_EQ(program_->settings.step_size, 2);
  EXPECT_EQ(program_->settings.sector_size, 3);
  // The menus must follow the settings: the checked entry is the one whose offset equals step_size
  // (2) or sector_size (3), and every entry of both menus is greyed.
  const MenuModel& menu = program_->menu;
  for (int i = 0; i < kBeamsMenuCount; ++i) {
    EXPECT_TRUE(menu.IsGreyed(kBeamsMenuFirst + i));
    EXPECT_EQ(menu.IsChecked(kBeamsMenuFirst + i), i == 2);
  }
  for (int i = 0; i < kSectorMenuCount; ++i) {
    EXPECT_TRUE(menu.IsGreyed(kSectorMenuFirst + i));
    EXPECT_EQ(menu.IsChecked(kSectorMenuFirst + i), i == 3);
  }
}

TEST_F(ParseCommandLineTest, AnOutputFileThatCannotBeMadeStillPlaysTheFile) {
  // A directory cannot be opened as a file for writing, so the failure is certain here.
  std::filesystem::create_directory(dir_.File("survey.Q9P"));  // in the way of the output file
  ASSERT_TRUE(ParseCommandLine(*program_, Line("survey.Q91", ConversionSwitch::ProfilePoints)));
  EXPECT_FALSE(program_->output_files.profile.open);
  EXPECT_EQ(program_->settings.run_mode, RunMode::File);
}

}  // namespace
}  // namespace orvolt

namespace orvolt {
namespace {

TEST(BeamOutputPacing, FillsThePingUpToSixtyToSeventyMilliseconds) {
  struct Case {
    float processing, plot, wait;
  };
  // The rows fit a wait of 70 less both times, held to at most 60: 20 + 15 leaves 35, while 1 + 5
  // gives 60 and not 64. Where the two times already make 60 the wait is 0, not 10.
  const Case cases[] = {{20, 15, 35}, {30, 25, 15}, {60, 0, 0}, {50, 20, 0}, {0, 0, 60}, {0, 5, 60}, {1, 5, 60},
                        {10, 0, 60}, {20, 0, 50}};
  for (const Case& c : cases)
    EXPECT_EQ(BeamOutputPacingMs(c.processing, c.plot), c.wait) << c.processing << " + " << c.plot;
}

}  // namespace
}  // namespace orvolt
