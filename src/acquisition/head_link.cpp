/*
 * The link thread takes one turn after another: it sleeps while the program is on hold or not in
 * Head mode, probes and connects while there is no connection, and otherwise runs one Exchange. An
 * exchange sends one command, receives one sub-packet and has StoreSubPacket place it in the ping
 * buffer; CompletePing closes that buffer and starts the pipeline. Failures are counted, and a
 * changed count makes Exchange drop the connection so that a later turn probes again. Shared
 * program state is touched under state_mutex, while box_mutex guards the message box passed to the
 * GUI thread.
 */
#include "acquisition/head_link.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "acquisition/indicators.h"
#include "acquisition/ping_pipeline.h"
#include "acquisition/timing.h"
#include "platform/clock.h"
#include "platform/forwarding_host.h"
#include "program.h"
#include "ui/control_panel.h"
#include "ui/mode_switch.h"

namespace orvolt {

namespace {

constexpr int kProbeMs = 500;
constexpr int kProbeFailedSleepMs = 50;
constexpr int kIdleSleepMs = 250;
constexpr int kCloseWaitSeconds = 5;
// The longest dotted IPv4 address has 15 characters, so this cut leaves it whole.
constexpr size_t kAddressChars = 19;

// The host as the link thread must use it: a message box is handed to the GUI thread, and the
// link waits for the answer with the state lock let go, so the GUI can paint and dispatch
// meanwhile. Everything else goes straight to the desktop.
class LinkHost final : public ForwardingHost {
 public:
  LinkHost(Program& program, Host& host) : ForwardingHost(host), program_(program) {}

  // The icon is not passed on: ShowLinkMessage shows each of these boxes as a warning.
  void ShowMessage(WindowId owner, std::string_view text, std::string_view caption, MessageIcon) override {
    ShowMessageFromLink(program_, host_, owner, text, caption);
  }

 private:
  Program& program_;
};

// Returns a copy made under the lock, so the caller can wait on the network without holding it
// while the setting may change.
std::string HeadAddress(Program& program) {
  std::lock_guard lock(program.state_mutex);
  return program.settings.ip_address_sonar1.substr(0, kAddressChars);
}

}  // namespace

// The fixed bytes at the front and the terminator at the very end show that the answer lies on a
// frame boundary. The type byte refuses an answer of another data type than the one now expected.
bool ValidSubPacket(const SubPacket& b, uint8_t expected_data_type) {
  return b[0] == 0x49 && b[1] == expected_data_type && b[2] == 0x58 && b[kSubPacketSize - 1] == kPingTerminator;
}

// Step 8: a valid answer goes to its own slot; the request advances only when it was answered.
// False when the answer failed validation and nothing was stored.
bool StoreSubPacket(Program& program) {
  HeadProtocolState& p = program.protocol;
  LinkState& link = program.link;
  const SubPacket& b = link.receive_buffer;
  if (!ValidSubPacket(b, p.expected_data_type)) return false;
  link.stored_index = b[5] & 0x0F;
  // The header is copied with each sub-packet, so the ping carries the header of the one stored
  // last. The echo bytes go to the slot of their index: index 2 starts two slots after the header.
  std::memcpy(p.ping_buffer.data(), b.data(), kPingHeaderSize);
  std::memcpy(p.ping_buffer.data() + kPingHeaderSize + kEchoBytesPerSubPacket * size_t(link.stored_index),
              b.data() + kSubPacketEchoOffset, kEchoBytesPerSubPacket);
  PingTiming& t = program.timing;
  // Sub-packet 0 ends the wait for the head and starts the transfer time. In a ping of a single
  // sub-packet the transfer timer starts and stops in the same call.
  if (link.stored_index == 0) {
    StopTimer(t.first_answer);
    StartTimer(t.transfer);
  }
  if (link.stored_index == p.last_sub_packet) StopTimer(t.transfer);
  // An answer with another index is stored but does not move the request on, so the missing one is
  // asked for again. With last 3, an answer 3 to request 3 counts up to 4 and wraps to 0, which
  // marks the start of a ping.
  if (link.stored_index == p.next_sub_packet && ++p.next_sub_packet > p.last_sub_packet) p.next_sub_packet = 0;
  return true;
}

// Step 9: the ping is complete; it is copied for the recorder and runs through the pipeline.
void CompletePing(Program& program, Host& host) {
  HeadProtocolState& p = program.protocol;
  LinkState& link = program.link;
  const size_t last = size_t(p.last_sub_packet);
  // The terminator follows the last slot: with last 3 it stands four slots after the header.
  p.ping_buffer[kPingHeaderSize + kEchoBytesPerSubPacket * (last + 1)] = kPingTerminator;
  const size_t size = DataTypeOfIndex(p.current_data_type_index).ping_buffer_size;
  p.expected_receive_size = size;
  p.ping_buffer_size = size;
  // Copied before the pipeline runs, so the copy does not depend on what the pipeline does with
  // the buffer.
  std::memcpy(link.record_copy.data(), p.ping_buffer.data(), size);
  link.record_copy_size = size;
  PingPipeline(program, host);
  if (p.ping_valid) link.pings_processed.fetch_add(1, std::memory_order_relaxed);
  p.next_sub_packet = 0;
  // The gap runs until Exchange has sent the first command of the next ping.
  StartTimer(program.timing.gap);
}

namespace {

// Sleeps in slices so that a cleared run flag is noticed within about 25 ms: 60 ms is slept as 25,
// 25 and 10.
void SleepWhileRunning(const LinkState& link, int milliseconds) {
  constexpr int kSlice = 25;
  for (int slept = 0; slept < milliseconds && link.run.load(); slept += kSlice)
    SleepMilliseconds(std::min(kSlice, milliseconds - slept));
}

// Probing and connecting happen before the lock is taken, as either can wait for its whole
// time-out.
void ProbeTurn(Program& program, Host& host) {
  LinkState& link = program.link;
  if (ProbeHead(HeadAddress(program), 0, kProbeMs) == 1)
    OpenTCPConnection(program, host);
  else
    SleepWhileRunning(link, kProbeFailedSleepMs);
  std::lock_guard lock(program.state_mutex);
  UpdateClock(program, host);
  if (link.connected.load()) return;
  const int second = CurrentLocalTime().second;
  // Failed turns can follow each other many times a second; this limits the status toggle to once
  // per change of the clock's second.
  if (second != link.last_status_second) {
    link.last_status_second = second;
    ShowConnectionStatus(program, host, true);
  }
}

void LinkThread(Program& program, Host& desktop) {
  LinkHost host(program, desktop);
  LinkState& link = program.link;
  while (link.run.load()) {
    bool idle = false;
    {
      // The lock covers only this reading of the mode; the turn itself takes it again where
      // needed, so network waits stay outside it.
      std::lock_guard lock(program.state_mutex);
      idle = program.settings.run_mode != RunMode::Head || program.run.hold;
    }
    if (idle)
      SleepWhileRunning(link, kIdleSleepMs);
    else if (link.connected.load())
      Exchange(program, host);
    else
      ProbeTurn(program, host);
  }
  // The run flag is already clear here, so an error box raised by the close does not wait for an
  // answer.
  CloseTCPConnection(program, host);
  link.thread_running.store(false);
}

}  // namespace

// Destroying a std::thread that is still joinable ends the process, so the thread is joined before
// the members it uses go away.
LinkState::~LinkState() {
  run.store(false);
  box_answer.notify_all();
  if (thread.joinable()) thread.join();
}

// 99999 becomes 100000, and the next error gives 0. Exchange compares counts for inequality, so
// the wrap still reads as a new error.
int CountError(int counter) { return counter >= kErrorCounterWrap ? 0 : counter + 1; }

void StartLink(Program& program, Host& host) {
  LinkState& link = program.link;
  // The thread stays joinable until StopLink joins it, so a second start does nothing.
  if (link.thread.joinable()) return;
  SelectDataType(program);
  // Both flags are set before the thread exists: it tests run at once and would end if it found it
  // clear.
  link.run.store(true);
  link.thread_running.store(true);
  try {
    link.thread = std::thread(LinkThread, std::ref(program), std::ref(host));
  } catch (const std::system_error&) {
    // The flags are taken back so that LinkRunning does not report a thread that was never made.
    link.run.store(false);
    link.thread_running.store(false);
    host.ShowMessage(kNoWindow, "Failed to create thread!", "CreteThread Error!", MessageIcon::Warning);
  }
}

void StopLink(Program& program) {
  LinkState& link = program.link;
  if (!link.thread.joinable()) return;
  {
    // Clearing the flag under box_mutex keeps it from falling between the link's test of the flag
    // and its wait, where the notification would be lost.
    std::lock_guard lock(link.box_mutex);
    link.run.store(false);
  }
  link.box_answer.notify_all();
  // The link may be waiting for the state lock to run its pipeline: let go of it meanwhile.
  UnlockWhileWaiting unlocked(program.state_mutex);
  link.thread.join();
}

bool LinkRunning(const Program& program) { return program.link.thread_running.load(); }

int ProbeHead(const std::string& address, int seconds, int milliseconds) {
  return ProbeTcp(address, kHeadPort, seconds * 1000 + milliseconds) ? 1 : 0;
}

// Returns 1 only when connected. A refused or timed-out attempt stays silent, since the link
// thread simply probes again; only a failure to make the socket is shown.
int OpenTCPConnection(Program& program, Host& host) {
  LinkState& link = program.link;
  link.connected.store(false);
  const TcpConnect result = link.connection.Connect(HeadAddress(program), kHeadPort, kConnectTimeoutMs);
  if (result == TcpConnect::NoSocket) {
    host.ShowMessage(kMainWindow, "socket() failed!", "OpenTCPConnection()", MessageIcon::Warning);
    return 0;
  }
  if (result != TcpConnect::Connected) return 0;
  link.connected.store(true);
  std::lock_guard lock(program.state_mutex);
  // A new connection starts a new ping: the head does not go on with one the link received in
  // part before, so resuming it would join pieces of two pings into one record.
  program.protocol.next_sub_packet = 0;
  link.invalid_answers = 0;
  ShowConnectionStatus(program, host, false);
  return 1;
}

void CloseTCPConnection(Program& program, Host& host) {
  LinkState& link = program.link;
  if (!link.connected.load()) return;
  const int64_t start = MonotonicMilliseconds();
  // Lets a receive in progress finish before the socket is closed under it, for at most 5 seconds.
  while (link.receiving.load() && MonotonicMilliseconds() - start < kCloseWaitSeconds * 1000)
    SleepMilliseconds(1);
  if (!link.connection.Close()) {
    host.ShowMessage(kMainWindow, "closesocket() failed!", "CloseTCPConnection()", MessageIcon::Warning);
    return;
  }
  link.connected.store(false);
}

int SendCommand(Program& program, const SwitchCommand& command) {
  LinkState& link = program.link;
  if (link.connection.Send(command, kSendTimeoutMs)) return 1;
  link.send_errors = CountError(link.send_errors);
  return 0;
}

int ReceiveSubPacket(Program& program) {
  LinkState& link = program.link;
  size_t received = 0;
  // Raised only around the blocking receive; CloseTCPConnection waits for it to drop.
  link.receiving.store(true);
  const TcpReceive result = link.connection.ReceiveAll(link.receive_buffer, kReceiveTimeoutMs, received);
  link.receiving.store(false);
  if (result == TcpReceive::Complete) return 1;
  // A short answer is never stored: its bytes are overwritten before anything reads them.
  link.receive_buffer[0] = 0;
  link.receive_errors = CountError(link.receive_errors);
  return 0;
}

void Exchange(Program& program, Host& host) {
  LinkState& link = program.link;
  HeadProtocolState& p = program.protocol;
  PingTiming& timing = program.timing;

  while (program.display.display_busy.load()) std::this_thread::yield();
  SwitchCommand command{};
  bool ping_start = false;
  {
    std::lock_guard lock(program.state_mutex);
    // Request 0 means a ping is about to begin. The display mode changes only then, so its tables
    // are not rebuilt between the sub-packets of one ping.
    ping_start = p.next_sub_packet == 0;
    Settings& s = program.settings;
    if (ping_start && s.requested_display_mode != s.display_mode) {
      s.display_mode = s.requested_display_mode;
      // Built quietly: the progress box and the mode's windows belong to the GUI thread.
      RebuildModeTables(program);
      host.Invalidate(kMainWindow, Rect{});
      host.PostMessage(Message{MessageType::Timer, kMainWindow, kModeWindowsTimer});
    }
    if (ping_start) {
      timing.ping_clock = CurrentLocalTime();  // the date and time of the ping's record
      StartOutputLead(timing, MonotonicMicroseconds());
    }
    // Built under the lock from the program's state; the copy is then sent with the lock released.
    command = BuildSwitchCommand(program);
  }

  bool ok = SendCommand(program, command) == 1;
  if (ok && ping_start) {
    // Only the first command of a ping switches these timers, and only once it was sent, so a
    // failed send leaves the gap running.
    std::lock_guard lock(program.state_mutex);
    StopTimer(timing.gap);
    StartTimer(timing.first_answer);
  }
  if (ok) ok = ReceiveSubPacket(program) == 1;
  {
    std::lock_guard lock(program.state_mutex);
    // Counts only answers that arrived whole but failed validation; a valid one sets the count
    // back to 0, and a failed send or receive leaves it as it was.
    if (ok) link.invalid_answers = StoreSubPacket(program) ? 0 : link.invalid_answers + 1;
    if (link.stored_index >= p.last_sub_packet) CompletePing(program, host);
  }

  const bool lost_framing = link.invalid_answers >= kInvalidAnswersBeforeReconnect;
  // A single send or receive error is enough to reconnect, while invalid answers must reach their
  // limit.
  if (lost_framing || link.send_errors != link.seen_send_errors ||
      link.receive_errors != link.seen_receive_errors) {
    // The counts are noted as seen, so the same error does not close the next connection too.
    link.seen_send_errors = link.send_errors;
    link.seen_receive_errors = link.receive_errors;
    link.invalid_answers = 0;
    CloseTCPConnection(program, host);
  }
}

bool LinkConnected(const Program& program) { return program.link.connected.load(); }

void ShowMessageFromLink(Program& program, Host& desktop, WindowId owner, std::string_view text,
                         std::string_view caption) {
  LinkState& link = program.link;
  // Declared before the box lock, so box_mutex is released first on return and is not held while
  // the state lock is taken back.
  UnlockWhileWaiting unlocked(program.state_mutex);
  {
    std::lock_guard lock(link.box_mutex);
    link.box = LinkMessageBox{true, false, owner, std::string(text), std::string(caption)};
  }
  // Posted after the box is filled in, so the GUI thread finds it pending when the message
  // arrives.
  desktop.PostMessage(Message{MessageType::Timer, kMainWindow, kLinkMessageTimer});
  std::unique_lock lock(link.box_mutex);
  // The condition also covers an answer given before the wait begins and wake-ups without cause.
  link.box_answer.wait(lock, [&] { return link.box.answered || !link.run.load(); });
  // Cleared even when the link was stopped without an answer, so a Timer message that arrives late
  // shows nothing.
  link.box.pending = false;
}

void ShowLinkMessage(Program& program, Host& host) {
  LinkState& link = program.link;
  LinkMessageBox box;
  {
    std::lock_guard lock(link.box_mutex);
    if (!link.box.pending || link.box.answered) return;
    // The box is shown from a copy with box_mutex free, because StopLink needs that mutex and must
    // not wait for the person to answer.
    box = link.box;
  }
  host.ShowMessage(box.owner, box.text, box.caption, MessageIcon::Warning);
  {
    std::lock_guard lock(link.box_mutex);
    link.box.answered = true;
  }
  link.box_answer.notify_all();
}

}  // namespace orvolt
