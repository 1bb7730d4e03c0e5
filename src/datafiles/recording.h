// Recording and copying of sonar data files. For now only what playback needs: the copy file
// and its writes, which the playback step makes for every record it reads while copying is on.
// Starting and stopping a copy, and recording live pings, land here with the recorder.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvolt {

struct Program;
class Host;

struct CopyFile {
  bool on = false;  // copying
  int fd = -1;
  std::string name;
  int64_t bytes_written = 0;
  int64_t kilobytes_shown = -1;  // the value in the title; -1 before the first
  std::string title;             // the title as last set, kept so that a new one reuses its room
};

struct RecordingState {
  CopyFile copy;
};

// Appends bytes to the copy file; only the bytes actually written are counted, and a failed
// write is not reported.
void WriteCopyBytes(Program& program, std::span<const uint8_t> bytes);

// "<program title> - Copying to <name> - <k> kB", set only when the whole kilobytes changed.
void ShowCopyingTitle(Program& program, Host& host);

}  // namespace orvolt
