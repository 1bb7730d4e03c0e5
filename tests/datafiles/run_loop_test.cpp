// The File-mode message loop: playback steps between messages, and none while Hold is on.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "acquisition/startup.h"
#include "datafiles/playback_fixture.h"

namespace orvolt::test {
namespace {

class RunLoopTest : public PlaybackFixture {
 protected:
  // Runs the loop until a quit posted from another thread after a short while ends it.
  int RunBriefly() {
    std::thread quit([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      host_.PostQuit(7);
    });
    const int code = RunLoop(*program_, host_);
    quit.join();
    return code;
  }
};

TEST_F(RunLoopTest, StepsPlaybackBetweenMessagesAndReturnsTheQuitCode) {
  Open(Write("a.Q91", Join(Records(kDataType55, 3))));
  ASSERT_TRUE(program_->playback.open);
  program_->settings.playback_delay = 0;
  EXPECT_EQ(RunBriefly(), 7);
  EXPECT_GT(Played(), 3u);  // not played from the command line: it wraps and plays on
}

TEST_F(RunLoopTest, HoldStopsPlaybackStepsButNotMessages) {
  Open(Write("a.Q91", Join(Records(kDataType55, 3))));
  program_->run.hold = true;
  host_.PostMessage(Message{MessageType::Command, kMainWindow, 9999});  // handled, then idle
  EXPECT_EQ(RunBriefly(), 7);
  EXPECT_EQ(Played(), 0u);
}

}  // namespace
}  // namespace orvolt::test
