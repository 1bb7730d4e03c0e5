/*
 * Receives datagrams on a thread of its own while the test sends, counts and answers through the
 * same socket. The list of datagrams has no lock: only the thread touches it until Stop has joined
 * it. The sender's address has a mutex, because Answer may read it while the thread stores a newer
 * one.
 */
#include "support/loopback_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvolt::test {

LoopbackReceiver::LoopbackReceiver(const std::string& address) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int size = 8 << 20;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
  // The bind above asked for port 0, so the system chose a free port, which is read back here.
  socklen_t length = sizeof local;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
  port_ = ntohs(local.sin_port);
  thread_ = std::thread([this] { Receive(); });
}

LoopbackReceiver::~LoopbackReceiver() {
  Stop();
  ::close(fd_);
}

bool LoopbackReceiver::Answer(std::span<const uint8_t> bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  {
    std::lock_guard lock(sender_mutex_);
    if (sender_ip_ == 0) return false;
    to.sin_addr.s_addr = sender_ip_;
    to.sin_port = sender_port_;
  }
  return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         ssize_t(bytes.size());
}

std::vector<std::string> LoopbackReceiver::Stop() {
  // A second call, such as the destructor's after a test's own Stop, finds nothing to join.
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
  }
  return datagrams_;
}

void LoopbackReceiver::Receive() {
  std::vector<char> buffer(1 << 17);
  for (;;) {
    // Read before draining: once the flag is seen, one more pass takes what is queued without
    // waiting. Checked only after the drain, it could lose datagrams that arrived in between.
    const bool last = stop_;
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, last ? 0 : 20) > 0) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 0) break;
      datagrams_.emplace_back(buffer.data(), size_t(n));
      {
        std::lock_guard lock(sender_mutex_);
        sender_ip_ = from.sin_addr.s_addr;
        sender_port_ = from.sin_port;
      }
      count_.fetch_add(1);
    }
    if (last) return;
  }
}

}  // namespace orvolt::test
