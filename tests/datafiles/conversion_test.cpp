/*
 * Drives file conversion through a headless host: a test queues the answer of the file dialog,
 * starts the conversion and then steps playback, which writes the output as the records go by. The
 * answer has to be queued before the call that asks for it, and the conversion kind set before
 * ConvertFiles unless a menu command chooses it. Results are read from the shared program state,
 * the host's recorded messages and the files in the work directory. The later tests open output
 * files without a conversion and check the status line that reports their size.
 */
#include "datafiles/conversion.h"

#include <filesystem>

#include "platform/font.h"
#include "playback_fixture.h"
#include "support/file_bytes.h"
#include "ui/commands.h"

namespace orvolt::test {
namespace {

// Starts from the base fixture's new program in File mode; its TearDown closes that playback, but
// not one a test opens on a program of its own.
class Conversion : public PlaybackFixture {
 protected:
  // Plays until the conversion is over, for at most limit steps.
  void PlayConversion(int limit = 100) {
    // Both conditions count: a conversion is over when no files are left to do and finished is
    // set. The limit turns a conversion that never ends into a failed expectation instead of a
    // hang.
    for (int i = 0; i < limit && (program_->conversion.count > 0 || !program_->conversion.finished); ++i)
      Step();
  }
  int Count(const std::string& text) const {
    // Compares whole texts, over the messages since the list was last cleared.
    int n = 0;
    for (const RecordedMessage& m : host_.messages) n += m.text == text;
    return n;
  }
};

TEST_F(Conversion, SeveralFilesEachGetTheirOutputAndOneCompletionMessage) {
  // The names are out of alphabetical order, so a conversion that sorted them would fail the
  // comparison with files. Six records in all stay far below the 100 steps allowed.
  const std::vector<std::string> files = {Write("b.Q91", Join(Records(kDataType55, 2))),
                                          Write("a.Q91", Join(Records(kDataType55, 3))),
                                          Write("c.Q91", Join(Records(kDataType56, 1)))};
  program_->conversion.kind = kProfilePointOutput;
  host_.QueueFileAnswer(files);
  ConvertFiles(*program_, host_);
  const FileDialogRequest& request = host_.file_requests.back();
  EXPECT_TRUE(request.multiple);
  EXPECT_EQ(request.title, "Convert .Q91 Sonar File(s) To .Q9P Format");

  // Converted in the dialog's order, each with its output open while it plays.
  std::vector<std::string> played;
  // ConvertFiles has already opened the first file, so the first pass sees b.Q91 before any step.
  // A name is noted when it differs from the last one noted, which runs the output checks once per
  // file, at its start.
  for (int i = 0; i < 100 && !program_->conversion.finished; ++i) {
    if (played.empty() || played.back() != program_->playback.name) {
      played.push_back(program_->playback.name);
      EXPECT_TRUE(program_->output_files.profile.open) << program_->playback.name;
      EXPECT_EQ(program_->output_files.profile.name, OutputFileName(program_->playback.name, 0));
      EXPECT_EQ(Count("Conversion Complete!"), 0);
    }
    Step();
  }
  EXPECT_EQ(played, files);
  for (const std::string& f : files) EXPECT_TRUE(std::filesystem::exists(OutputFileName(f, 0))) << f;

  ASSERT_EQ(Count("Conversion Complete!"), 1);
  EXPECT_EQ(host_.messages.back().caption, "Convert .Q91 Sonar File(s) To .Q9P Format");
  // The last file goes on playing without output.
  EXPECT_EQ(program_->playback.name, files.back());
  EXPECT_TRUE(program_->playback.open);
  EXPECT_FALSE(program_->output_files.profile.open);
  EXPECT_EQ(program_->conversion.count, 0);
  // The last file holds one record, so four more steps run past its end again. That must neither
  // repeat the message nor reopen the output.
  Step(4);
  EXPECT_EQ(Count("Conversion Complete!"), 1);
  EXPECT_FALSE(program_->output_files.profile.open);
}

TEST_F(Conversion, OneFileKeepsTheCaseOfItsNameAndItsOutputsName) {
  const std::string file = Write("Survey.Q91", Join(Records(kDataType55, 2)));
  // An output of the same name already exists. The check for an empty file comes before
  // PlayConversion, because the first steps write records into it.
  test::WriteBytes(dir_.File("Survey.Q9P"), "old contents");
  program_->conversion.kind = kProfilePointOutput;
  host_.QueueFileAnswer({file});
  ConvertFiles(*program_, host_);
  ASSERT_TRUE(program_->output_files.profile.open);
  EXPECT_EQ(program_->output_files.profile.name, Path("Survey.Q9P"));
  EXPECT_EQ(ReadBytes(dir_.File("Survey.Q9P")), "") << "replaced";
  // Starting a conversion also switches the output settings. Profile points need detection on and
  // type 1, while the beam conversion turns detection off and takes type 2.
  EXPECT_TRUE(program_->settings.profile_point_detection);
  EXPECT_EQ(program_->settings.data_output_type, 1);
  EXPECT_FALSE(program_->settings.beam_output_mode);
  PlayConversion();
  EXPECT_EQ(Count("Conversion Complete!"), 1);
  EXPECT_EQ(program_->playback.name, file);
  // Holds where the file system tells upper from lower case; elsewhere this name would find
  // Survey.Q9P.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("survey.q9p")));
}

TEST_F(Conversion, BeamOutputForces120BeamsOver120Degrees) {
  // Both values differ from the 2 and 3 expected below, so the test shows that the command changes
  // them.
  program_->settings.step_size = 0;
  program_->settings.sector_size = 1;
  program_->run.batch = true;  // the settings file stays as it is
  host_.QueueFileAnswer({Write("a.Q91", Join(Records(kDataType55, 1)))});
  MenuCommand(*program_, host_, kMenuConvertToQ9B);  // the menu items are the command's
  ASSERT_TRUE(program_->output_files.beam.open);
  EXPECT_EQ(program_->output_files.beam.name, Path("a.Q9B"));
  const Settings& s = program_->settings;
  EXPECT_FALSE(s.profile_point_detection);
  EXPECT_EQ(s.data_output_type, 2);
  EXPECT_TRUE(s.beam_output_mode);
  EXPECT_EQ(s.step_size, 2);
  EXPECT_EQ(s.sector_size, 3);
  // The setting is the index of the checked item: step size 2 checks the third entry. The greyed
  // items keep the user from changing it during the conversion.
  for (int i = 0; i < kBeamsMenuCount; ++i) {
    EXPECT_TRUE(program_->menu.IsGreyed(kBeamsMenuFirst + i));
    EXPECT_EQ(program_->menu.IsChecked(kBeamsMenuFirst + i), i == 2);
  }
  for (int i = 0; i < kSectorMenuCount; ++i) {
    EXPECT_TRUE(program_->menu.IsGreyed(kSectorMenuFirst + i));
    EXPECT_EQ(program_->menu.IsChecked(kSectorMenuFirst + i), i == 3);
  }
  PlayConversion();
  EXPECT_EQ(host_.messages.back().text, "Conversion Complete!");
  EXPECT_EQ(host_.messages.back().caption, "Convert .Q91 Sonar File(s) To .Q9B Format");
}

// A conversion nobody watches paints nothing, yet writes the same records as one on screen, in
// every display mode that fills the beam bytes or the profile points differently.
TEST_F(Conversion, UnseenDisplayLeavesEveryOutputByte) {
  struct Case {
    const char* name;
    DisplayMode mode;
    bool half_range;
    int profile_display_type;  // 3: Points Only
  };
  const Case cases[] = {{"sector", DisplayMode::Sector, false, 0},
                        {"sector, half range", DisplayMode::Sector, true, 0},
                        {"linear", DisplayMode::Linear, false, 0},
                        {"profile, points only", DisplayMode::Profile, false, 3},
                        {"perspective", DisplayMode::Perspective, false, 2}};
  // Records that state their ping period: the records' interval is then the file's, not the
  // time the playback took.
  std::vector<Bytes> records;
  for (int i = 0; i < 3; ++i) records.push_back(MakeRecord(kDataType56, i, 80));
  const std::string file = Write("a.Q91", Join(records));
  // Five modes, two kinds and two runs make 20 conversions, with a new host and program for each
  // so that no state carries over.
  for (const Case& c : cases)
    for (int kind : {kProfilePointOutput, kBeamOutput}) {
      SCOPED_TRACE(std::string(c.name) + (kind == kBeamOutput ? ", beams" : ", profile points"));
      std::string outputs[2];
      // The flag doubles as the index: outputs[0] is from the painted run, outputs[1] from the
      // unseen one.
      for (bool unseen : {false, true}) {
        HeadlessHost host;
        auto p = MakeProgram();
        LoadProgram(*p, host, dir_);
        p->settings.run_mode = RunMode::File;
        p->settings.display_mode = c.mode;
        p->settings.half_range = c.half_range;
        p->settings.profile_display_type = c.profile_display_type;
        p->run.display_unseen = unseen;
        p->conversion.kind = kind;
        host.QueueFileAnswer({file});
        ConvertFiles(*p, host);
        for (int i = 0; i < 20 && (p->conversion.count > 0 || !p->conversion.finished); ++i)
          PlaybackStep(*p, host);
        // This program is local, so TearDown does not close it. Both runs write to the same name,
        // so the bytes must be read before the next run replaces them.
        ClosePlayback(*p);
        outputs[unseen] = ReadBytes(OutputFileName(file, kind));
      }
      // Two empty outputs would compare equal, so this check gives the next one its meaning.
      // Comparing inside EXPECT_TRUE keeps binary records out of the failure text.
      EXPECT_FALSE(outputs[0].empty());
      EXPECT_TRUE(outputs[0] == outputs[1]) << "the records differ when nothing is painted";
    }
}

TEST_F(Conversion, AWrongFileStopsTheConversionWithItsMessage) {
  Bytes bad = Join(Records(kDataType55, 1));
  // One changed byte spoils the record while the extension stays right, so the second case gets
  // past the name check and fails on the content.
  bad[1] = '8';
  struct Case {
    std::string name;
    Bytes bytes;
    std::string message;
  };
  const Case cases[] = {
      {"a.txt", Join(Records(kDataType55, 1)), "File extension must be .Q91"},
      {"bad.Q91", bad, "Data type is incorrect --> check file format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.messages.clear();
    host_.QueueFileAnswer({Write(c.name, c.bytes)});
    ConvertFiles(*program_, host_);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, c.message);
    // The caption is that of opening a file for playback, not the conversion's own, and the single
    // message shows that nothing else is reported.
    EXPECT_EQ(host_.messages[0].caption, "Open a Sonar File For Playback");
    EXPECT_FALSE(program_->output_files.profile.open);
    EXPECT_FALSE(std::filesystem::exists(OutputFileName(Path(c.name), 0)));
  }
  EXPECT_EQ(LastTitle(), "Orvolt Multibeam Sonar - [No File]");
  EXPECT_FALSE(program_->playback.open);
}

// The paths are names only; no such files are written, since the test looks at which name is
// picked and not at playing it.
TEST_F(Conversion, SelectionTakesAtMostTheFirst1000FilesFromTheDirectory) {
  std::vector<std::string> paths;
  for (int i = 0; i < 1003; ++i) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "f" + std::string.
    std::string name = "f";
    name += std::to_string(i);
    name += ".Q91";
    paths.push_back(Path(name));
  }
  SetConversionSelection(*program_, paths);
  ConversionState& c = program_->conversion;
  EXPECT_EQ(c.count, 1000);
  // Setting next by hand jumps to the first and last entries without walking through the 998
  // between them.
  c.next = 0;
  NextConversionFile(*program_, host_);
  EXPECT_EQ(c.file, Path("f0.Q91"));
  c.next = 999;
  NextConversionFile(*program_, host_);
  EXPECT_EQ(c.file, Path("f999.Q91"));
  // The call before moved next on from 999 to the end of the 1000 files, so this one finds none
  // left, sets finished and clears the count.
  NextConversionFile(*program_, host_);
  EXPECT_TRUE(c.finished);
  EXPECT_EQ(c.count, 0);

  // A new selection replaces the list: none of the earlier thousand names may remain.
  SetConversionSelection(*program_, {Path("only.Q91")});
  EXPECT_EQ(c.count, 1);
  EXPECT_EQ(c.files, std::vector<std::string>{Path("only.Q91")});
}

TEST_F(Conversion, SaveDialogsOpenTheOutputFilesAndCheckTheirExtension) {
  struct Case {
    int kind;
    std::string name;
    bool opens;
    std::string message, caption;
  };
  const Case cases[] = {
      {kProfilePointOutput, "Out.Q9P", true, "", ""},
      {kProfilePointOutput, "out.q9p", true, "", ""},
      {kProfilePointOutput, "out.Q9B", false, "File extension must be .Q9P", "Record to Profile Point File"},
      {kBeamOutput, "Out.Q9B", true, "", ""},
      {kBeamOutput, "out.txt", false, "File extension must be .Q9B", "Record to Beam Output File"},
      {kBeamOutput, "missing/out.Q9B", false, "", ""},  // cannot be created: silent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.messages.clear();
    // Any value but 0 would do. A file that opens resets the counter, and a refused or failed one
    // must leave the 7 alone.
    program_->pipeline.output_ping_counter = 7;
    host_.QueueFileAnswer({Path(c.name)});
    const bool opened = c.kind == kProfilePointOutput ? OpenProfilePointFile(*program_, host_)
                                                      : OpenBeamOutputFile(*program_, host_);
    EXPECT_EQ(opened, c.opens);
    const OutputFile& file =
        c.kind == kProfilePointOutput ? program_->output_files.profile : program_->output_files.beam;
    if (c.opens) {
      EXPECT_TRUE(file.open);
      EXPECT_EQ(file.name, Path(c.name));
      EXPECT_EQ(program_->pipeline.output_ping_counter, 0u);
      EXPECT_TRUE(std::filesystem::exists(dir_.File(c.name)));
      EXPECT_TRUE(host_.file_requests.back().overwrite_prompt);
      c.kind == kProfilePointOutput ? CloseProfilePointFile(*program_, host_)
                                    : CloseBeamOutputFile(*program_, host_);
      EXPECT_FALSE(file.open);
    } else {
      EXPECT_FALSE(file.open);
      EXPECT_EQ(program_->pipeline.output_ping_counter, 7u);
    }
    // Counted after the close, so closing a file that opened must be silent too.
    EXPECT_EQ(host_.messages.size(), c.message.empty() ? 0u : 1u);
    if (!c.message.empty()) {
      EXPECT_EQ(host_.messages[0].text, c.message);
      EXPECT_EQ(host_.messages[0].caption, c.caption);
    }
  }
  // An empty answer stands for a cancelled dialog.
  host_.QueueFileAnswer({});
  EXPECT_FALSE(OpenProfilePointFile(*program_, host_));
}

// Serves both as the measure handed to OutputStatusText and as the test's own ruler, so the two
// agree on what fits.
int InterfaceWidth(std::string_view text) {
  return GetFont(FontId::Interface).TextExtent(text).width;
}

// The text passed in is overwritten; starting with a long one would show a tail left behind or an
// append.
std::string StatusText(std::string_view name, int64_t kilobytes) {
  std::string text = "left from an earlier, longer status line";
  OutputStatusText(name, kilobytes, InterfaceWidth, text);
  return text;
}

TEST(OutputStatusText, ALongPathLosesItsLeadingDirectoriesUntilItFits) {
  const std::string name = "/data/surveys/harbour-approach-north/second-day-morning/port-side/line-0042.Q9P";
  const std::string full = "Recording to " + name + " - 3 kB";
  ASSERT_GT(InterfaceWidth(full), 497) << "the case needs a path too wide for the line";
  const std::string text = StatusText(name, 3);
  EXPECT_TRUE(text.starts_with("Recording to .../")) << text;
  EXPECT_TRUE(text.ends_with("/line-0042.Q9P - 3 kB")) << text;
  // A line is accepted at a width of 497 or at 50 characters, whichever comes first. Keeping
  // "/port-side/line-0042.Q9P" gives 16 + 24 + 7 = 47 characters, so no more than that needs
  // dropping.
  EXPECT_TRUE(InterfaceWidth(text) <= 497 || text.size() <= 50) << text;
  // Only as much as needed is dropped: one more directory would have fitted already.
  const std::string rest = text.substr(std::string("Recording to ...").size());
  // Index in name where the kept part starts. If "/port-side/line-0042.Q9P" is kept, rest has 31
  // characters and kept is 79 - (31 - 7) = 55; the search from 54 then finds the slash at 36,
  // before "second-day-morning".
  const size_t kept = name.size() - (rest.size() - std::string(" - 3 kB").size());
  const size_t before = name.rfind('/', kept - 1);
  ASSERT_NE(before, std::string::npos);
  const std::string longer = "Recording to ..." + name.substr(before) + " - 3 kB";
  EXPECT_TRUE(InterfaceWidth(longer) > 497 && longer.size() > 50) << longer;

  EXPECT_EQ(StatusText("/a/b.Q9P", 12), "Recording to /a/b.Q9P - 12 kB");
}

TEST_F(Conversion, StatusLineChangesOnlyWithAWholeKilobyte) {
  ASSERT_TRUE(CreateOutputFile(*program_, kProfilePointOutput, Path("s.Q9P")));
  OutputFile& file = program_->output_files.profile;
  // Sets the size by hand, so no records have to be written. Kilobytes round down: 1023 bytes show
  // 0 kB and 2047 show 1 kB.
  const auto show = [&](int64_t bytes) {
    file.bytes_written = bytes;
    ShowOutputStatus(*program_, host_, kProfilePointOutput);
    return program_->output_files.status_text;
  };
  // Fetches the screen anew at each call and counts text-coloured pixels in x 255 to 760, y 0 to
  // 15. Nothing else in that strip may have this colour, or the count of 0 after closing would
  // fail.
  const auto text_pixels = [&] {
    const Surface screen = host_.Screen(kMainWindow);
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 255; x < 761; ++x) n += screen.At(x, y) == Rgb{215, 215, 215};
    return n;
  };
  // Expects the whole path, so the work directory's path must be short enough for the line not to
  // be shortened.
  EXPECT_EQ(show(100), "Recording to " + Path("s.Q9P") + " - 0 kB");
  EXPECT_GT(text_pixels(), 0) << "palette 123 text on the main window";
  EXPECT_EQ(show(1023), "Recording to " + Path("s.Q9P") + " - 0 kB");
  EXPECT_EQ(show(1024), "Recording to " + Path("s.Q9P") + " - 1 kB");
  EXPECT_EQ(show(2047), "Recording to " + Path("s.Q9P") + " - 1 kB");
  CloseProfilePointFile(*program_, host_);
  EXPECT_EQ(text_pixels(), 0) << "closing erases the line";
}

}  // namespace
}  // namespace orvolt::test
