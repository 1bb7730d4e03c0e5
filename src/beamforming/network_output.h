// The output socket: one UDP datagram per processed ping to IPAddress_Output1:RemotePort_Output1
// (a Q9P or Q9B record, or the Q9Z status datagram), and the same socket's incoming datagrams,
// which the main window takes as external control commands.
//
// The socket is never bound by the program: the system picks its local port at the first send,
// and that is where a controller sends its commands back. The main window watches the socket
// from OpenOutputSocket to CloseOutputSocket; the host's watch persists, so it is not renewed
// after each send. The send functions touch no host (they may run on the link thread) and never
// allocate: every record is built in the buffers of OutputRecordBuffers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/udp_socket.h"

namespace orvolt {

struct Program;
class Host;

inline constexpr int kControlBufferSize = 256;

// Where external control receives its datagrams. The senders of beam and status datagrams clear
// it over the length last received, as the control protocol expects.
struct ControlReceiveBuffer {
  std::array<uint8_t, kControlBufferSize> bytes{};
  int last_length = 0;  // of the last datagram received, 0..256
};

struct NetworkOutput {
  UdpSocket socket;
  int watched_fd = -1;                    // the descriptor the main window watches
  std::optional<UdpAddress> destination;  // none when IPAddress_Output1 is not dotted decimal
  bool bound = false;                     // to the local address on the way to the destination
  // Diagnostics' "Bytes Out": the byte count of the last send, or its errno when it failed
  // (-1 for a failed profile point send).
  int last_send_result = 0;
  ControlReceiveBuffer receive;
};

// (Re)creates the socket, watches it on the main window, takes the destination from the settings
// and binds the socket to the local address that routes to it: external control then reaches it
// from the output network only. Failures are not examined: they surface as failed sends.
void OpenOutputSocket(Program& program, Host& host);
void CloseOutputSocket(Program& program, Host& host);

// Each sends one datagram, stores the result and sets program.pipeline.output_sent.
// The profile point send first takes the output latency marks the record carries.
void SendProfilePointDatagram(Program& program);
// A beam record too large for one datagram (1000-sample data, more than about 120 beams of 500
// samples) fails like any other send.
void SendBeamDatagram(Program& program);
void SendStatusDatagram(Program& program);

}  // namespace orvolt
