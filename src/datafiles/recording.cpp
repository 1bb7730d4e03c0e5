#include "datafiles/recording.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "datafiles/playback.h"
#include "datafiles/sonar_file.h"
#include "model/menu_ids.h"
#include "platform/byte_order.h"
#include "platform/file_write.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr std::string_view kRecordingStoppedCaption = "Recording Stopped";
constexpr std::string_view kCopyingStoppedCaption = "Copying Stopped";
constexpr std::string_view kCopyOverPlayedFile = "The copy cannot be written over the file being played";
constexpr std::string_view kNameExtension = ".q91";
constexpr size_t kNumberLength = 4;  // the "????" of the day's names
// Names tried before an automatic name gives up; each taken one costs one failed open.
constexpr int kNameAttempts = 10000;

// "ddmmmyyyy-", lower case, cut from the clock's date text "dd-MMM-yyyy".
std::string NameStem(const LocalTime& now) {
  const ClockTexts clock = FormatClockTexts(RecordTimeOf(now));
  const char* d = clock.date.data();
  std::string stem{d[0], d[1], d[3], d[4], d[5], d[7], d[8], d[9], d[10], '-'};
  for (char& c : stem) c = char(std::tolower(static_cast<unsigned char>(c)));
  return stem;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

FileDialogRequest SaveRequest(std::string_view title) {
  FileDialogRequest request = SonarFileDialogRequest(title, false);
  request.must_exist = false;
  request.overwrite_prompt = true;
  return request;
}

// A new file that replaces nothing: -1 when the name is taken or cannot be created.
int CreateNew(const std::string& name) {
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

// The automatic name of the selected kind, moved on past every name in use.
int CreateAutomaticFile(const Program& program, std::string& name) {
  const LocalTime now = CurrentLocalTime();
  const bool timed = program.settings.auto_filename_type == 1;
  std::string directory;
  unsigned long number = 0;
  if (timed) {
    // Timed names go to the start directory; the current directory is never changed, so the
    // program's other relative paths keep their meaning.
    directory = program.settings_file.start_directory.empty() ? "." : program.settings_file.start_directory;
    if (directory.back() != '/') directory += '/';
  } else {
    number = NextNumber(now, ".");
  }
  for (int taken = 0; taken < kNameAttempts; ++taken) {
    name = timed ? directory + TimedName(now, taken) : NumberedName(now, number + unsigned(taken));
    const int fd = CreateNew(name);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Appends a whole record or frame and counts it; on a failed write cuts off the part that went,
// so the file still ends with the last whole record. Returns 0 or the write's errno.
int Append(WrittenFile& file, std::span<const uint8_t> bytes) {
  const WriteOutcome outcome = WriteFully(file.fd, bytes);
  if (outcome.Whole(bytes.size())) {
    file.bytes_written += int64_t(bytes.size());
    return 0;
  }
  if (outcome.written > 0) {
    // Should the cut fail as well, the reader stops at the partial record: nothing whole is lost.
    [[maybe_unused]] const int cut = ::ftruncate(file.fd, off_t(file.bytes_written));
  }
  return outcome.error != 0 ? outcome.error : EIO;
}

std::string WriteFailureText(std::string_view what, const WrittenFile& file, int error) {
  std::string text(what);
  text.append(": could not write to ").append(file.name).append(" (");
  text.append(std::generic_category().message(error)).append(")");
  return text;
}

void CloseFile(WrittenFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  file.on = false;
}

void ShowKilobyteTitle(WrittenFile& file, Host& host, std::string_view doing) {
  const int64_t k = file.bytes_written / 1024;
  if (k == file.kilobytes_shown) return;
  file.kilobytes_shown = k;
  char kilobytes[32];
  std::snprintf(kilobytes, sizeof kilobytes, "%d kB", int(k));
  file.title.assign(kProgramTitle).append(doing).append(file.name).append(" - ").append(kilobytes);
  host.SetWindowTitle(kMainWindow, file.title);
}

// Marks the file open for writing from its start and titles the main window.
void BeginFile(WrittenFile& file, int fd, std::string name, Host& host, std::string_view doing) {
  file.on = true;
  file.fd = fd;
  file.name = std::move(name);
  file.bytes_written = 0;
  file.kilobytes_shown = -1;
  file.title.assign(kProgramTitle).append(doing).append(file.name);
  host.SetWindowTitle(kMainWindow, file.title);
}

// Under the lock: stops the recording and titles the main window as at a stop.
void EndRecording(RecordingState& recording, MenuModel& menu, Host& host) {
  CloseFile(recording.record);
  host.SetWindowTitle(kMainWindow, kProgramTitle);
  menu.SetText(kMenuRecordStart, std::string(kRecordStartText));
}

// Under the lock: a write error stopped the recording; the main thread is told.
void StopRecordingOnError(RecordingState& recording, MenuModel& menu, Host& host, int error) {
  recording.stopped_message = WriteFailureText("Recording stopped", recording.record, error);
  EndRecording(recording, menu, host);
  host.PostMessage(Message{MessageType::Command, kMainWindow, kRecordingStoppedNotice});
}

void EndCopying(Program& program, Host& host) {
  CloseFile(program.recording.copy);
  host.SetWindowTitle(kMainWindow, std::string(kProgramTitle) + " - Playback of " + program.playback.name);
  program.menu.SetText(kMenuCopyStart, std::string(kCopyStartText));
}

// The captured frame in the frame buffer behind a bitmap file header; its size, or 0 when there
// is none or it would not fit the frame buffer a reader has.
size_t CaptureFrame(RecordingState& recording) {
  std::array<uint8_t, kFrameBufferSize>& buffer = *recording.frame;
  uint8_t* b = buffer.data();
  const size_t copied =
      recording.video->CopyFrame(std::span<uint8_t>(buffer).subspan(kBitmapFileHeaderSize));
  if (copied < kBitmapInfoHeaderSize) return 0;
  const uint32_t image = LoadLE32(b + kBitmapFileHeaderSize + 20);  // the header's image size
  if (image > kFrameBufferSize - kFrameHeaderSize || copied < kBitmapInfoHeaderSize + image) return 0;
  const uint32_t total = image + uint32_t(kFrameHeaderSize);
  b[0] = 'B';
  b[1] = 'M';
  StoreLE32(b + 2, total);
  StoreLE32(b + 6, 0);
  StoreLE32(b + 10, uint32_t(kFrameHeaderSize));
  return total;
}

}  // namespace

unsigned long NextNumber(const LocalTime& now, const std::string& directory) {
  const std::string stem = NameStem(now);
  unsigned long highest = 0;
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() != stem.size() + kNumberLength + kNameExtension.size()) continue;
      if (!EqualIgnoringCase(name.substr(0, stem.size()), stem)) continue;
      if (!EqualIgnoringCase(name.substr(name.size() - kNameExtension.size()), kNameExtension)) continue;
      unsigned long n = 0;
      for (char c : name.substr(stem.size(), kNumberLength)) {
        if (c < '0' || c > '9') break;
        n = n * 10 + unsigned(c - '0');
      }
      highest = std::max(highest, n);
    }
    ::closedir(dir);
  }
  return std::min(highest + 1, 9999ul);
}

std::string NumberedName(const LocalTime& now, unsigned long number) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%04lu", number);
  return NameStem(now).append(digits).append(kNameExtension);
}

std::string NextNumberedName(const LocalTime& now, const std::string& directory) {
  return NumberedName(now, NextNumber(now, directory));
}

std::string TimedName(const LocalTime& now, int taken) {
  const ClockTexts clock = FormatClockTexts(RecordTimeOf(now));
  const char* t = clock.time.data();
  std::string name = NameStem(now).append({t[0], t[1], t[3], t[4], t[6], t[7]});
  if (taken > 0) name.append("-").append(std::to_string(taken + 1));
  return name.append(kNameExtension);
}

int FrameInterval(float record_video_rate, int measured_ping_period_ms) {
  const double period_s = measured_ping_period_ms > 0 ? measured_ping_period_ms * 0.001 : 1.0;
  const double n = 1.0 / (double(record_video_rate) * period_s) + 0.5;
  if (!(n >= 1.0)) return 1;
  if (n >= 100.0) return 100;
  return int(n);
}

bool IsRecording(RecordingState& recording) {
  std::lock_guard lock(recording.lock);
  return recording.record.on;
}

bool StartRecording(Program& program, Host& host) {
  RecordingState& recording = program.recording;
  if (IsRecording(recording)) return false;
  std::string name;
  int fd = -1;
  if (program.settings.auto_filename) {
    fd = CreateAutomaticFile(program, name);
  } else {
    const std::optional<std::string> chosen = host.SaveFileDialog(kMainWindow, SaveRequest(kRecordingCaption));
    if (!chosen || chosen->empty()) return false;
    // The path keeps its case: on this system a lower-cased name is another file.
    name = *chosen;
    if (!HasSonarFileExtension(name)) {
      host.ShowMessage(kMainWindow, kWrongExtensionMessage, kRecordingCaption, MessageIcon::Warning);
      return false;
    }
    // The dialog has asked before an existing file is replaced.
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (fd < 0) return false;

  std::lock_guard lock(recording.lock);
  BeginFile(recording.record, fd, std::move(name), host, " - Recording to ");
  program.menu.SetText(kMenuRecordStart, std::string(kRecordStopText));
  return true;
}

void StopRecording(Program& program, Host& host) {
  RecordingState& recording = program.recording;
  std::lock_guard lock(recording.lock);
  if (recording.record.on) EndRecording(recording, program.menu, host);
}

void RecordPing(Program& program, Host& host) {
  RecordingState& recording = program.recording;
  std::lock_guard lock(recording.lock);
  WrittenFile& file = recording.record;
  if (!file.on) return;

  const Settings& settings = program.settings;
  bool frame_due = false;
  if (recording.video != nullptr && settings.record_video) {
    const int every = FrameInterval(settings.record_video_rate, program.timing.measured_ping_period_ms);
    if (++recording.frame_counter >= every) {
      frame_due = true;
      recording.frame_counter = 0;
    }
  }
  // The frame is taken before the record is written, so the record's marker says whether one
  // really follows.
  size_t frame_size = 0;
  uint32_t marker = 0;
  if (frame_due) {
    frame_size = CaptureFrame(recording);
    const Size format = recording.video->FrameSize();
    if (frame_size > 0)
      marker = uint32_t(std::max(format.width, 0)) * uint32_t(std::max(format.height, 0)) * 3 +
               uint32_t(kFrameHeaderSize);
  }

  const size_t size = BuildCurrentRecord(program, RecordTimeOf(program.timing.ping_clock), marker);
  int error = Append(file, std::span<const uint8_t>(program.record_out.data(), size));
  if (error == 0 && frame_size > 0)
    error = Append(file, std::span<const uint8_t>(recording.frame->data(), frame_size));
  if (error != 0) return StopRecordingOnError(recording, program.menu, host, error);
  ShowRecordingTitle(file, host);
}

void ShowRecordingStopped(RecordingState& recording, Host& host) {
  std::string text;
  {
    std::lock_guard lock(recording.lock);
    text.swap(recording.stopped_message);
  }
  if (!text.empty()) host.ShowMessage(kMainWindow, text, kRecordingStoppedCaption, MessageIcon::Warning);
}

bool StartCopying(Program& program, Host& host) {
  WrittenFile& copy = program.recording.copy;
  if (copy.on) return false;
  const std::optional<std::string> chosen = host.SaveFileDialog(kMainWindow, SaveRequest(kCopyingDialogTitle));
  if (!chosen || chosen->empty()) return false;
  const std::string& name = *chosen;
  if (!HasSonarFileExtension(name)) {
    host.ShowMessage(kMainWindow, kWrongExtensionMessage, kCopyingCaption, MessageIcon::Warning);
    return false;
  }
  // Creating the copy empties the file it names: never the one being played.
  struct stat target {};
  struct stat played {};
  if (program.playback.open && ::stat(name.c_str(), &target) == 0 &&
      ::stat(program.playback.name.c_str(), &played) == 0 && target.st_dev == played.st_dev &&
      target.st_ino == played.st_ino) {
    host.ShowMessage(kMainWindow, kCopyOverPlayedFile, kCopyingCaption, MessageIcon::Warning);
    return false;
  }
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  BeginFile(copy, fd, name, host, " - Copying to ");
  program.menu.SetText(kMenuCopyStart, std::string(kCopyStopText));
  return true;
}

void StopCopying(Program& program, Host& host) {
  WrittenFile& copy = program.recording.copy;
  if (!copy.on) return;
  host.ShowMessage(kMainWindow, copy.name, kCloseCopyCaption, MessageIcon::None);
  EndCopying(program, host);
}

void CopyRecord(Program& program, Host& host, std::span<const uint8_t> record, std::span<const uint8_t> frame) {
  WrittenFile& copy = program.recording.copy;
  if (!copy.on) return;
  int error = Append(copy, record);
  if (error == 0 && !frame.empty()) error = Append(copy, frame);
  if (error != 0) {
    const std::string text = WriteFailureText("Copying stopped", copy, error);
    EndCopying(program, host);
    host.ShowMessage(kMainWindow, text, kCopyingStoppedCaption, MessageIcon::Warning);
    return;
  }
  ShowCopyingTitle(copy, host);
}

void ShowRecordingTitle(WrittenFile& record, Host& host) {
  ShowKilobyteTitle(record, host, " - Recording to ");
}

void ShowCopyingTitle(WrittenFile& copy, Host& host) {
  ShowKilobyteTitle(copy, host, " - Copying to ");
}

}  // namespace orvolt
