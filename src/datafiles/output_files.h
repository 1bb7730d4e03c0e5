// The two output files, .Q9P (profile points) and .Q9B (beams): opened by conversion, the command
// line or the Data Output setup; the record writers append to them and count the bytes.
#pragma once

#include <cstdint>
#include <string>

namespace orvolt {

struct OutputFile {
  std::string name;  // lower-cased, at most 255 characters
  int fd = -1;
  bool open = false;
  int64_t bytes_written = 0;
};

struct OutputFiles {
  OutputFile profile;  // Q9P
  OutputFile beam;     // Q9B
  // The status line of the main window: the text last drawn and the kilobytes last shown.
  std::string status_text;
  int64_t status_kilobytes = -1;
};

}  // namespace orvolt
