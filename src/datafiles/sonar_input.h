// The one rule every reader of a sonar data file given on a command line follows (the program's
// command line and every q91tool command): a path that is not a readable .Q91 file with at least
// one valid record is refused with the reason, before anything is written; a file whose valid
// records are followed by damage is taken, and the damage is named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvolt {

struct SonarInput {
  // Why the file cannot be played, in the words of the system where it has them ("No such file
  // or directory", "Is a directory", "Permission denied"); empty when it can.
  std::string problem;
  uint64_t size = 0;
  long valid_records = 0;
  long skipped_records = 0;  // whole records whose ping buffer the decode refuses
  // Where reading stops before the end of the file (a cut-off record or frame, or sizes that
  // cannot be right), and how many bytes from there on are not read.
  std::optional<uint64_t> damage_offset;
  uint64_t damage_bytes = 0;
};

// Reads the file through as playback does. current_format_only: only 'Q' '9' '1' files, as the
// program's command line takes them.
SonarInput CheckSonarInput(const std::string& path, bool current_format_only = false);

// "N bytes at offset X skipped (the file ends inside a record)" and the records skipped, for a
// file that was taken; empty when nothing was skipped.
std::string SonarInputDamage(const SonarInput& input);

}  // namespace orvolt
