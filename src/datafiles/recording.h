// Recording, copying and the automatic file names.
//
// Recording writes every valid live ping to a new .Q91 file, with a video frame after every n-th
// record while a camera runs; copying appends every record playback reads to a second file, so a
// stretch of a recording can be cut out. The main window title says what is written and how much.
//
// Nothing on disk is ever replaced by an automatic name: a name already in use moves on to the
// next free one (Date-Number goes on past 9999, a second Date-Time name within one second gets
// "-2", "-3", ...). A write that fails (full disk, file size limit, device error) stops the
// recording or the copy with a message; the part of the record or frame that did reach the file
// is cut off again, so the file ends with the last whole record and everything before it plays.
//
// Threads. Records are written on the link thread (RecordPing, pipeline step 2, under the state
// mutex the link holds for the pipeline run) while the main thread starts and stops recording.
// Everything in RecordingState but the copy is read and changed only under RecordingState::lock,
// so the close in StopRecording can never overlap a record write, whichever thread stops it
// (a menu command, leaving Head mode, the main window's close). The lock is a leaf: nothing
// called under it takes a lock of the program's, so it nests inside the state mutex. A write
// failure on the link thread is not shown there (a message box would wait for the main thread
// while the link holds the state mutex): the link posts kRecordingStoppedNotice to the main
// window, whose procedure shows the message (ShowRecordingStopped). The copy belongs to File
// mode, where playback and every command run on the main thread: it needs no lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "datafiles/sonar_record.h"
#include "platform/clock.h"
#include "platform/graphics.h"

namespace orvolt {

struct Program;
class Host;

inline constexpr std::string_view kRecordingCaption = "Open a Sonar File For Recording";
inline constexpr std::string_view kCopyingDialogTitle = "Open a Sonar File For Copying";
inline constexpr std::string_view kCopyingCaption = "Copy a Sonar File";
inline constexpr std::string_view kCloseCopyCaption = "Close Copy File";
inline constexpr std::string_view kRecordStartText = "&Record Start...";
inline constexpr std::string_view kRecordStopText = "&Record Stop...";
inline constexpr std::string_view kCopyStartText = "&Copy Start...";
inline constexpr std::string_view kCopyStopText = "&Copy Stop...";

// Posted by the link thread as a Command to the main window when a write error stopped the
// recording; not a menu item.
inline constexpr int kRecordingStoppedNotice = 0x7F00;

// The 14-byte bitmap file header the recorder puts before a captured frame.
inline constexpr size_t kBitmapFileHeaderSize = 14;
inline constexpr size_t kBitmapInfoHeaderSize = 40;

// The live camera as the recorder sees it; set by the capture window while it runs, null
// otherwise. CopyFrame is called on the link thread.
class VideoFrameSource {
 public:
  virtual ~VideoFrameSource() = default;
  // Width and height of the capture format.
  virtual Size FrameSize() const = 0;
  // Copies the current frame, a 40-byte bitmap information header and its pixels, into to;
  // returns the bytes copied, 0 when there is no frame to be had.
  virtual size_t CopyFrame(std::span<uint8_t> to) = 0;
};

// A .Q91 file being written: the recording or the copy.
struct WrittenFile {
  bool on = false;
  int fd = -1;
  std::string name;
  int64_t bytes_written = 0;     // whole records and frames; the file's size
  int64_t kilobytes_shown = -1;  // the value in the title; -1 before the first
  std::string title;             // the title as last set, kept so that a new one reuses its room
};

struct RecordingState {
  std::mutex lock;  // guards everything here but copy (see the file's comment)
  WrittenFile record;
  int frame_counter = 0;
  VideoFrameSource* video = nullptr;
  // The frame going out with this record: file header, information header, pixels; sized once.
  std::unique_ptr<std::array<uint8_t, kFrameBufferSize>> frame =
      std::make_unique<std::array<uint8_t, kFrameBufferSize>>();
  std::string stopped_message;  // why a write error stopped the recording; shown by the main thread

  WrittenFile copy;
};

// The automatic names, lower-cased. Date-Number: "ddmmmyyyy-nnnn.q91", numbered one above the
// highest number among the day's names in directory (case aside, "????" any four characters read
// as their leading digits), 9999 at most. Date-Time: "ddmmmyyyy-hhmmss.q91". Each takes the
// number of names found taken before it: Date-Number then counts on from its number (past 9999
// too), Date-Time appends "-2", "-3", ... before the extension.
unsigned long NextNumber(const LocalTime& now, const std::string& directory);
std::string NumberedName(const LocalTime& now, unsigned long number);
std::string NextNumberedName(const LocalTime& now, const std::string& directory);
std::string TimedName(const LocalTime& now, int taken = 0);

// Every how many records a frame goes out: trunc(1 / (rate x period) + 0.5) within 1..100, the
// period in seconds being the measured one (1 s while none has been measured).
int FrameInterval(float record_video_rate, int measured_ping_period_ms);

// Record Start: the automatic name or the save dialog; returns whether recording started.
bool StartRecording(Program& program, Host& host);
void StopRecording(Program& program, Host& host);
bool IsRecording(RecordingState& recording);
// Pipeline step 2 for a valid live ping: the record, and its frame when one is due.
void RecordPing(Program& program, Host& host);
// The message of a recording that a write error stopped, if one is waiting (main thread).
void ShowRecordingStopped(RecordingState& recording, Host& host);

bool StartCopying(Program& program, Host& host);
void StopCopying(Program& program, Host& host);
// Appends a record playback read, then the frame read with it (may be empty); a failed write
// stops the copy with a message.
void CopyRecord(Program& program, Host& host, std::span<const uint8_t> record, std::span<const uint8_t> frame);

// "<program title> - Recording to <name> - <k> kB" and "... - Copying to ...", set only when
// the whole kilobytes changed.
void ShowRecordingTitle(WrittenFile& record, Host& host);
void ShowCopyingTitle(WrittenFile& copy, Host& host);

}  // namespace orvolt
