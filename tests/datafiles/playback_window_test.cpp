/*
 * Clicks on the Playback window's speed slider and position bar, and checks the settings, file
 * position and pixels that result. Messages go straight to the window procedure, so their effects
 * are complete when the call returns. The position tests first open a file whose record starts are
 * known, click at a percentage of its length, and then step to see which record is read.
 */
#include "datafiles/playback_window.h"

#include "playback_fixture.h"

namespace orvolt::test {
namespace {

constexpr Rgb kBlackRgb{0, 0, 0};
constexpr Rgb kFaceRgb{143, 143, 143};

class PlaybackWindow : public PlaybackFixture {
 protected:
  // The bars end at a distance from the right edge, so the tests work from the current width
  // instead of fixed coordinates.
  int Right() const { return host_.ClientSize(kPlaybackWindow).width; }
  void Click(int x, int y) {
    Message m;
    m.type = MessageType::LeftDown;
    m.window = kPlaybackWindow;
    m.point = Point{x, y};
    PlaybackWindowProc(*program_, host_, m);
  }
  // The x of the first position-bar pixel whose click gives percentage p.
  int PositionX(int p) const {
    // The bar runs from 15 to 15 short of the right edge. Whole-number division gives several
    // pixels the same percentage, and the first is taken: on a bar of 300 pixels, 50 % starts at x
    // = 165. If no pixel gives p, the result is -1.
    const int l = 15, r = Right() - 15;
    for (int x = l; x < r; ++x)
      if ((x - l) * 100 / (r - l) == p) return x;
    return -1;
  }
};

TEST(PlaybackDelay, FollowsTheSliderTable) {
  // The pairs sit on both sides of the points where the factor changes: 20 gives 20, but 21 gives
  // 42, and 30 gives 60 while 31 gives 124. The value 1 gives 0 because half a unit is cut off.
  const std::pair<int, int> cases[] = {{0, 0},     {1, 0},     {10, 5},    {11, 11},   {20, 20},  {21, 42},
                                       {30, 60},   {31, 124},  {50, 300},  {51, 408},  {70, 700}, {71, 852},
                                       {81, 1134}, {90, 1260}, {91, 1456}, {100, 1600}};
  for (const auto& [v, delay] : cases) EXPECT_EQ(PlaybackDelayFor(v), delay) << "v = " << v;
}

TEST_F(PlaybackWindow, SpeedClicksSetTheDelayFromSlowToFast) {
  const int r = Right();
  // The left end is the slowest, with the longest delay, and the last pixel of the slider gives no
  // delay.
  Click(15, 25);
  EXPECT_EQ(program_->settings.playback_delay, 1600);
  EXPECT_EQ(program_->settings.playback_delay_x, 15);
  Click(r - 16, 25);
  EXPECT_EQ(program_->settings.playback_delay, 0);
  EXPECT_EQ(program_->settings.playback_delay_x, r - 16);
  // The slider takes clicks strictly inside T + 20 .. T + 31 and left of R - 15.
  for (const Point outside : {Point{40, 20}, Point{40, 31}, Point{r - 15, 25}, Point{14, 25}}) {
    Click(outside.x, outside.y);
    EXPECT_EQ(program_->settings.playback_delay_x, r - 16) << outside.x << "," << outside.y;
  }
  const Surface screen = host_.Screen(kPlaybackWindow);
  EXPECT_EQ(screen.At(r - 16, 20), kBlackRgb);
  EXPECT_EQ(screen.At(15, 22), kBlackRgb) << "the end tick stays";
  EXPECT_EQ(screen.At(16, 22), kFaceRgb) << "the old mark is erased";
}

TEST_F(PlaybackWindow, TheDefaultSpeedMarkSitsAtTheFastEnd) {
  // No click has set the mark yet, so this is the starting value. Painting must still put the mark
  // on the slider's last pixel.
  ASSERT_EQ(program_->settings.playback_delay_x, 1000);
  PaintPlaybackWindow(*program_, host_);
  const Surface screen = host_.Screen(kPlaybackWindow);
  const int r = Right();
  for (int y = 20; y <= 30; ++y) {
    EXPECT_EQ(screen.At(r - 16, y), kBlackRgb) << y;
    EXPECT_EQ(screen.At(r - 15, y), kBlackRgb) << y;
  }
  EXPECT_EQ(screen.At(r - 17, 22), kFaceRgb);
  EXPECT_EQ(screen.At(r - 17, 25), kBlackRgb) << "the bar line";
  EXPECT_EQ(screen.At(r - 17, 19), kFaceRgb);
}

TEST_F(PlaybackWindow, APositionClickFindsTheNextRecordStart) {
  for (const uint8_t type : {kDataType55, kDataType56}) {
    SCOPED_TRACE(int(type));
    std::vector<Bytes> parts;
    std::vector<uint64_t> starts;
    uint64_t at = 0;
    for (int i = 0; i < 8; ++i) {
      // Frames before records 1, 4 and 7 make the record starts uneven, so a jump that merely
      // rounds to a multiple of the record size lands wrong.
      if (i % 3 == 1) {
        parts.push_back(MakeFrame(8, 8, 'Q'));  // frames full of 'Q' bytes do not look like records
        at += parts.back().size();
      }
      starts.push_back(at);
      parts.push_back(MakeRecord(type, i));
      at += parts.back().size();
    }
    const std::string path = Write("jump.Q91", Join(parts));
    Open(path);
    const int p = 50;
    const int x = PositionX(p);
    ASSERT_GT(x, 0);
    Click(x, 65);
    // With frames of F bytes and type 0x55, the file has 65536 + 3F bytes and the target is 32768
    // + 1.5F. That is the middle of the frame before record 4, so the search has to pass the rest
    // of the frame and stop at 32768 + 2F.
    const uint64_t target = uint64_t(double(at) * p * 0.01);
    size_t next = 0;
    while (starts[next] < target) ++next;
    EXPECT_EQ(program_->playback.position, starts[next]);
    Step();
    EXPECT_EQ(program_->file.seconds, int(next));
    // The next type writes the same file name again, so this one is closed first.
    ClosePlayback(*program_);
  }
}

TEST_F(PlaybackWindow, ClicksAtTheEndsOfThePositionBarDoNothing) {
  Open(Write("a.Q91", Join(Records(kDataType55, 4))));
  Step(2);
  const uint64_t position = program_->playback.position;
  Click(15, 65);  // p = 0
  EXPECT_EQ(program_->playback.position, position);
  Click(Right() - 16, 65);  // p = 99 jumps; beyond the bar nothing
  Click(Right() - 15, 65);
  // Four records make 32768 bytes, and 99 % of that is 32440, inside the last record. No record
  // starts after it, so this step wraps.
  Step();
  EXPECT_TRUE(program_->playback.skip_next) << "the search from 99 % ran to the end, which wraps";
  EXPECT_EQ(program_->playback.position, 0u);
}

TEST_F(PlaybackWindow, AJumpOnHoldPlaysTheAveragedShotsAtOnce) {
  struct Case {
    bool hold;
    bool averaging;
    uint64_t played;
  };
  // Without hold a jump only moves the position. On hold it plays one record at once, or five when
  // averaging over five shots is on.
  const Case cases[] = {{false, true, 0}, {true, true, 5}, {true, false, 1}};
  Open(Write("a.Q91", Join(Records(kDataType55, 12))));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hold " << c.hold << " averaging " << c.averaging);
    program_->run.hold = c.hold;
    program_->settings.averaging_on = c.averaging;
    program_->settings.avg_filter_index = 5;
    const uint64_t before = Played();
    // 10 % of 98304 bytes is 9830, so playing starts at record 2 and five records fit before the
    // end.
    Click(PositionX(10), 65);
    EXPECT_EQ(Played() - before, c.played);
  }
}

TEST_F(PlaybackWindow, CloseHidesTheWindowAndPlaybackGoesOn) {
  Open(Write("a.Q91", Join(Records(kDataType55, 2))));
  host_.ShowWindow(kPlaybackWindow);
  // Closing must only hide the window: the file stays open, and the next step still plays a
  // record.
  PlaybackWindowProc(*program_, host_, Message{MessageType::Close, kPlaybackWindow});
  EXPECT_FALSE(host_.IsWindowVisible(kPlaybackWindow));
  const uint64_t before = Played();
  Step();
  EXPECT_EQ(Played(), before + 1);
}

}  // namespace
}  // namespace orvolt::test
