// Live data while the operator has a modal open: the program against the head simulator at
// 20 pings/s, with a recording running, keeps receiving, recording and sending its pings while a
// dialog, a message box or a file dialog waits for an answer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/live_program.h"
#include "support/loopback_receiver.h"
#include "model/menu_ids.h"

namespace orvolt {
namespace {

using test::kSlowdown;

// What the outside world has seen of the program's pings at one moment.
struct Seen {
  int64_t at_ms = 0;
  uint64_t datagrams = 0;
  uintmax_t recorded_bytes = 0;
};

Seen Look(const test::LoopbackReceiver& output, const std::filesystem::path& recording) {
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(recording, error);
  return Seen{MonotonicMilliseconds(), output.Count(), error ? 0 : bytes};
}

double PerSecond(double count, const Seen& from, const Seen& to) {
  return count * 1000.0 / double(std::max<int64_t>(1, to.at_ms - from.at_ms));
}

struct ModalCase {
  const char* name;
  const char* sonar_address;
  const char* output_address;
  std::vector<Message> open;  // what the person does to open it
};

void PrintTo(const ModalCase& c, std::ostream* out) {
  *out << c.name;
}

Message Char(char c) {
  return Message{MessageType::Char, kMainWindow, c};
}

const ModalCase kModalCases[] = {
    {"SoundVelocityDialog",
     "127.0.1.11",
     "127.0.1.21",
     {Message{MessageType::Command, kMainWindow, kMenuSoundVelocity}}},
    // A gain past the limit typed on the keyboard: the warning box.
    {"GainMessageBox", "127.0.1.12", "127.0.1.22", {Char('G'), Char('9'), Char('9'), Char('\r')}},
    {"SaveScreenFileDialog",
     "127.0.1.13",
     "127.0.1.23",
     {Message{MessageType::Command, kMainWindow, kMenuSaveScreen}}},
};

class LiveModal : public testing::TestWithParam<ModalCase> {};

TEST_P(LiveModal, PingsAreReceivedRecordedAndSentWhileItIsOpen) {
  const ModalCase& c = GetParam();
  test::LoopbackReceiver output(c.output_address);
  // Under a sanitizer the program forms pings slower than 20 a second: the head is slowed to a
  // rate it keeps up with, so that the rate is the head's and not the machine's.
  const std::string head_rate = std::to_string(20 / kSlowdown);
  test::LiveProgram live(c.sonar_address, {"--rate", head_rate},
                         "RemotePort_Output1=" + std::to_string(output.Port()) + "\nAutoFilename=0\n",
                         c.output_address);
  HeadlessHost& host = live.host();
  const auto recording = live.File("survey.q91");
  host.QueueFileAnswer({recording.string()});
  ASSERT_TRUE(live.WaitFor([&] { return live.Pings() >= 3; }, 20000 * kSlowdown));
  host.PostMessage(Message{MessageType::Command, kMainWindow, kMenuRecordStart});
  ASSERT_TRUE(live.WaitFor([&] { return Look(output, recording).recorded_bytes > 0; }, 10000 * kSlowdown));

  const int window_ms = 3000 * kSlowdown;
  const Seen before_start = Look(output, recording);
  live.WaitFor([] { return false; }, window_ms);
  const Seen before_end = Look(output, recording);

  // Held open for the same time; the dialog's velocity is entered and confirmed after that.
  const float velocity = live.program().settings.sound_velocity;
  Seen open_start, open_end;
  bool velocity_kept_while_open = true;
  std::atomic<bool> let_go{false};
  host.KeepModalsOpen([&] {
    if (let_go) return false;
    const Seen now = Look(output, recording);
    if (open_start.at_ms == 0) open_start = now;
    velocity_kept_while_open = velocity_kept_while_open && live.program().settings.sound_velocity == velocity;
    if (now.at_ms - open_start.at_ms < window_ms) return true;
    open_end = now;
    let_go = true;
    return false;
  });
  std::atomic<bool> answered{false};
  host.QueueDialogAnswer([&](DialogSource& dialog) {
    dialog.Notify(DialogEvent{DialogEventKind::EditChanged, 100, "1550.0", -1});
    dialog.Notify(DialogEvent{DialogEventKind::Clicked, kDialogOk, {}, -1});
    answered = true;
  });
  for (const Message& m : c.open) host.PostMessage(m);
  ASSERT_TRUE(live.WaitFor([&] { return let_go.load(); }, window_ms + 20000 * kSlowdown));

  const double datagrams_before =
      PerSecond(double(before_end.datagrams - before_start.datagrams), before_start, before_end);
  const double datagrams_open =
      PerSecond(double(open_end.datagrams - open_start.datagrams), open_start, open_end);
  const double bytes_before =
      PerSecond(double(before_end.recorded_bytes - before_start.recorded_bytes), before_start, before_end);
  const double bytes_open =
      PerSecond(double(open_end.recorded_bytes - open_start.recorded_bytes), open_start, open_end);
  EXPECT_GT(datagrams_before, 0.0);
  EXPECT_GE(datagrams_open, 0.9 * datagrams_before) << "datagrams/s before " << datagrams_before;
  EXPECT_GE(bytes_open, 0.9 * bytes_before) << "recorded bytes/s before " << bytes_before;
  // A setup dialog's value applies at OK only.
  EXPECT_TRUE(velocity_kept_while_open);
  if (c.open.front().param == kMenuSoundVelocity) {
    ASSERT_TRUE(live.WaitFor([&] { return answered.load(); }, 5000));
    std::lock_guard lock(live.program().state_mutex);
    EXPECT_EQ(live.program().settings.sound_velocity, 1550.0f);
  }
  EXPECT_TRUE(live.Close());
}

INSTANTIATE_TEST_SUITE_P(Modals, LiveModal, testing::ValuesIn(kModalCases),
                         [](const testing::TestParamInfo<ModalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace orvolt
