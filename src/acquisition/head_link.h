// The link to the head: one thread that probes for the head, connects, and runs the exchange of
// commands and sub-packets, joining them into pings and running the whole ping pipeline for each
// complete ping under the program's state lock. The network waits happen outside the lock, so
// the GUI thread never waits on the head.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "acquisition/head_protocol.h"
#include "platform/host.h"
#include "platform/tcp_socket.h"

namespace orvolt {

struct Program;

inline constexpr uint16_t kHeadPort = 4040;
// A receive longer than this ends the exchange as failed. The longest ping (about 0.7 s of echo
// at 500 m, plus the transfer) stays well inside it, and it bounds how long a silent head can
// hold up StopLink or the close of the program.
inline constexpr int kReceiveTimeoutMs = 3000;
inline constexpr int kSendTimeoutMs = 3000;
inline constexpr int kConnectTimeoutMs = 3000;
inline constexpr int kErrorCounterWrap = 100000;  // a counter that would pass it starts again at 0
// Answers in a row that fail validation before the link reconnects. A stream that lost its
// framing (one stray byte is enough) never gives a valid 1033-byte answer again, and only a new
// connection finds the frame again; one damaged answer stays below it and is simply asked again.
inline constexpr int kInvalidAnswersBeforeReconnect = 3;
// The Timer message by which the link thread asks the GUI thread to show its message box.
inline constexpr int kLinkMessageTimer = 0x4C4B;

// A message box the link thread waits on while the GUI thread shows it.
struct LinkMessageBox {
  bool pending = false;
  bool answered = false;
  WindowId owner = kNoWindow;
  std::string text;
  std::string caption;
};

struct LinkState {
  TcpClient connection;               // the link thread's
  std::atomic<bool> connected{false};
  std::atomic<bool> run{false};       // the run flag
  std::atomic<bool> thread_running{false};  // the thread's identifier: cleared by it as its last act
  std::atomic<bool> receiving{false};
  std::thread thread;

  int stored_index = 0;
  int send_errors = 0;
  int receive_errors = 0;
  int seen_send_errors = 0;
  int seen_receive_errors = 0;
  int invalid_answers = 0;      // answers in a row that failed validation
  int last_status_second = -1;  // the second at which "No Connection" was last toggled

  SubPacket receive_buffer{};
  PingBuffer record_copy{};  // the complete ping the recorder writes
  size_t record_copy_size = 0;
  std::atomic<uint64_t> pings_processed{0};  // complete pings that decoded and ran the pipeline

  std::mutex box_mutex;
  std::condition_variable box_answer;
  LinkMessageBox box;

  LinkState() = default;
  LinkState(const LinkState&) = delete;
  LinkState& operator=(const LinkState&) = delete;
  ~LinkState();  // a program torn down with the link still running stops it first
};

// Starts the link thread (Head mode); a failure to create it is reported and the program goes on
// without a link.
void StartLink(Program& program, Host& host);
// Stops the link thread and returns when it has ended (after its current exchange and pipeline
// run; at most about kReceiveTimeoutMs while a receive waits). Lets go of the state lock while it
// waits if the caller holds it.
void StopLink(Program& program);
bool LinkRunning(const Program& program);

// 1 when a TCP connection to the head address, port 4040, can be made within the time-out.
int ProbeHead(const std::string& address, int seconds, int milliseconds);
// The operations of one link turn; they run on the link thread. Those given a Host report
// failures the person must see through it.
int OpenTCPConnection(Program& program, Host& host);
void CloseTCPConnection(Program& program, Host& host);
int SendCommand(Program& program, const SwitchCommand& command);
int ReceiveSubPacket(Program& program);
void Exchange(Program& program, Host& host);
// The steps of an exchange after the receive, with the state lock held: an answer framed as one
// of the expected type is stored in the slot of its sub-packet index (false: it failed
// validation and nothing was stored), and once the last one is stored the complete ping runs
// through the pipeline.
bool ValidSubPacket(const SubPacket& answer, uint8_t expected_data_type);
bool StoreSubPacket(Program& program);
void CompletePing(Program& program, Host& host);

bool LinkConnected(const Program& program);

// Link thread: has the GUI thread show a warning box and waits for the answer (or for StopLink),
// with the state lock let go meanwhile. The link thread's Host does this for every ShowMessage.
void ShowMessageFromLink(Program& program, Host& desktop, WindowId owner, std::string_view text,
                         std::string_view caption);
// GUI thread: shows the message box the link thread waits on, if there is one.
void ShowLinkMessage(Program& program, Host& host);

// Adds one to an error counter; a count that would pass 100000 becomes 0.
int CountError(int counter);

}  // namespace orvolt
