// The File-mode message loop: playback steps between messages, and none while Hold is on.
#include <gtest/gtest.h>

#include <functional>

#include "acquisition/main_thread_host.h"
#include "acquisition/startup.h"
#include "datafiles/playback_fixture.h"
#include "model/menu_ids.h"

namespace orvolt::test {
namespace {

// A host whose message pump says Quit (code 7) once the condition holds; it is asked on the
// loop's own thread, so the condition may read program state.
class QuitWhenHost final : public HeadlessHost {
 public:
  explicit QuitWhenHost(std::function<bool(int idle_polls)> done) : done_(std::move(done)) {
    for (const WindowTableEntry& entry : WindowTable()) CreateWindow(entry.id, entry.definition);
  }
  std::optional<Message> TakeMessage() override {
    if (done_(idle_polls_)) return Message{MessageType::Quit, kNoWindow, 7};
    auto message = HeadlessHost::TakeMessage();
    if (!message) ++idle_polls_;
    return message;
  }

 private:
  std::function<bool(int)> done_;
  int idle_polls_ = 0;
};

class RunLoopTest : public PlaybackFixture {};

TEST_F(RunLoopTest, StepsPlaybackBetweenMessagesAndReturnsTheQuitCode) {
  Open(Write("a.Q91", Join(Records(kDataType55, 3))));
  ASSERT_TRUE(program_->playback.open);
  program_->settings.playback_delay = 0;
  // Not played from the command line, the file wraps and plays on.
  QuitWhenHost loop([this](int) { return Played() >= 5; });
  loop.PostMessage(Message{MessageType::Command, kMainWindow, 9999});
  EXPECT_EQ(RunLoop(*program_, loop), 7);
  EXPECT_EQ(Played(), 5u);
}

TEST_F(RunLoopTest, HoldStopsPlaybackStepsButNotMessages) {
  Open(Write("a.Q91", Join(Records(kDataType55, 3))));
  program_->run.hold = true;
  QuitWhenHost loop([](int idle_polls) { return idle_polls >= 3; });
  loop.PostMessage(Message{MessageType::Command, kMainWindow, 9999});  // handled, then idle
  EXPECT_EQ(RunLoop(*program_, loop), 7);
  EXPECT_EQ(Played(), 0u);
}

// The dialog's nested loop plays on at the playback pace; the OK comes after the records played.
// A command that comes meanwhile waits for the loop: its dialog opens after this one, not inside.
TEST_F(RunLoopTest, PlaybackGoesOnWhileADialogIsOpen) {
  Open(Write("a.Q91", Join(Records(kDataType55, 3))));
  program_->settings.playback_delay = 5;
  constexpr uint64_t kPlayedWhileOpen = 8;
  uint64_t at_open = 0, at_answer = 0;
  int64_t give_up = 0;
  std::vector<std::string> open_at_answer;
  QuitWhenHost loop([&](int) { return loop.dialog_captions.size() == 2; });
  MainThreadHost host(*program_, loop);
  loop.KeepModalsOpen([&] {
    if (give_up == 0) {
      at_open = Played();
      give_up = MonotonicMilliseconds() + 10000;
      loop.PostMessage(Message{MessageType::Command, kMainWindow, kMenuDepthBelowSurface});
    }
    return Played() < at_open + kPlayedWhileOpen && MonotonicMilliseconds() < give_up;
  });
  loop.QueueDialogAnswer([&](DialogSource&) {
    at_answer = Played();
    open_at_answer = loop.dialog_captions;
  });
  loop.PostMessage(Message{MessageType::Command, kMainWindow, kMenuSoundVelocity});
  EXPECT_EQ(RunLoop(*program_, host), 7);
  EXPECT_GE(at_answer - at_open, kPlayedWhileOpen);
  EXPECT_EQ(open_at_answer, std::vector<std::string>{"Sound Velocity"});
  EXPECT_EQ(loop.dialog_captions, (std::vector<std::string>{"Sound Velocity", "Depth Below Surface"}));
}

}  // namespace
}  // namespace orvolt::test
