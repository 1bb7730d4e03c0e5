// Frames of the test pattern recorded with live pings through the capture window, read back
// with the records that follow them and shown in the Video Playback window.
#include <gtest/gtest.h>

#include "acquisition/ping_pipeline.h"
#include "beamforming/geometry.h"
#include "datafiles/playback_fixture.h"
#include "datafiles/recording.h"
#include "model/menu_ids.h"
#include "ui/main_window.h"
#include "ui/video_capture.h"
#include "ui/video_display.h"

namespace orvolt::test {
namespace {

const LocalTime kNoon{2004, 3, 1, 12, 0, 0, 0, 0};

class VideoFrames : public PlaybackFixture {
 protected:
  void SetUp() override {
    PlaybackFixture::SetUp();
    program_->settings.run_mode = RunMode::Head;
    program_->run.batch = true;
    UpdateGeometry(*program_, program_->head.frequency_khz);
    host_.ShowWindow(kMainWindow);
  }
  void TearDown() override {
    StopRecording(*program_, host_);
    DestroyVideoWindow(*program_, host_);
    PlaybackFixture::TearDown();
  }
  // Records pings 100 ms apart with the test pattern at 3 frames/s: a frame after every third.
  std::string RecordWithVideo(int pings) {
    program_->video.test_pattern = true;
    OpenVideoWindow(*program_, host_);
    EXPECT_TRUE(program_->video.open);
    program_->settings.record_video = true;
    program_->settings.record_video_rate = 3.0f;
    program_->settings.auto_filename = false;
    const std::string path = Path("video.Q91");
    host_.QueueFileAnswer({path});
    EXPECT_TRUE(StartRecording(*program_, host_));
    for (int i = 0; i < pings; ++i) {
      PutLivePing(*program_, i, 0, kNoon, 100);
      PingPipeline(*program_, host_);
    }
    StopRecording(*program_, host_);
    DestroyVideoWindow(*program_, host_);
    return path;
  }
  // The Video Playback window's client area as it must look with pattern frame n.
  Surface Expected(uint64_t n) {
    const Size client = host_.ClientSize(kVideoPlaybackWindow);
    Surface scratch(320, 240);
    std::vector<uint8_t> pixels(BitmapImageSize24({320, 240}));
    DrawTestPatternFrame(n, scratch, pixels);
    Surface shown = host_.Screen(kVideoPlaybackWindow);
    EXPECT_EQ(shown.width(), client.width);
    BlitBitmap24(shown, Point{0, 0}, Size{320, 240}, pixels);
    return shown;
  }
};

TEST_F(VideoFrames, RecordedPatternFramesAreShownWithTheRecordThatFollowsThem) {
  const std::string path = RecordWithVideo(9);

  // Frames follow records 3, 6 and 9; a frame is the pattern frame the grab took.
  FileSource source;
  ASSERT_TRUE(source.Open(path));
  auto record = std::make_unique<RecordBuffer>();
  auto frame = std::make_unique<std::array<uint8_t, kFrameBufferSize>>();
  std::vector<int> with_frame;
  for (int n = 1; n <= 9; ++n) {
    const RecordRead read = ReadNextRecord(source, *record, *frame);
    ASSERT_EQ(read.status, ReadStatus::Record);
    if (read.frame_present) with_frame.push_back(n);
  }
  EXPECT_EQ(with_frame, (std::vector<int>{4, 7}));  // read with the record after it

  program_->settings.run_mode = RunMode::File;
  Open(path);
  Step(3);
  EXPECT_FALSE(host_.IsWindowVisible(kVideoPlaybackWindow));
  Step();
  ASSERT_TRUE(host_.IsWindowVisible(kVideoPlaybackWindow));
  const Rect main = host_.WindowScreenRect(kMainWindow);
  const Rect placed{main.right - 320 - 4, main.bottom - 240 - HeadlessHost::kMetrics.border, main.right - 4,
                    main.bottom - HeadlessHost::kMetrics.border};
  EXPECT_EQ(host_.WindowScreenRect(kVideoPlaybackWindow), placed);
  const Surface first = host_.Screen(kVideoPlaybackWindow);
  EXPECT_EQ(first.pixels(), Expected(1).pixels());
  Step(3);
  EXPECT_EQ(host_.Screen(kVideoPlaybackWindow).pixels(), Expected(2).pixels());

  // The close box hides it until command 170 asks for video playback again.
  VideoPlaybackWindowProc(*program_, host_, Message{MessageType::Close, kVideoPlaybackWindow});
  Step(7);  // records 8, 9, the end, then 1 (not shown) to 4 of the next pass
  EXPECT_FALSE(host_.IsWindowVisible(kVideoPlaybackWindow));
  MainWindowProc(*program_, host_, Message{MessageType::Command, kMainWindow, kMenuOpenVideoWindow});
  Step(3);
  EXPECT_TRUE(host_.IsWindowVisible(kVideoPlaybackWindow));
}

TEST_F(VideoFrames, AFrameWhoseHeaderOverrunsTheBytesReadIsNotDrawn) {
  struct Case {
    uint32_t width, height, image_bytes;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {8, 4, 8 * 4 * 3, true},
      {8, 400, 8 * 4 * 3, false},         // more rows than bytes
      {0x7FFFFFFF, 1, 8 * 4 * 3, false},  // width past any buffer
      {7, 4, 7 * 4 * 3, false},           // rows padded to 4 bytes need 96
  };
  for (const Case& c : cases) {
    Bytes frame = MakeFrame(1, 1, 0x40);
    frame.resize(kFrameHeaderSize + c.image_bytes, 0x40);
    StoreLE32(frame.data() + 18, c.width);
    StoreLE32(frame.data() + 22, c.height);
    frame[28] = 24;
    EXPECT_EQ(RecordedFrameSize(frame).has_value(), c.drawn) << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace orvolt::test
