// Reading .Q91 files: the check on open and the record-by-record reader with its frame look-ahead.
//
// A file is a plain sequence of records, each possibly preceded by a video frame (a complete
// bitmap file image, 'B' 'M' then its little-endian total size). The reader trusts no stated
// size: a record whose stated sizes break the limits, or a frame whose stated size is below 54
// or above the 1,500,000-byte frame buffer, ends the file just as a short read does, because
// nothing after it can be located safely. A record that is whole but carries a ping buffer the
// decode refuses is skipped by its stated length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "datafiles/sonar_record.h"
#include "platform/host.h"

namespace orvolt {

inline constexpr std::string_view kProgramTitle = "Orvolt Multibeam Sonar";
inline constexpr std::string_view kOpenForPlaybackCaption = "Open a Sonar File For Playback";
inline constexpr std::string_view kWrongExtensionMessage = "File extension must be .Q91";
inline constexpr std::string_view kWrongDataTypeMessage = "Data type is incorrect --> check file format";

// Sequential bytes with a position: a file or, for tests and fuzzing, memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t Read(uint8_t* to, size_t count) = 0;  // fewer at the end
  virtual bool Seek(uint64_t offset) = 0;
  virtual uint64_t Tell() const = 0;
  virtual uint64_t Size() const = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* to, size_t count) override;
  bool Seek(uint64_t offset) override;
  uint64_t Tell() const override { return pos_; }
  uint64_t Size() const override { return bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t pos_ = 0;
};

class FileSource final : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override { Close(); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  size_t Read(uint8_t* to, size_t count) override;
  bool Seek(uint64_t offset) override;
  uint64_t Tell() const override;
  uint64_t Size() const override { return size_; }

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

// A record as read: its bytes (record size of them valid) and its parsed head.
struct RecordBuffer {
  std::array<uint8_t, kMaxRecordSize> bytes{};
  RecordHead head;
  // The record's bytes; never more than the buffer holds, whatever the head states.
  std::span<const uint8_t> Record() const {
    return {bytes.data(), std::min<size_t>(head.record_size, bytes.size())};
  }
};

enum class ReadStatus {
  Record,     // a whole record (and the frame before it, if any)
  EndOfFile,  // nothing more, or a short record or frame
  BadRecord,  // stated record sizes outside the limits; reading ends here
  BadFrame,   // stated frame size outside the limits; reading ends here
};

struct FrameLookAhead {
  ReadStatus status = ReadStatus::Record;  // Record: no frame, or a frame read whole
  bool present = false;
  uint32_t size = 0;
};

// Looks at the next two bytes; on 'B' 'M' reads the whole frame into frame, otherwise leaves
// the position where it was.
FrameLookAhead ReadFrameIfPresent(ByteSource& source, std::span<uint8_t, kFrameBufferSize> frame);
// The first 100 bytes of a record, parsed and checked against the size limits.
ReadStatus ReadRecordHead(ByteSource& source, RecordBuffer& record);
// The rest of the record after its head.
ReadStatus ReadRecordRest(ByteSource& source, RecordBuffer& record);

struct RecordRead {
  ReadStatus status = ReadStatus::EndOfFile;
  uint64_t offset = 0;  // where this read started: the frame, or the record when there is none
  uint64_t record_offset = 0;
  bool frame_present = false;
  uint32_t frame_size = 0;
};

// One whole step: frame look-ahead, head, rest.
RecordRead ReadNextRecord(ByteSource& source, RecordBuffer& record,
                          std::span<uint8_t, kFrameBufferSize> frame);

const char* ReadStatusText(ReadStatus status);

// Case-insensitive test for the .Q91 extension.
bool HasSonarFileExtension(std::string_view path);
// Whether the path ends in '.' and the extension, its letters in either case (extension given
// in capitals).
bool HasExtension(std::string_view path, std::string_view extension);
// 'Q', then '9' or '5', then '1' or 'K' (the current magic, a sibling format's and the mixed forms).
bool IsPlayableMagic(std::span<const uint8_t, 3> magic);
// Exactly 'Q' '9' '1': what the command line accepts.
bool IsCurrentMagic(std::span<const uint8_t, 3> magic);

enum class SonarFileCheck { Ok, WrongExtension, WrongDataType };

// The check on open, with its messages: a wrong extension is reported and nothing else changes;
// a wrong or unreadable magic is reported and the main window title says "No File".
SonarFileCheck CheckSonarFile(Host& host, WindowId main_window, const std::string& path);

}  // namespace orvolt
