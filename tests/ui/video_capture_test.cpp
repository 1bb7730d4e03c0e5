/*
 * Runs the live video window on a headless host, with fake drivers or the test pattern device in
 * place of a camera. A test installs a device maker through Drivers or switches the test pattern
 * on, opens the window, then moves the host's clock and pumps the waiting messages so that the
 * preview runs. The results are read from the program's video state, from the host's windows and
 * message boxes, and from recording.video, the pointer through which the recorder gets its frames.
 * The tests expect that pointer to be null whenever no video is open.
 */
#include "ui/video_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "imaging/color_tables.h"
#include "model/menu_ids.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/loaded_program.h"
#include "support/work_dir.h"
#include "ui/main_window.h"
#include "ui/run_mode.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace orvolt::test {
namespace {

// A driver with the given formats whose frames are all one grey level, the number of the grab;
// it goes away after lose_after grabs (0: never).
class FakeDevice final : public VideoDevice {
 public:
  // The first size is the format the device starts in, so the list must not be empty.
  FakeDevice(std::vector<Size> sizes, int lose_after = 0) : lose_after_(lose_after) {
    for (Size s : sizes) formats_.push_back(VideoFormat{s, 0, std::to_string(s.width) + "x" + std::to_string(s.height)});
    format_ = formats_.front();
  }
  std::string Name() const override { return "fake"; }
  std::string Version() const override { return "1"; }
  VideoFormat Format() const override { return format_; }
  std::vector<VideoFormat> Formats() const override { return formats_; }
  // Accepts every format, even one too large for the program, so a refusal seen in a test comes
  // from the program and not from the driver.
  bool SetFormat(const VideoFormat& f) override {
    format_ = f;
    return true;
  }
  // With lose_after 2, grabs 1 and 2 succeed; the third fails and sets lost_, and from then on no
  // grab succeeds. Lost() therefore turns true only at the failing grab, not right after the last
  // good one.
  bool Grab(std::span<uint8_t> to) override {
    if (lost_ || (lose_after_ > 0 && grabs_ >= lose_after_)) {
      lost_ = true;
      return false;
    }
    // Counted before the fill, so the first frame has grey level 1 and differs from a zeroed
    // buffer.
    ++grabs_;
    std::fill(to.begin(), to.begin() + long(BitmapImageSize24(format_.size)), uint8_t(grabs_));
    return true;
  }
  bool Lost() const override { return lost_; }

 private:
  std::vector<VideoFormat> formats_;
  VideoFormat format_;
  int lose_after_;
  int grabs_ = 0;
  bool lost_ = false;
};

class VideoCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = MakeProgram();
    test::LoadProgram(*program_, host_, dir_);
    program_->settings.run_mode = RunMode::Head;
    program_->run.batch = true;
    host_.ShowWindow(kMainWindow);
  }
  // Closes the window while the program and the host still exist.
  void TearDown() override { DestroyVideoWindow(*program_, host_); }

  // Drivers answer at the given indices with the given device maker.
  void Drivers(std::vector<int> answering, std::function<std::unique_ptr<VideoDevice>()> make) {
    // Replaces the maker set before. The indices go on collecting in tried_, which is not cleared
    // between calls.
    program_->video.open_device = [this, answering, make](int index) -> std::unique_ptr<VideoDevice> {
      tried_.push_back(index);
      if (std::find(answering.begin(), answering.end(), index) == answering.end()) return nullptr;
      return make();
    };
  }
  // Runs the capture window's messages that are waiting.
  void Pump() {
    // Empties the whole queue; messages for other windows are taken out and dropped.
    while (auto m = host_.TakeMessage())
      if (m->window == kVideoCaptureWindow) VideoCaptureWindowProc(*program_, host_, *m);
  }
  bool MenuGreyed() {
    // The grey states are read after an InitMenu message, so they reflect the state at this call.
    // The result is true only if all three items are greyed.
    MainWindowProc(*program_, host_, Message{MessageType::InitMenu, kMainWindow});
    return program_->menu.IsGreyed(kMenuRecordVideoEnable) && program_->menu.IsGreyed(kMenuChangeVideoFormat) &&
           program_->menu.IsGreyed(175);
  }
  // Where the window must be for a w x h frame: near the main window's lower right corner, as
  // large as its client area was before.
  Rect Placed(Size frame) {
    const Rect main = host_.WindowScreenRect(kMainWindow);
    // For a 320 x 240 frame the left edge is 324 pixels left of the main window's right edge,
    // which leaves a gap of 4 pixels. The bottom edge ends one border width above the main
    // window's bottom.
    const int left = main.right - frame.width - 4, top = main.bottom - frame.height - HeadlessHost::kMetrics.border;
    return Rect{left, top, left + frame.width, top + frame.height};
  }

  WorkDir dir_;
  HeadlessHost host_;
  std::unique_ptr<Program> program_;
  std::vector<int> tried_;
};

TEST_F(VideoCapture, TheFirstDriverThatAnswersIsUsedAndTheWindowSitsAtTheLowerRight) {
  Drivers({1, 2}, [] { return std::make_unique<FakeDevice>(std::vector<Size>{{320, 240}}); });
  OpenVideoWindow(*program_, host_);
  // Index 0 gives no device and index 1 does, so the search must stop there and never ask for 2.
  EXPECT_EQ(tried_, (std::vector<int>{0, 1}));
  EXPECT_EQ(program_->video.driver_index, 1);
  EXPECT_TRUE(host_.IsWindowVisible(kVideoCaptureWindow));
  EXPECT_EQ(host_.WindowTitle(kVideoCaptureWindow), "Video");
  EXPECT_EQ(host_.WindowScreenRect(kVideoCaptureWindow), Placed({320, 240}));
  EXPECT_EQ(program_->recording.video, &program_->video.source);
  EXPECT_EQ(program_->recording.video->FrameSize(), (Size{320, 240}));
  EXPECT_FALSE(MenuGreyed());

  // The preview every 66 ms shows the newest frame, bottom row first in the bitmap.
  host_.AdvanceTime(66);
  Pump();
  const Surface screen = host_.Screen(kVideoCaptureWindow);
  ASSERT_GT(screen.width(), 0);
  // Level 1 is the first grab, so opening the window must not have used up a frame before the
  // preview.
  EXPECT_EQ(screen.At(0, 0), (Rgb{1, 1, 1}));
}

TEST_F(VideoCapture, WithoutADriverTheWindowHasNoVideoAndTheItemsAreGreyed) {
  // The null maker is never called, because with an empty list the lookup returns before reaching
  // it.
  Drivers({}, nullptr);
  OpenVideoWindow(*program_, host_);
  // Ten indices are tried before the search gives up.
  EXPECT_EQ(tried_.size(), 10u);
  EXPECT_FALSE(program_->video.open);
  EXPECT_EQ(program_->recording.video, nullptr);
  EXPECT_TRUE(MenuGreyed());
}

TEST_F(VideoCapture, ALargerFormatGrowsTheWindowUpAndLeftAndATooLargeOneIsRefused) {
  Drivers({0}, [] {
    return std::make_unique<FakeDevice>(std::vector<Size>{{320, 240}, {640, 480}, {1024, 768}});
  });
  OpenVideoWindow(*program_, host_);
  // The answer is queued first because ChangeVideoFormat takes it while it runs. The index picks
  // from the device's format list, and the button then ends the dialog.
  const auto choose = [this](int index, int button) {
    host_.QueueDialogAnswer([index, button](DialogSource& d) {
      d.Notify(DialogEvent{DialogEventKind::SelectionChanged, 101, "", index});
      d.Notify(DialogEvent{DialogEventKind::Clicked, button});
    });
    ChangeVideoFormat(*program_, host_);
  };
  choose(1, kDialogCancel);
  EXPECT_EQ(host_.WindowScreenRect(kVideoCaptureWindow), Placed({320, 240}));
  choose(1, kDialogOk);
  EXPECT_EQ(program_->video.frame, (Size{640, 480}));
  EXPECT_EQ(host_.WindowScreenRect(kVideoCaptureWindow), Placed({640, 480}));
  EXPECT_TRUE(host_.messages.empty());
  choose(2, kDialogOk);  // 1024 x 768 x 3 bytes do not fit 1,500,000
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].caption, "Video");
  EXPECT_EQ(program_->video.frame, (Size{640, 480}));
  // The device must be on the old format as well, or its frames would no longer match the frame
  // size the program keeps.
  EXPECT_EQ(program_->video.device->Format().size, (Size{640, 480}));
}

TEST_F(VideoCapture, ADeviceFirstSetTooLargeFallsBackOrIsRefused) {
  Drivers({0}, [] { return std::make_unique<FakeDevice>(std::vector<Size>{{1280, 720}, {800, 600}, {640, 480}}); });
  OpenVideoWindow(*program_, host_);
  // 1280 x 720 x 3 is 2,764,800 bytes and too large; 800 x 600 x 3 is 1,440,000 and fits. The
  // first format that fits is taken, not the smallest.
  EXPECT_EQ(program_->video.frame, (Size{800, 600}));
  EXPECT_TRUE(host_.messages.empty());

  Drivers({0}, [] { return std::make_unique<FakeDevice>(std::vector<Size>{{1280, 720}}); });
  // Opens again over a window that is already open. With no smaller format to fall back on, the
  // video is closed and one message is shown.
  OpenVideoWindow(*program_, host_);
  EXPECT_FALSE(program_->video.open);
  EXPECT_EQ(program_->recording.video, nullptr);
  EXPECT_EQ(host_.messages.size(), 1u);
}

TEST_F(VideoCapture, ADeviceThatGoesAwayStopsTheVideoAndLeavesTheRecorderWithoutFrames) {
  Drivers({0}, [] { return std::make_unique<FakeDevice>(std::vector<Size>{{16, 8}}, 2); });
  OpenVideoWindow(*program_, host_);
  // Kept as a reference because the pointer in recording is expected to become null later in the
  // test.
  VideoFrameSource& source = *program_->recording.video;
  std::vector<uint8_t> frame(kFrameBufferSize);
  // A frame is a 40-byte bitmap header followed by the rows. Here a row has 16 x 3 = 48 bytes, and
  // 8 rows make 384, so 424 bytes in all. Bytes 4, 8 and 14 are the low bytes of the width, the
  // height and the bits per pixel.
  EXPECT_EQ(source.CopyFrame(frame), 40 + BitmapImageSize24({16, 8}));
  EXPECT_EQ(frame[4], 16);
  EXPECT_EQ(frame[8], 8);
  EXPECT_EQ(frame[14], 24);
  EXPECT_EQ(source.CopyFrame(frame), 40 + BitmapImageSize24({16, 8}));
  EXPECT_EQ(source.CopyFrame(frame), 0u);  // gone
  // The failed copy alone is not what is checked here: the next preview tick has to have dropped
  // the source, without a message box.
  host_.AdvanceTime(66);
  Pump();
  EXPECT_EQ(program_->recording.video, nullptr);
  EXPECT_TRUE(MenuGreyed());
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(VideoCapture, SwitchingToFileModeClosesTheWindowAndComingBackDoesNotReopenIt) {
  program_->video.test_pattern = true;
  OpenVideoWindow(*program_, host_);
  ASSERT_TRUE(program_->video.open);
  program_->settings.run_mode = RunMode::File;
  UpdateRunMode(*program_, host_);
  EXPECT_FALSE(program_->video.window_exists);
  EXPECT_EQ(program_->recording.video, nullptr);
  program_->settings.run_mode = RunMode::Head;
  UpdateRunMode(*program_, host_);
  EXPECT_FALSE(program_->video.window_exists);
  // Only the menu command opens the window again after the return to head mode.
  MainWindowProc(*program_, host_, Message{MessageType::Command, kMainWindow, kMenuOpenVideoWindow});
  EXPECT_TRUE(program_->video.open);
}

TEST_F(VideoCapture, TheRecordersFramesNeverOverlapOpeningClosingOrThePreview) {
  program_->video.test_pattern = true;
  std::atomic<bool> done = false;
  std::atomic<int> frames = 0;
  std::thread link([&] {
    std::vector<uint8_t> frame(kFrameBufferSize);
    // The lock is released at the end of each pass, so the main thread can get in between two
    // frames.
    while (!done) {
      // As the recorder takes a frame: under the recording lock.
      std::lock_guard lock(program_->recording.lock);
      if (program_->recording.video != nullptr && program_->recording.video->CopyFrame(frame) > 0) ++frames;
    }
  });
  for (int i = 0; i < 20; ++i) {
    OpenVideoWindow(*program_, host_);
    host_.AdvanceTime(66);
    Pump();
    // Even passes close the window; odd ones leave it open, so the next pass opens over it. The
    // last pass, 19, leaves it open, and so the wait below for a first frame can end.
    if (i % 2 == 0) DestroyVideoWindow(*program_, host_);
  }
  while (frames == 0) std::this_thread::yield();
  done = true;
  link.join();
  EXPECT_GT(frames, 0);
}

TEST(TestPattern, MovesAndCountsItsFrames) {
  auto device = MakeTestPatternDevice();
  const Size size = device->Format().size;
  EXPECT_EQ(size, (Size{320, 240}));
  std::vector<uint8_t> a(BitmapImageSize24(size)), b(a.size()), expected(a.size());
  ASSERT_TRUE(device->Grab(a));
  ASSERT_TRUE(device->Grab(b));
  EXPECT_NE(a, b);
  Surface scratch(size.width, size.height);
  // The second grab must equal frame 2 drawn directly, which shows that the device counts from 1.
  DrawTestPatternFrame(2, scratch, expected);
  EXPECT_EQ(b, expected);
  // The counter's white box behind the text is near the top-left (the bitmap's last rows).
  Surface shown(size.width, size.height);
  BlitBitmap24(shown, Point{0, 0}, size, b);
  EXPECT_EQ(shown.At(4, 4), (Rgb{255, 255, 255}));
  // A buffer one byte too short must be refused, not written in part.
  EXPECT_FALSE(device->Grab(std::span<uint8_t>(a).first(a.size() - 1)));
}

}  // namespace
}  // namespace orvolt::test
