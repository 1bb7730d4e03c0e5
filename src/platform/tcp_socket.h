// A TCP client over IPv4 on POSIX sockets, with every wait bounded: connecting, sending and
// receiving each take a time-out, so a peer that goes silent can never hold the caller for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvolt {

// Whether a connection to address:port can be made within the time-out. The probe connection is
// closed at once. A refused connection is a failure, not a ready socket.
bool ProbeTcp(std::string_view address, uint16_t port, int timeout_ms);

enum class TcpConnect { Connected, NoSocket, Failed };
enum class TcpReceive { Complete, Closed, TimedOut, Failed };

class TcpClient {
 public:
  TcpClient() = default;
  ~TcpClient() { Close(); }
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // Connects (closing any previous connection). NoSocket: no descriptor could be created.
  TcpConnect Connect(std::string_view address, uint16_t port, int timeout_ms);
  bool IsOpen() const { return fd_ >= 0; }
  // False when close() reported an error; the descriptor is given up either way.
  bool Close();

  // All bytes handed to the connection within the time-out, or false.
  bool Send(std::span<const uint8_t> bytes, int timeout_ms);
  // Reads until the whole buffer is filled; received says how many bytes came in any case.
  // A buffer not filled within timeout_ms gives TimedOut.
  TcpReceive ReceiveAll(std::span<uint8_t> buffer, int timeout_ms, size_t& received);

 private:
  int fd_ = -1;
};

}  // namespace orvolt
