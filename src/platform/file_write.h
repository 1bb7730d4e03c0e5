// Writing a whole block to a file descriptor, going on after partial writes and interruptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvolt {

struct WriteOutcome {
  size_t written = 0;  // bytes that reached the file
  int error = 0;       // errno of the write that failed; 0 when every byte went
  bool Whole(size_t size) const { return error == 0 && written == size; }
};

WriteOutcome WriteFully(int fd, std::span<const uint8_t> bytes);

}  // namespace orvolt
