/*
 * Opens data files made of simulated records and plays them step by step, checking position,
 * record count, messages and window title. Opening goes through a queued dialog answer or the
 * command-line name, and resets the state left by the previous file. Each step then reads one
 * record, with a frame in front of it if there is one, or finds the end and goes back to the
 * start. The step after such a wrap reads its record without counting it as played, which the step
 * counts in these tests rely on.
 */
#include <fcntl.h>
#include <unistd.h>

#include "datafiles/conversion.h"
#include "playback_fixture.h"
#include "support/file_bytes.h"

namespace orvolt::test {
namespace {

const std::string kNoFileTitle = "Orvolt Multibeam Sonar - [No File]";

class Playback : public PlaybackFixture {
 protected:
  // Close messages waiting for the main window; the others (paints) are dropped.
  int CloseRequests() {
    int n = 0;
    // Stops when the queue is empty. The bound ends the loop even if handling keeps adding
    // messages. Taking messages empties the queue, so a second call counts just the requests made
    // since the first.
    for (int i = 0; i < 1000; ++i) {
      const auto m = host_.TakeMessage();
      if (!m) break;
      n += m->type == MessageType::Close && m->window == kMainWindow;
    }
    return n;
  }
};

TEST_F(Playback, OpeningChecksTheExtensionThenTheMagic) {
  const Bytes good = Join(Records(kDataType55, 1));
  Bytes wrong_magic = good;
  wrong_magic[2] = '2';  // Q92
  Bytes sibling = good;
  sibling[1] = '5';  // Q51: a sibling format's mixed magic plays
  const std::string playing = Write("playing.Q91", good);
  struct Case {
    std::string name;
    Bytes bytes;
    bool opens;
    std::string message;
  };
  const Case cases[] = {
      {"survey.txt", good, false, "File extension must be .Q91"},
      {"bad.Q91", wrong_magic, false, "Data type is incorrect --> check file format"},
      {"empty.Q91", {}, false, "Data type is incorrect --> check file format"},
      {"sibling.q91", sibling, true, ""},
  };
  // Each case starts with a good file playing, which shows whether a refused file leaves it open
  // or closes it. The empty file has no magic to read and is refused like a wrong one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(playing);
    ASSERT_TRUE(program_->playback.open);
    host_.messages.clear();
    Open(Write(c.name, c.bytes));
    // Open is expected in two situations: the new file was accepted, or its extension was wrong
    // and the earlier file stayed.
    EXPECT_EQ(program_->playback.open, c.opens || c.message == "File extension must be .Q91");
    if (c.opens) {
      EXPECT_EQ(program_->playback.name, Path(c.name));
      EXPECT_TRUE(host_.messages.empty());
    } else {
      ASSERT_EQ(host_.messages.size(), 1u);
      EXPECT_EQ(host_.messages[0].text, c.message);
      EXPECT_EQ(host_.messages[0].caption, "Open a Sonar File For Playback");
      EXPECT_EQ(host_.messages[0].icon, MessageIcon::Warning);
    }
  }
  // A wrong extension leaves the playing file playing; a wrong magic closes it.
  Open(playing);
  // The loop above has already written survey.txt and bad.Q91, so both exist and fail for their
  // own reasons.
  Open(Path("survey.txt"));
  EXPECT_EQ(program_->playback.name, playing);
  Open(Path("bad.Q91"));
  EXPECT_FALSE(program_->playback.open);
  EXPECT_EQ(LastTitle(), kNoFileTitle);
}

TEST_F(Playback, NameWithCapitalsOpensAsGivenAndTitlesItUnchanged) {
  const std::string path = Write("Survey.Q91", Join(Records(kDataType55, 1)));
  Open(path);
  ASSERT_TRUE(program_->playback.open);
  EXPECT_EQ(LastTitle(), "Orvolt Multibeam Sonar - " + path);
  const FileDialogRequest& request = host_.file_requests.back();
  EXPECT_EQ(request.title, "Open a Sonar File For Playback");
  EXPECT_EQ(request.pattern, "*.Q91");
  EXPECT_TRUE(request.must_exist);
  EXPECT_FALSE(request.multiple);
}

TEST_F(Playback, CancelChangesNothing) {
  Open(Write("a.Q91", Join(Records(kDataType55, 1))));
  // An empty answer stands for Cancel; the file that was open must stay open under its name.
  host_.QueueFileAnswer({});
  OpenForPlayback(*program_, host_);
  EXPECT_TRUE(program_->playback.open);
  EXPECT_EQ(program_->playback.name, Path("a.Q91"));
}

TEST_F(Playback, OpeningResetsTheFileState) {
  Open(Write("a.Q91", Join(Records(kDataType55, 2))));
  // Moves the position off 0, and the lines below set each field away from its reset value.
  // Otherwise the checks could pass without any reset.
  Step();
  program_->settings.half_range = true;
  program_->settings.profile_tilt_angle = 12;
  program_->file.operator_changed_tilt = true;
  program_->file.operator_set_sound_velocity = true;
  program_->pipeline.last_xdcr = 1;
  program_->playback.video_playback_enabled = false;
  // The same file again: the reset must not depend on the name having changed.
  Open(Path("a.Q91"));
  EXPECT_FALSE(program_->settings.half_range);
  EXPECT_EQ(program_->settings.profile_tilt_angle, 0);
  EXPECT_FALSE(program_->file.operator_changed_tilt);
  EXPECT_FALSE(program_->file.operator_set_sound_velocity);
  EXPECT_EQ(program_->pipeline.last_xdcr, kNotApplied);
  EXPECT_EQ(program_->geometry.range_index, -1);
  EXPECT_TRUE(program_->playback.video_playback_enabled);
  EXPECT_EQ(program_->playback.position, 0u);
}

TEST_F(Playback, StepsPlayEachRecordAndTheFirstAfterTheWrapIsNotShown) {
  const std::vector<Bytes> records = Records(kDataType55, 3);
  Open(Write("a.Q91", Join(records)));
  // Later counts are taken relative to this one, so the test does not depend on where the counter
  // starts.
  const uint64_t played = Played();
  for (int i = 0; i < 3; ++i) {
    Step();
    EXPECT_EQ(program_->file.seconds, i);
    // A record of this type takes 8192 bytes in the file, so three steps end at 24576.
    EXPECT_EQ(program_->playback.position, uint64_t(8192 * (i + 1)));
    EXPECT_EQ(Played(), played + uint64_t(i) + 1);
  }
  EXPECT_EQ(program_->protocol.expected_data_type, kDataType55);
  EXPECT_EQ(program_->protocol.nsamp, 500);

  // The fourth step finds no record. It only rewinds and sets skip_next, so the played count stays
  // at 3.
  Step();  // the end: back to the start
  EXPECT_EQ(program_->playback.position, 0u);
  EXPECT_TRUE(program_->playback.skip_next);
  EXPECT_EQ(Played(), played + 3);

  // The time stamp shows that record 0 was read, while the count shows it was not played. Six
  // steps in all play four records.
  Step();  // record 0 again, read but not shown
  EXPECT_EQ(program_->file.seconds, 0);
  EXPECT_EQ(Played(), played + 3);
  Step();
  EXPECT_EQ(program_->file.seconds, 1);
  EXPECT_EQ(Played(), played + 4);
}

TEST_F(Playback, A56FileStepsBy16384BytesAndSetsTheSampleCount) {
  Open(Write("a.Q91", Join(Records(kDataType56, 2))));
  Step(2);
  // Records of this type are twice as long, so two steps end at 32768.
  EXPECT_EQ(program_->playback.position, 2u * 16384);
  EXPECT_EQ(program_->protocol.expected_data_type, kDataType56);
  EXPECT_EQ(program_->protocol.nsamp, 1000);
}

TEST_F(Playback, AShortLastRecordIsTheEndOfTheFile) {
  Bytes bytes = Join(Records(kDataType55, 2));
  // Leaves 8191 bytes of the second record. The second step cannot read it whole and rewinds as it
  // does at a clean end, without a message of its own.
  bytes.resize(bytes.size() - 1);
  Open(Write("a.Q91", bytes));
  Step(2);
  EXPECT_EQ(program_->playback.position, 0u);
  EXPECT_TRUE(program_->playback.skip_next);
}

TEST_F(Playback, AFrameIsReadWithTheRecordAfterIt) {
  const std::vector<Bytes> records = Records(kDataType55, 2);
  const Bytes frame = MakeFrame(4, 2, 0x77);
  Open(Write("a.Q91", Join({records[0], frame, records[1]})));
  // The frame follows record 0 directly, but this step must not take it yet: a frame belongs to
  // the record behind it.
  Step();
  EXPECT_FALSE(program_->playback.frame_present);
  Step();
  EXPECT_EQ(program_->file.seconds, 1);
  ASSERT_TRUE(program_->playback.frame_present);
  EXPECT_EQ(program_->playback.frame_size, frame.size());
  // Compares as many bytes as the frame has, from the start of the buffer.
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), program_->playback.frame->begin()));
  EXPECT_EQ(program_->playback.position, 2u * 8192 + frame.size());
}

TEST_F(Playback, AFrameTooLargeForTheBufferEndsTheFile) {
  const std::vector<Bytes> records = Records(kDataType55, 2);
  Bytes frame = MakeFrame(2, 2, 0);
  // Only the size field in the header is changed. The frame must be refused by its stated size,
  // before that many bytes are read into the buffer.
  StoreLE32(frame.data() + 2, uint32_t(kFrameBufferSize) + 1);
  Open(Write("a.Q91", Join({records[0], frame, records[1]})));
  Step(2);
  EXPECT_EQ(program_->playback.position, 0u);
  EXPECT_TRUE(program_->playback.skip_next);
}

TEST_F(Playback, ACopyGetsEachRecordWithTheFrameAfterTheRecordItCameWith) {
  const std::vector<Bytes> records = Records(kDataType55, 2);
  const Bytes frame = MakeFrame(3, 3, 0x42);
  Open(Write("a.Q91", Join({records[0], frame, records[1]})));
  WrittenFile& copy = program_->recording.copy;
  // The copy is set up by hand, without a dialog, so the test covers just what the steps write to
  // it.
  copy.fd = ::open(Path("copy.Q91").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(copy.fd, 0);
  copy.on = true;
  copy.name = Path("copy.Q91");
  Step(2);
  ::close(copy.fd);
  // The descriptor is closed, so the program must not keep using it during teardown.
  copy.fd = -1;
  copy.on = false;
  // The second step reads the frame before record 1 but writes it after that record, so the copy's
  // order differs from the source's.
  const Bytes expected = Join({records[0], records[1], frame});
  const std::string written = ReadBytes(dir_.File("copy.Q91"));
  EXPECT_EQ(written, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(copy.bytes_written, int64_t(expected.size()));
  // Two records make 16384 bytes, exactly 16 kB, and the small frame does not reach the next whole
  // kilobyte.
  EXPECT_EQ(LastTitle(), "Orvolt Multibeam Sonar - Copying to " + copy.name + " - 16 kB");
}

TEST_F(Playback, TheEndOfTheFileClosesTheOutputFiles) {
  Open(Write("a.Q91", Join(Records(kDataType55, 1))));
  ASSERT_TRUE(CreateOutputFile(*program_, kProfilePointOutput, Path("a.Q9P")));
  ASSERT_TRUE(CreateOutputFile(*program_, kBeamOutput, Path("a.Q9B")));
  // The first step plays the single record and the second finds the end, which closes both
  // outputs.
  Step(2);
  EXPECT_FALSE(program_->output_files.profile.open);
  EXPECT_FALSE(program_->output_files.beam.open);
  EXPECT_EQ(CloseRequests(), 0) << "plain playback goes on after the end";
}

TEST_F(Playback, CommandLinePlaybackClosesTheMainWindowAtTheEnd) {
  const std::string path = Write("Cmd.Q91", Join(Records(kDataType55, 2)));
  program_->playback.command_line_playback = true;
  program_->playback.command_line_file = path;
  ReopenCommandLineFile(*program_, host_);
  ASSERT_TRUE(program_->playback.open);
  EXPECT_EQ(LastTitle(), "Orvolt Multibeam Sonar - " + path);
  EXPECT_TRUE(host_.file_requests.empty()) << "no dialog";

  // Two steps play both records, and the close request must wait until the third finds the end.
  Step(2);
  EXPECT_EQ(CloseRequests(), 0);
  Step();
  EXPECT_EQ(CloseRequests(), 1);
}

TEST_F(Playback, OpeningAFileStopsAPendingConversion) {
  // Looks like a conversion with files still to do; opening a file by hand must clear both its
  // count and its place in the list.
  program_->conversion.count = 3;
  program_->conversion.next = 1;
  Open(Write("a.Q91", Join(Records(kDataType55, 1))));
  EXPECT_EQ(program_->conversion.count, 0);
  EXPECT_EQ(program_->conversion.next, 0);
}

}  // namespace
}  // namespace orvolt::test
