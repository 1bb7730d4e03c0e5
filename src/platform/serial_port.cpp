/*
 * Opens a serial device through termios, remembers the settings it found and puts them back when
 * the port closes. Open has to succeed before Configure, which edits the settings the terminal
 * currently has. Queued and Read then poll the descriptor, and both report an error as zero bytes.
 * A negative fd_ marks the port closed, and saved_ tells Close whether there is anything to
 * restore.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvolt {

static_assert(sizeof(termios) <= 64, "the saved settings must fit");

namespace {

speed_t SpeedCode(int bits_per_second) {
  switch (bits_per_second) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B4800;
  }
}

tcflag_t SizeFlag(int data_bits) {
  switch (data_bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

}  // namespace

std::string SerialDevicePath(int index, std::string_view device) {
  if (!device.empty()) return std::string(device);
  return "/dev/ttyS" + std::to_string(index);
}

int SerialPort::Open(const std::string& path) {
  // Drops our own earlier descriptor and its lock first; otherwise reopening the same path would
  // be refused by the flock below.
  Close();
  // O_NONBLOCK keeps the open from waiting for a carrier and later reads from blocking; O_NOCTTY
  // keeps the device from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // No sharing: a second reader of the same device would split the sentences between them.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Copied now because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    return error;
  }
  termios t{};
  // A device without terminal settings still opens; saved_ stays false and Close restores nothing.
  if (::tcgetattr(fd, &t) == 0) {
    std::memcpy(saved_termios_, &t, sizeof t);
    saved_ = true;
  }
  fd_ = fd;
  PurgeReceive();
  return 0;
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  if (saved_) {
    termios t{};
    std::memcpy(&t, saved_termios_, sizeof t);
    ::tcsetattr(fd_, TCSANOW, &t);
  }
  ::close(fd_);
  fd_ = -1;
  saved_ = false;
}

int SerialPort::Configure(const SerialLineSettings& line) {
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return errno;
  ::cfmakeraw(&t);
  // CSIZE is a mask of several bits, so it is cleared before a size is set: CS7 merged into the
  // CS8 left by cfmakeraw would still read as CS8.
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
  // CREAD enables the receiver; CLOCAL ignores the modem status lines.
  t.c_cflag |= SizeFlag(line.data_bits) | CREAD | CLOCAL;
  if (line.parity != SerialParity::None) {
    t.c_cflag |= PARENB;
    if (line.parity == SerialParity::Odd) t.c_cflag |= PARODD;
    t.c_iflag |= INPCK;
  }
  if (line.stop_bits == 2) t.c_cflag |= CSTOPB;
  // With both at zero, a read returns at once with whatever is queued.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, SpeedCode(line.bits_per_second));
  ::cfsetospeed(&t, SpeedCode(line.bits_per_second));
  if (::tcsetattr(fd_, TCSANOW, &t) != 0) return errno;
  return 0;
}

size_t SerialPort::Queued() const {
  int n = 0;
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return size_t(n);
}

size_t SerialPort::Read(std::span<uint8_t> bytes) {
  if (fd_ < 0 || bytes.empty()) return 0;
  const ssize_t n = ::read(fd_, bytes.data(), bytes.size());
  return n > 0 ? size_t(n) : 0;
}

void SerialPort::SetDtr(bool on) {
  if (fd_ < 0) return;
  int bits = TIOCM_DTR;
  ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);  // a pty has no modem lines: ignored there
}

void SerialPort::PurgeReceive() {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

bool SerialDevicePresent(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // A /dev/ttyS node exists for every possible UART; only one with hardware behind it answers.
  termios t{};
  const bool present = ::tcgetattr(fd, &t) == 0;
  ::close(fd);
  return present;
}

}  // namespace orvolt
