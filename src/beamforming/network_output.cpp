/*
 * Sends the output datagrams of a ping over one UDP socket, which lives in program.network_output
 * with its destination, its bound flag and the last result. OpenOutputSocket must run first; it
 * replaces an earlier socket and tries to bind the new one. Each send builds its record in a
 * shared buffer and passes it to SendDatagram, which retries a missing bind before the bytes go
 * out. The outcome lands in last_send_result, and output_sent is set whether the send worked or
 * not.
 */
#include "beamforming/network_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "beamforming/output_records.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "program.h"

namespace orvolt {

namespace {

// A socket that is not bound yet (no route to the output address when it was opened) sends
// nothing until it can be: a send would bind it to every interface.
bool BindToOutputNetwork(NetworkOutput& output) {
  if (output.bound) return true;
  if (!output.destination || !output.socket.IsOpen()) return false;
  const std::optional<uint32_t> local = LocalAddressTowards(output.destination->ip);
  // Port 0 lets the system pick the local port. A missing route or a failed bind leaves bound
  // false, so the next send tries again.
  output.bound = local && output.socket.Bind({*local, 0}) == 0;
  return output.bound;
}

// Bytes sent, or -errno; an unusable destination address fails as the system would for a
// datagram without one.
long SendDatagram(NetworkOutput& output, std::span<const uint8_t> bytes) {
  if (!output.destination) return -EDESTADDRREQ;
  if (!BindToOutputNetwork(output)) return output.socket.IsOpen() ? -ENETUNREACH : -EBADF;
  return output.socket.SendTo(*output.destination, bytes);
}

int SendResult(long sent) {
  // The sign is dropped, so -EBADF is stored as EBADF.
  return sent < 0 ? int(-sent) : int(sent);
}

void ClearControlBuffer(ControlReceiveBuffer& receive) {
  // The clamp keeps the memset inside the 256-byte buffer whatever last_length holds.
  const int length = std::clamp(receive.last_length, 0, kControlBufferSize);
  std::memset(receive.bytes.data(), 0, size_t(length));
}

}  // namespace

void OpenOutputSocket(Program& program, Host& host) {
  NetworkOutput& output = program.network_output;
  CloseOutputSocket(program, host);
  output.socket.Open();
  if (output.socket.IsOpen()) {
    output.watched_fd = output.socket.Descriptor();
    host.WatchSocket(kMainWindow, output.watched_fd);
  }
  const Settings& settings = program.settings;
  output.destination = ParseIPv4(settings.ip_address_output1, uint16_t(settings.remote_port_output1));
  output.bound = false;
  BindToOutputNetwork(output);
}

void CloseOutputSocket(Program& program, Host& host) {
  NetworkOutput& output = program.network_output;
  // The watch ends while the descriptor still belongs to this socket; after Close the system may
  // give the same number to another one.
  if (output.watched_fd >= 0) host.UnwatchSocket(output.watched_fd);
  output.watched_fd = -1;
  output.socket.Close();
}

void SendProfilePointDatagram(Program& program) {
  const Settings& settings = program.settings;
  // This must come before CurrentOutputHeader, which copies output_latency_ms into the record.
  UpdateOutputLatency(program.timing, MonotonicMicroseconds(), settings.avg_filter_index,
                      settings.averaging_on, settings.run_mode == RunMode::File);
  auto& buffer = program.output_records.profile;
  const size_t size = BuildProfilePointRecord(CurrentOutputHeader(program), program.signal.points,
                                              program.protocol.range_scale, buffer);
  const long sent = SendDatagram(program.network_output, std::span(buffer.data(), size));
  program.network_output.last_send_result = sent < 0 ? -1 : int(sent);
  program.pipeline.output_sent = true;
}

void SendBeamDatagram(Program& program) {
  NetworkOutput& output = program.network_output;
  ClearControlBuffer(output.receive);
  auto& buffer = program.output_records.beam;
  const size_t size = BuildBeamRecord(CurrentOutputHeader(program), program.beam_bytes, buffer);
  output.last_send_result = SendResult(SendDatagram(output, std::span(buffer.data(), size)));
  program.pipeline.output_sent = true;
}

void SendStatusDatagram(Program& program) {
  NetworkOutput& output = program.network_output;
  ClearControlBuffer(output.receive);
  auto& buffer = program.output_records.status;
  const size_t size = BuildStatusDatagram(buffer);
  output.last_send_result = SendResult(SendDatagram(output, std::span(buffer.data(), size)));
  program.pipeline.output_sent = true;
}

}  // namespace orvolt
