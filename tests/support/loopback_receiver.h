// A UDP receiver on a loopback address and a port of its own, standing in for the survey logger
// on the output network: it collects every datagram the program sends until it is stopped, counts
// them as they come, and can answer the sender as an external controller would.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace orvolt::test {

class LoopbackReceiver {
 public:
  explicit LoopbackReceiver(const std::string& address = "127.0.0.3");
  ~LoopbackReceiver();
  LoopbackReceiver(const LoopbackReceiver&) = delete;
  LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

  int Port() const { return port_; }
  // The datagrams received so far.
  uint64_t Count() const { return count_.load(); }
  // Sends the bytes from this receiver's address to the sender of the last datagram; false when
  // none came yet.
  bool Answer(std::span<const uint8_t> bytes);
  // Stops, taking every datagram already sent (a loopback send has arrived when it returns).
  std::vector<std::string> Stop();

 private:
  void Receive();

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> count_{0};
  std::mutex sender_mutex_;
  uint32_t sender_ip_ = 0;  // network byte order, 0 until a datagram came
  uint16_t sender_port_ = 0;
  std::thread thread_;
  std::vector<std::string> datagrams_;
};

}  // namespace orvolt::test
