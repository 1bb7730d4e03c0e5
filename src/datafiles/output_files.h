// The two output files, .Q9P (profile points) and .Q9B (beams): opened by conversion, the command
// line or the Data Output setup; the record writers append to them and count the bytes.
#pragma once

#include <cstdint>
#include <string>

namespace orvolt {

inline constexpr int kProfilePointOutput = 0;  // conversion kind and ShowOutputStatus kind: Q9P
inline constexpr int kBeamOutput = 1;          // Q9B

struct OutputFile {
  std::string name;  // as chosen; its case is kept, since the file system tells cases apart
  int fd = -1;
  bool open = false;
  int64_t bytes_written = 0;
  int64_t records_lost = 0;      // records a failed or short write left out since it was created
  int64_t kilobytes_shown = -1;  // the value on the status line
  int create_error = 0;          // errno of the last create that failed, 0 after one that worked
};

struct OutputFiles {
  OutputFile profile;       // Q9P
  OutputFile beam;          // Q9B
  std::string status_text;  // the status line as last drawn, for erasing it
};

}  // namespace orvolt
