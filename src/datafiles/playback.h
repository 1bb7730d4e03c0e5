// Playback of a sonar data file: opening it (by dialog, from the command line or for a
// conversion), the per-record step the run loop calls in File mode, the end of the file with its
// wrap to the start, and the state the Playback window shows.
//
// A step reads a video frame when one comes next, then the record after it, moves the record's
// settings into program state and hands its ping buffer to PingPipeline. At the end of the file
// playback starts again from the first record, which is read but not shown.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "datafiles/playback_window.h"
#include "datafiles/sonar_file.h"
#include "datafiles/sonar_record.h"

namespace orvolt {

struct Program;
class Host;
struct FileDialogRequest;

struct PlaybackState {
  FileSource file;
  bool open = false;
  uint64_t size = 0;
  uint64_t position = 0;  // offset of the next record or frame, for the position bar
  std::string name;       // as chosen, for the title and for re-opening

  RecordBuffer record;
  // The frame read in this step, if frame_present; sized once, never reallocated.
  std::unique_ptr<std::array<uint8_t, kFrameBufferSize>> frame =
      std::make_unique<std::array<uint8_t, kFrameBufferSize>>();
  bool frame_present = false;
  uint32_t frame_size = 0;

  bool skip_next = false;       // the first record after a wrap is read but not shown
  bool stepping = false;        // a step is in progress (a message box of its own may be open)
  uint64_t records_played = 0;  // records handed to PingPipeline since start-up

  // Set by the command line: the file to play without a dialog; the program closes at its end.
  bool command_line_playback = false;
  std::string command_line_file;

  bool video_playback_enabled = true;  // a record's frame may show the Video Playback window

  // The position mark as last drawn: f = position / size.
  double mark_fraction = 0.0;
};

// The open-file dialog path of the Playback and Data From File commands.
void OpenForPlayback(Program& program, Host& host);
// Opens the command-line file again, without a dialog or checks.
void ReopenCommandLineFile(Program& program, Host& host);
// Brings the display and the per-file state to a clean start.
void ResetForNewFile(Program& program, Host& host);
// Takes the head fields of a record just read, with their side effects: the grid follows a new
// sound velocity, a navigation fix goes to the track.
void ApplyHeadFields(Program& program, Host& host, const RecordHead& head);
void ClosePlayback(Program& program);
// Reads the next record and takes its values; true when its ping is to be formed (the caller
// runs the pipeline: PlaybackStep), false at the end of the file, for a skipped record or while
// no file is open.
bool ReadPlaybackRecord(Program& program, Host& host);
// Moves the Playback window's position mark to the current position (playback_window.cpp).
void UpdatePositionBar(Program& program, Host& host);

// Opens path as the playback file after CheckSonarFile (whose messages it shows): size, position 0,
// title "<program title> - <path>", ResetForNewFile. With a wrong extension nothing else changes;
// otherwise the current playback file is closed first, and a wrong data type leaves none open.
SonarFileCheck OpenPlaybackFile(Program& program, Host& host, const std::string& path);

// The open dialog for .Q91 files, for playback and (several at once) for conversion.
FileDialogRequest SonarFileDialogRequest(std::string_view title, bool multiple);
// Hides the Video Playback window if it is shown.
void CloseVideoPlaybackWindow(Host& host);

}  // namespace orvolt
