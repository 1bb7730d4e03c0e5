// A UDP socket over IPv4 on POSIX sockets: bound to a local address, or unbound (the system then
// binds it to every interface and picks the port at the first send), sends datagrams to a destination, receives without blocking, and exposes its descriptor
// so a host can watch it for incoming data. Errors come back as errno values, never exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orvolt {

// An IPv4 address and port in host byte order.
struct UdpAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
  bool operator==(const UdpAddress&) const = default;
};

// Dotted decimal "a.b.c.d" only (each part 0..255, no blanks, no other forms); none otherwise.
std::optional<UdpAddress> ParseIPv4(std::string_view text, uint16_t port);

// The local address the system would send from to reach destination (the address of the
// interface its route leaves by); none when there is no route. Nothing is sent.
std::optional<uint32_t> LocalAddressTowards(uint32_t destination);

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket() { Close(); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  UdpSocket(UdpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UdpSocket& operator=(UdpSocket&& other) noexcept;

  // Creates a non-blocking datagram socket (closing any previous one); 0 or the errno.
  int Open();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // Binds to a local address (port 0: the system picks one); 0 or the errno.
  int Bind(const UdpAddress& local);
  // The local address the system gave the socket; none before the first send or bind.
  std::optional<UdpAddress> LocalAddress() const;

  // One datagram: the bytes sent, or -errno (EMSGSIZE for a datagram too large for UDP, EBADF
  // when the socket is not open).
  long SendTo(const UdpAddress& to, std::span<const uint8_t> bytes);
  // One waiting datagram into bytes (the excess of a longer one is dropped): its length, or
  // -errno (-EAGAIN when nothing is waiting). from receives the sender when given.
  long ReceiveFrom(std::span<uint8_t> bytes, UdpAddress* from);

 private:
  int fd_ = -1;
};

}  // namespace orvolt
