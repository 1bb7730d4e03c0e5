#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/udp_socket.h"

namespace orvolt {

namespace {

// Waits for the descriptor to become ready for the events; false on time-out or error.
bool WaitReady(int fd, short events, int64_t deadline_ms) {
  for (;;) {
    const int64_t left = deadline_ms - MonotonicMilliseconds();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, int(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Starts a non-blocking connect and waits for its outcome. On Linux a refused connect also
// reports the socket writable, so only SO_ERROR tells a connection from a refusal.
TcpConnect ConnectWithin(int& fd_out, std::string_view address, uint16_t port, int timeout_ms) {
  fd_out = -1;
  const auto target = ParseIPv4(address, port);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return TcpConnect::NoSocket;
  if (!target) {
    ::close(fd);
    return TcpConnect::Failed;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(target->ip);
  sa.sin_port = htons(target->port);
  const int64_t deadline = MonotonicMilliseconds() + timeout_ms;
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  if (rc != 0 && errno == EINPROGRESS) {
    int error = ETIMEDOUT;
    socklen_t length = sizeof error;
    if (WaitReady(fd, POLLOUT, deadline) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
      error = errno;
    rc = error == 0 ? 0 : -1;
  }
  if (rc != 0) {
    ::close(fd);
    return TcpConnect::Failed;
  }
  fd_out = fd;
  return TcpConnect::Connected;
}

}  // namespace

bool ProbeTcp(std::string_view address, uint16_t port, int timeout_ms) {
  int fd = -1;
  if (ConnectWithin(fd, address, port, timeout_ms) != TcpConnect::Connected) return false;
  ::close(fd);
  return true;
}

TcpConnect TcpClient::Connect(std::string_view address, uint16_t port, int timeout_ms) {
  Close();
  const TcpConnect result = ConnectWithin(fd_, address, port, timeout_ms);
  if (result == TcpConnect::Connected) {
    // One small command per answer: Nagle would hold each command back for the previous ack.
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return result;
}

bool TcpClient::Close() {
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 || errno == EINTR;
}

bool TcpClient::Send(std::span<const uint8_t> bytes, int timeout_ms) {
  if (fd_ < 0) return false;
  const int64_t deadline = MonotonicMilliseconds() + timeout_ms;
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(fd_, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

TcpReceive TcpClient::ReceiveAll(std::span<uint8_t> buffer, int timeout_ms, size_t& received) {
  received = 0;
  if (fd_ < 0) return TcpReceive::Failed;
  // One deadline for the whole buffer: a peer trickling bytes cannot stretch the wait.
  const int64_t deadline = MonotonicMilliseconds() + timeout_ms;
  while (received < buffer.size()) {
    if (!WaitReady(fd_, POLLIN, deadline)) return TcpReceive::TimedOut;
    const ssize_t n = ::recv(fd_, buffer.data() + received, buffer.size() - received, 0);
    if (n > 0) {
      received += size_t(n);
    } else if (n == 0) {
      return TcpReceive::Closed;
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return TcpReceive::Failed;
    }
  }
  return TcpReceive::Complete;
}

}  // namespace orvolt
