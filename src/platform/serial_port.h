// A serial port on termios: opened read-only and exclusively, set to raw bytes with the given
// line settings, read without blocking. A port number maps to a device path; a named device
// (a USB adapter, a pty) takes the place of the mapped one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvolt {

enum class SerialParity { Even, Odd, None };

struct SerialLineSettings {
  int bits_per_second = 4800;
  int data_bits = 8;  // 5..8
  SerialParity parity = SerialParity::None;
  int stop_bits = 1;  // 1 or 2
};

// COM(index + 1) is /dev/ttyS(index); a non-empty device replaces it.
std::string SerialDevicePath(int index, std::string_view device);

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort() { Close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // 0 or the errno. The terminal's settings are saved and restored on Close.
  int Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // 0 or the errno; the port refuses a rate or size it cannot do.
  int Configure(const SerialLineSettings& line);
  // Bytes waiting in the receive queue.
  size_t Queued() const;
  // What is waiting, up to bytes.size(); 0 when nothing is.
  size_t Read(std::span<uint8_t> bytes);
  void SetDtr(bool on);
  void PurgeReceive();

 private:
  int fd_ = -1;
  bool saved_ = false;
  alignas(8) unsigned char saved_termios_[64]{};
};

// Whether the device can be opened for reading and writing now (it is closed again at once).
bool SerialDevicePresent(const std::string& path);

}  // namespace orvolt
