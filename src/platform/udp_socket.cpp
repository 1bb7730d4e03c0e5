#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orvolt {

namespace {

sockaddr_in ToSockaddr(const UdpAddress& address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address.ip);
  sa.sin_port = htons(address.port);
  return sa;
}

UdpAddress FromSockaddr(const sockaddr_in& sa) {
  return {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

}  // namespace

std::optional<UdpAddress> ParseIPv4(std::string_view text, uint16_t port) {
  // inet_pton wants a terminated string; the longest valid text is 15 characters.
  char buffer[16] = {};
  // Sixteen characters or more would leave no room for the terminating zero.
  if (text.empty() || text.size() >= sizeof buffer) return std::nullopt;
  text.copy(buffer, text.size());
  in_addr parsed{};
  if (inet_pton(AF_INET, buffer, &parsed) != 1) return std::nullopt;
  return UdpAddress{ntohl(parsed.s_addr), port};
}

std::optional<uint32_t> LocalAddressTowards(uint32_t destination) {
  // Connecting a datagram socket only looks up the route and fixes the source address.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return std::nullopt;
  const sockaddr_in to = ToSockaddr({destination, 9});
  sockaddr_in local{};
  socklen_t length = sizeof local;
  const bool found = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
  ::close(fd);
  if (!found) return std::nullopt;
  return ntohl(local.sin_addr.s_addr);
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  // Without this test, a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int UdpSocket::Open() {
  Close();
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd_ < 0 ? errno : 0;
}

void UdpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int UdpSocket::Bind(const UdpAddress& local) {
  const sockaddr_in sa = ToSockaddr(local);
  return ::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : errno;
}

std::optional<UdpAddress> UdpSocket::LocalAddress() const {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  // getsockname also succeeds on a socket that has no port yet; port 0 is how that state shows.
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length) != 0 || sa.sin_port == 0)
    return std::nullopt;
  return FromSockaddr(sa);
}

long UdpSocket::SendTo(const UdpAddress& to, std::span<const uint8_t> bytes) {
  const sockaddr_in sa = ToSockaddr(to);
  ssize_t sent;
  // A signal can interrupt the call before anything is sent, so it is simply repeated.
  do {
    sent = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa),
                    sizeof sa);
  } while (sent < 0 && errno == EINTR);
  // Errors share the return value with the length by being negative; 0 is a valid result for an
  // empty datagram.
  return sent < 0 ? -long(errno) : long(sent);
}

long UdpSocket::ReceiveFrom(std::span<uint8_t> bytes, UdpAddress* from) {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  ssize_t received;
  do {
    received =
        ::recvfrom(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &length);
  } while (received < 0 && errno == EINTR);
  // Returns before from is written, so the caller's address is unchanged on failure.
  if (received < 0) return -long(errno);
  if (from) *from = FromSockaddr(sa);
  return long(received);
}

}  // namespace orvolt
