// Recording live pings and copying played files: automatic names that never replace a file,
// records that read back as they were taken, the video frame cadence, the copy of a played file,
// and what a failed write leaves behind.
#include "datafiles/recording.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <thread>

#include "acquisition/ping_pipeline.h"
#include "beamforming/geometry.h"
#include "beamforming/output_records.h"
#include "datafiles/conversion.h"
#include "datafiles/playback_fixture.h"
#include "model/menu_ids.h"
#include "support/file_bytes.h"
#include "support/replay.h"
#include "ui/main_window.h"

namespace orvolt::test {
namespace {

const LocalTime kDecember21{2003, 12, 21, 14, 30, 5, 250, 0};

LocalTime LocalTimeAt(std::time_t t) {
  tm parts{};
  localtime_r(&t, &parts);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                   parts.tm_sec, 0, parts.tm_wday};
}

// Runs the test inside dir, where Date-Number names are made, and returns afterwards.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

// Files up to limit bytes, as a full disk gives them; a write beyond fails with EFBIG instead
// of raising SIGXFSZ. Undone when the object goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    if (::getrlimit(RLIMIT_FSIZE, &before_) != 0) return;
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before_;
    limited.rlim_cur = limit;
    active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    if (active_) ::setrlimit(RLIMIT_FSIZE, &before_);
    if (previous_handler_ != SIG_ERR) std::signal(SIGXFSZ, previous_handler_);
  }
  bool Active() const { return active_; }

 private:
  rlimit before_{};
  void (*previous_handler_)(int) = SIG_ERR;
  bool active_ = false;
};

// A camera whose frames are w x h pixels, every pixel byte the number of the frame.
class FakeCamera final : public VideoFrameSource {
 public:
  Size FrameSize() const override { return {4, 2}; }
  size_t CopyFrame(std::span<uint8_t> to) override {
    const Bytes frame = Frame(++frames_);
    std::copy(frame.begin() + long(kBitmapFileHeaderSize), frame.end(), to.begin());
    return frame.size() - kBitmapFileHeaderSize;
  }
  // Frame n as it lands in the file, with its bitmap file header.
  static Bytes Frame(int n) {
    Bytes f = MakeFrame(4, 2, uint8_t(n));
    f[26] = 1;   // planes
    f[28] = 24;  // bits per pixel
    StoreLE32(f.data() + 34, 4 * 2 * 3);
    return f;
  }

 private:
  int frames_ = 0;
};

class Recording : public PlaybackFixture {
 protected:
  void SetUp() override {
    PlaybackFixture::SetUp();
    program_->settings.run_mode = RunMode::Head;
    program_->run.batch = true;  // no output socket, no settings file written
    UpdateGeometry(*program_, program_->head.frequency_khz);
  }
  void TearDown() override {
    StopRecording(*program_, host_);
    PlaybackFixture::TearDown();
  }

  // Puts live ping i of the type (index 0, 1, 2 for 0x55, 0x56, 0x5A) in the ping buffer, as
  // the link leaves it for the pipeline; returns a copy.
  Bytes LivePing(int i, int type_index = 0, int period_ms = 0) {
    return PutLivePing(*program_, i, type_index, kDecember21, period_ms);
  }
  // period_ms > 0: each ping is measured as that long after the one before.
  std::vector<Bytes> RecordLive(int pings, int type_index = 0, int period_ms = 0) {
    std::vector<Bytes> sent;
    for (int i = 0; i < pings; ++i) {
      sent.push_back(LivePing(i, type_index, period_ms));
      PingPipeline(*program_, host_);
    }
    return sent;
  }
  bool Start(const std::string& dialog_answer) {
    program_->settings.auto_filename = false;
    host_.QueueFileAnswer({dialog_answer});
    return StartRecording(*program_, host_);
  }
  std::string MenuText(int id) const { return program_->menu.Text(id); }

  // The ping buffers of a file's records, through the reader and the playback's own copy-in.
  std::vector<Bytes> PlayedPingBuffers(const std::string& path) {
    FileSource source;
    EXPECT_TRUE(source.Open(path));
    auto record = std::make_unique<RecordBuffer>();
    auto frame = std::make_unique<std::array<uint8_t, kFrameBufferSize>>();
    auto played = MakeProgram();
    std::vector<Bytes> buffers;
    while (ReadNextRecord(source, *record, *frame).status == ReadStatus::Record) {
      TakeRecordPingBuffer(*played, record->head, record->Record());
      const HeadProtocolState& p = played->protocol;
      buffers.emplace_back(p.ping_buffer.begin(), p.ping_buffer.begin() + long(p.ping_buffer_size));
    }
    return buffers;
  }
};

TEST(AutomaticNames, DateNumberCountsOnFromTheDaysHighestNumber) {
  struct Case {
    std::vector<std::string> files;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{}, "21dec2003-0001.q91"},
      {{"21dec2003-0001.q91", "21dec2003-0007.q91"}, "21dec2003-0008.q91"},
      {{"21dec2003-0002.q91", "21dec2003-0005.q91", "21dec2003-0003.q91"}, "21dec2003-0006.q91"},
      {{"21DEC2003-0004.Q91"}, "21dec2003-0005.q91"},  // case aside, as the names were made
      {{"21dec2003-00x5.q91"}, "21dec2003-0001.q91"},  // counts as 0
      {{"21dec2003-12ab.q91"}, "21dec2003-0013.q91"},  // leading digits
      // Not the day's numbered names: another day, extension or length.
      {{"20dec2003-0009.q91", "21dec2003-0009.txt", "21dec2003-00009.q91", "21dec2003-0009.q91.bak",
        "21dec2003-0009q91"},
       "21dec2003-0001.q91"},
      {{"21dec2003-9998.q91"}, "21dec2003-9999.q91"},
      {{"21dec2003-9999.q91"}, "21dec2003-9999.q91"},  // the highest it names; creating moves on
  };
  for (const Case& c : cases) {
    WorkDir dir;
    for (const std::string& f : c.files) WriteBytes(dir.File(f), "x");
    EXPECT_EQ(NextNumberedName(kDecember21, dir.Path().string()), c.expected) << ::testing::PrintToString(c.files);
  }
  EXPECT_EQ(NumberedName(kDecember21, 10000), "21dec2003-10000.q91");
}

TEST(AutomaticNames, DateTimeNamesTheSecondAndThenCountsTakenOnes) {
  EXPECT_EQ(TimedName(kDecember21), "21dec2003-143005.q91");
  EXPECT_EQ(TimedName(kDecember21, 1), "21dec2003-143005-2.q91");
  EXPECT_EQ(TimedName(kDecember21, 2), "21dec2003-143005-3.q91");
  EXPECT_EQ(TimedName(LocalTime{2026, 1, 2, 3, 4, 5, 0, 0}), "02jan2026-030405.q91");
}

TEST_F(Recording, AnAutomaticNameNeverReplacesAFile) {
  const InDirectory here(dir_.Path());
  program_->settings.auto_filename = true;

  // Date-Number with 9999 in use goes on to 10000.
  const LocalTime now = CurrentLocalTime();
  const std::string taken = NumberedName(now, 9999);
  WriteBytes(taken, "keep");
  program_->settings.auto_filename_type = 0;
  ASSERT_TRUE(StartRecording(*program_, host_));
  const std::string numbered = program_->recording.record.name;
  StopRecording(*program_, host_);
  if (NumberedName(CurrentLocalTime(), 1) == NumberedName(now, 1)) {  // not past midnight meanwhile
    EXPECT_EQ(numbered, NumberedName(now, 10000));
  }
  EXPECT_EQ(ReadBytes(taken), "keep");

  // A Date-Time recording in a second whose name is taken, as by a recording started earlier in
  // it, gets "-2". The plain names of this second and the next two are taken, so the start
  // lands on a taken second whenever it runs.
  program_->settings.auto_filename_type = 1;
  const std::time_t second = std::time(nullptr);
  for (std::time_t t = second; t < second + 3; ++t) WriteBytes(dir_.File(TimedName(LocalTimeAt(t))), "keep");
  ASSERT_TRUE(StartRecording(*program_, host_));
  const std::string timed = program_->recording.record.name;
  StopRecording(*program_, host_);
  EXPECT_EQ(timed.substr(timed.size() - 6), "-2.q91") << timed;
  EXPECT_EQ(timed.rfind(dir_.Path().string() + "/", 0), 0u) << "in the start directory: " << timed;
  EXPECT_EQ(ReadBytes(dir_.File(TimedName(LocalTimeAt(second)))), "keep");
}

TEST_F(Recording, LivePingsReadBackByteForByteWithTitlesAndMenuText) {
  for (int type_index : {0, 1, 2}) {
    SCOPED_TRACE(type_index);
    const std::string path = Path("live" + std::to_string(type_index) + ".Q91");
    ASSERT_TRUE(Start(path));
    EXPECT_EQ(LastTitle(), "Orvolt Multibeam Sonar - Recording to " + path);
    EXPECT_EQ(MenuText(kMenuRecordStart), "&Record Stop...");
    {
      const FileDialogRequest& request = host_.file_requests.back();
      EXPECT_EQ(request.title, "Open a Sonar File For Recording");
      EXPECT_EQ(request.default_extension, "Q91");
      EXPECT_TRUE(request.overwrite_prompt);
    }
    const std::vector<Bytes> sent = RecordLive(3, type_index);
    const size_t record_size = type_index == 0 ? 8192 : 16384;
    EXPECT_EQ(program_->recording.record.bytes_written, int64_t(3 * record_size));
    EXPECT_EQ(LastTitle(), "Orvolt Multibeam Sonar - Recording to " + path + " - " +
                               std::to_string(3 * record_size / 1024) + " kB");
    StopRecording(*program_, host_);
    EXPECT_EQ(LastTitle(), "Orvolt Multibeam Sonar");
    EXPECT_EQ(MenuText(kMenuRecordStart), "&Record Start...");
    EXPECT_EQ(ReadBytes(path).size(), 3 * record_size);
    EXPECT_EQ(PlayedPingBuffers(path), sent);
  }
}

TEST_F(Recording, ARecordingPlayedBackGivesTheLiveRunsProfilePointOutput) {
  const std::string recording = Path("live.Q91");
  ASSERT_TRUE(CreateOutputFile(*program_, kProfilePointOutput, Path("live.Q9P")));
  ASSERT_TRUE(Start(recording));
  RecordLive(6);
  StopRecording(*program_, host_);
  CloseOutputFiles(*program_, host_);

  ASSERT_TRUE(PlayToProfilePoints(program_->settings_file, recording, Path("played.Q9P")));

  // Byte for byte but for the output latency (bytes 120..121 of each record), the age of live
  // data, which a played file reports as 0, and the speed (byte 61): the live run without a GPS
  // keeps the start speed of 3.0 kn, a played record without navigation data gives 0.
  const std::string live = ReadBytes(dir_.File("live.Q9P"));
  const std::string replayed = ReadBytes(dir_.File("played.Q9P"));
  ASSERT_FALSE(live.empty());
  ASSERT_EQ(replayed.size(), live.size());
  const OutputComparison compared = CompareOutputRecords(Path("live.Q9P"), Path("played.Q9P"), {61, 120, 121});
  EXPECT_TRUE(compared.same_layout);
  for (size_t record = 0; record + kOutputHeaderSize <= live.size();
       record += size_t(uint8_t(live[record + 4])) << 8 | uint8_t(live[record + 5])) {
    EXPECT_EQ(uint8_t(live[record + 61]), 30);
    EXPECT_EQ(uint8_t(replayed[record + 61]), 0);
  }
  EXPECT_EQ(compared.records, 6);
  EXPECT_EQ(compared.differing, std::vector<size_t>{}) << "offsets that differ";
}

TEST_F(Recording, TheTitleShowsEachWholeKilobyteOnce) {
  WrittenFile file;
  file.name = "a.q91";
  size_t titles = host_.titles.size();
  for (int64_t bytes : {0, 1023, 1024, 2047, 2048, 8192}) {
    file.bytes_written = bytes;
    ShowRecordingTitle(file, host_);
  }
  std::vector<std::string> shown;
  for (; titles < host_.titles.size(); ++titles) shown.push_back(host_.titles[titles].second);
  const std::string t = "Orvolt Multibeam Sonar - Recording to a.q91 - ";
  EXPECT_EQ(shown, (std::vector<std::string>{t + "0 kB", t + "1 kB", t + "2 kB", t + "8 kB"}));
}

TEST_F(Recording, ADialogNameMustEndInQ91AndCancelStartsNothing) {
  ASSERT_FALSE(Start(Path("live.txt")));
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, "File extension must be .Q91");
  EXPECT_EQ(host_.messages[0].caption, "Open a Sonar File For Recording");
  EXPECT_EQ(host_.messages[0].icon, MessageIcon::Warning);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("live.txt")));

  program_->settings.auto_filename = false;
  EXPECT_FALSE(StartRecording(*program_, host_));  // no answer queued: Cancel
  EXPECT_FALSE(Start(Path("missing/live.Q91")));   // cannot be created: silently not started
  EXPECT_EQ(host_.messages.size(), 1u);
  EXPECT_FALSE(IsRecording(program_->recording));
}

TEST(FrameInterval, OneFrameEveryNRecords) {
  struct Case {
    float rate;
    int period_ms;
    int expected;
  };
  for (const Case& c : {Case{3.0f, 100, 3}, Case{20.0f, 20, 3}, Case{0.1f, 100, 100}, Case{3.0f, 0, 1},
                        Case{20.0f, 2000, 1}, Case{1.0f, 500, 2}, Case{0.1f, 2000, 5}, Case{0.0f, 100, 100}})
    EXPECT_EQ(FrameInterval(c.rate, c.period_ms), c.expected) << c.rate << " frames/s, " << c.period_ms << " ms";
}

TEST_F(Recording, EveryThirdRecordGetsTheCamerasFrameAfterIt) {
  FakeCamera camera;
  program_->recording.video = &camera;
  program_->settings.record_video = true;
  program_->settings.record_video_rate = 3.0f;
  const std::string path = Path("video.Q91");
  ASSERT_TRUE(Start(path));
  const std::vector<Bytes> sent = RecordLive(7, 0, 100);
  program_->settings.record_video = false;  // RecordVideo off: no more frames
  const std::vector<Bytes> more = RecordLive(3, 0, 100);
  StopRecording(*program_, host_);
  program_->recording.video = nullptr;

  const std::string file = ReadBytes(path);
  const Bytes frame1 = FakeCamera::Frame(1);
  const Bytes frame2 = FakeCamera::Frame(2);
  ASSERT_EQ(file.size(), 10 * 8192 + 2 * frame1.size());
  size_t at = 0;
  for (int record = 1; record <= 10; ++record, at += 8192) {
    SCOPED_TRACE(record);
    const bool with_frame = record == 3 || record == 6;
    const auto* head = reinterpret_cast<const uint8_t*>(file.data()) + at;
    const uint32_t marker = uint32_t(LoadBE16(head + 33)) << 16 | LoadBE16(head + 35);
    EXPECT_EQ(marker, with_frame ? 0x80000000u | (4 * 2 * 3 + 54) : 0u);
    if (!with_frame) continue;
    const Bytes& frame = record == 3 ? frame1 : frame2;
    EXPECT_EQ(file.substr(at + 8192, frame.size()), std::string(frame.begin(), frame.end()));
    at += frame.size();
  }
  std::vector<Bytes> all = sent;
  all.insert(all.end(), more.begin(), more.end());
  EXPECT_EQ(PlayedPingBuffers(path), all) << "the frames are stepped over";
}

TEST_F(Recording, ClosingNeverOverlapsARecordWrite) {
  // The link thread records while the main thread starts and stops through Record Start/Stop.
  program_->settings.auto_filename = true;
  program_->settings.auto_filename_type = 1;  // in the start directory
  LivePing(0);
  std::atomic<bool> done{false};
  std::thread link([&] {
    while (!done.load()) RecordPing(*program_, host_);
  });
  for (int i = 0; i < 20; ++i) {
    MainWindowProc(*program_, host_, Message{MessageType::Command, kMainWindow, kMenuRecordStart});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  done.store(true);
  link.join();
  StopRecording(*program_, host_);

  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    if (entry.path().extension() != ".q91") continue;
    ++files;
    EXPECT_EQ(entry.file_size() % 8192, 0u) << entry.path();
  }
  EXPECT_EQ(files, 10);
}

TEST_F(Recording, AFailedWriteStopsTheRecordingAtItsLastWholeRecord) {
  const std::string path = Path("full.Q91");
  ASSERT_TRUE(Start(path));
  std::vector<Bytes> sent;
  {
    const FileSizeLimit limit(2 * 8192 + 1000);
    if (!limit.Active()) GTEST_SKIP() << "cannot limit the file size here";
    sent = RecordLive(4);
  }
  EXPECT_FALSE(IsRecording(program_->recording));
  EXPECT_EQ(LastTitle(), "Orvolt Multibeam Sonar");
  EXPECT_EQ(MenuText(kMenuRecordStart), "&Record Start...");
  EXPECT_EQ(ReadBytes(path).size(), 2u * 8192) << "the part of the third record is cut off";
  EXPECT_EQ(PlayedPingBuffers(path), std::vector<Bytes>(sent.begin(), sent.begin() + 2));

  // The link thread only posts; the main window shows the message.
  EXPECT_TRUE(host_.messages.empty());
  int notices = 0;
  while (const std::optional<Message> message = host_.TakeMessage()) {
    if (message->type != MessageType::Command) continue;
    ++notices;
    MainWindowProc(*program_, host_, *message);
  }
  EXPECT_EQ(notices, 1);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, "Recording stopped: could not write to " + path + " (File too large)");
  EXPECT_EQ(host_.messages[0].caption, "Recording Stopped");
  EXPECT_EQ(host_.messages[0].icon, MessageIcon::Warning);
}

class Copying : public PlaybackFixture {
 protected:
  bool StartCopy(const std::string& path) {
    host_.QueueFileAnswer({path});
    return StartCopying(*program_, host_);
  }
};

TEST_F(Copying, ACopyHoldsThePlayedRecordsWithEachFrameOneRecordLater) {
  const std::vector<Bytes> records = Records(kDataType55, 3);
  const Bytes frame = MakeFrame(3, 3, 0x42);
  const std::string source = Write("a.Q91", Join({records[0], frame, records[1], records[2]}));
  Open(source);
  const std::string copy = Path("cut.Q91");
  ASSERT_TRUE(StartCopy(copy));
  EXPECT_EQ(host_.file_requests.back().title, "Open a Sonar File For Copying");
  EXPECT_EQ(LastTitle(), "Orvolt Multibeam Sonar - Copying to " + copy);
  EXPECT_EQ(program_->menu.Text(kMenuCopyStart), "&Copy Stop...");
  Step(3);
  StopCopying(*program_, host_);

  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, copy);
  EXPECT_EQ(host_.messages[0].caption, "Close Copy File");
  EXPECT_EQ(host_.messages[0].icon, MessageIcon::None);
  EXPECT_EQ(LastTitle(), "Orvolt Multibeam Sonar - Playback of " + source);
  EXPECT_EQ(program_->menu.Text(kMenuCopyStart), "&Copy Start...");
  const Bytes expected = Join({records[0], records[1], frame, records[2]});
  EXPECT_EQ(ReadBytes(copy), std::string(expected.begin(), expected.end()));
}

TEST_F(Copying, ARecordCutShortAtTheEndIsNotCopiedSoTheCopyStaysInStep) {
  const std::vector<Bytes> records = Records(kDataType55, 2);
  Bytes cut = records[1];
  cut.resize(3000);
  Open(Write("a.Q91", Join({records[0], records[1], cut})));
  const std::string copy = Path("cut.Q91");
  ASSERT_TRUE(StartCopy(copy));
  Step(4);  // both records, the short one (the end), and the first again after the wrap
  StopCopying(*program_, host_);
  const Bytes expected = Join({records[0], records[1], records[0]});
  EXPECT_EQ(ReadBytes(copy), std::string(expected.begin(), expected.end()));
}

TEST_F(Copying, TheCopyNeverEmptiesThePlayedFileAndNeedsQ91) {
  const Bytes records = Join(Records(kDataType55, 2));
  const std::string source = Write("a.Q91", records);
  Open(source);
  EXPECT_FALSE(StartCopy(source));
  EXPECT_FALSE(StartCopy(Path("cut.txt")));
  ASSERT_EQ(host_.messages.size(), 2u);
  EXPECT_EQ(host_.messages[0].caption, "Copy a Sonar File");
  EXPECT_EQ(host_.messages[1].text, "File extension must be .Q91");
  EXPECT_EQ(host_.messages[1].caption, "Copy a Sonar File");
  EXPECT_EQ(ReadBytes(source), std::string(records.begin(), records.end()));
  EXPECT_FALSE(program_->recording.copy.on);
}

TEST_F(Copying, AFailedWriteStopsTheCopyWithAMessage) {
  const std::vector<Bytes> records = Records(kDataType55, 3);
  Open(Write("a.Q91", Join(records)));
  const std::string copy = Path("cut.Q91");
  ASSERT_TRUE(StartCopy(copy));
  {
    const FileSizeLimit limit(8192 + 100);
    if (!limit.Active()) GTEST_SKIP() << "cannot limit the file size here";
    Step(3);
  }
  EXPECT_FALSE(program_->recording.copy.on);
  EXPECT_EQ(ReadBytes(copy), std::string(records[0].begin(), records[0].end()));
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, "Copying stopped: could not write to " + copy + " (File too large)");
  EXPECT_EQ(host_.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(program_->menu.Text(kMenuCopyStart), "&Copy Start...");
  EXPECT_EQ(Played(), 3u) << "playback goes on";
}

}  // namespace
}  // namespace orvolt::test
