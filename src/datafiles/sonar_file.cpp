/*
 * Steps through a sonar file over any byte source, memory or disk, and checks a file's name and
 * first bytes before playback. ReadNextRecord drives the reading: it looks for a video frame, then
 * reads the record's head, then the rest whose length the head states. Each stage starts where the
 * one before left the source's position, so their order is fixed. The first status other than
 * Record ends the step and goes back to the caller.
 */
#include "datafiles/sonar_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/byte_order.h"

namespace orvolt {

size_t MemorySource::Read(uint8_t* to, size_t count) {
  const size_t n = pos_ >= bytes_.size() ? 0 : std::min<size_t>(count, bytes_.size() - pos_);
  if (n != 0) std::memcpy(to, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

bool MemorySource::Seek(uint64_t offset) {
  // An offset equal to the size is accepted and the next Read returns 0; one byte further is
  // refused and the position stays.
  if (offset > bytes_.size()) return false;
  pos_ = offset;
  return true;
}

bool FileSource::Open(const std::string& path) {
  // The old file is closed first, so a failed open leaves the source closed with size 0, not on
  // the earlier file.
  Close();
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) return false;
  struct stat st {};
  size_ = fstat(fileno(file_), &st) == 0 ? uint64_t(st.st_size) : 0;
  return true;
}

void FileSource::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
}

size_t FileSource::Read(uint8_t* to, size_t count) {
  return file_ ? std::fread(to, 1, count, file_) : 0;
}

bool FileSource::Seek(uint64_t offset) {
  // Unlike the memory source, seeking past the end of a file succeeds here; the Read that follows
  // then comes up short.
  return file_ && fseeko(file_, off_t(offset), SEEK_SET) == 0;
}

uint64_t FileSource::Tell() const {
  if (file_ == nullptr) return 0;
  const off_t at = ftello(file_);
  return at < 0 ? 0 : uint64_t(at);
}

FrameLookAhead ReadFrameIfPresent(ByteSource& source, std::span<uint8_t, kFrameBufferSize> frame) {
  FrameLookAhead result;
  const uint64_t start = source.Tell();
  uint8_t mark[2];
  if (source.Read(mark, 2) != 2 || mark[0] != 'B' || mark[1] != 'M') {
    // Going back matters after a short read too: with one byte left, that byte is consumed by the
    // test and has to be given back.
    source.Seek(start);
    return result;
  }
  result.present = true;
  std::memcpy(frame.data(), mark, 2);
  if (source.Read(frame.data() + 2, kFrameHeaderSize - 2) != kFrameHeaderSize - 2) {
    result.status = ReadStatus::EndOfFile;
    return result;
  }
  result.size = LoadLE32(frame.data() + 2);
  if (result.size < kFrameHeaderSize || result.size > kFrameBufferSize) {
    result.status = ReadStatus::BadFrame;
    return result;
  }
  // The stated size counts the header already read: a size of 1054 leaves 1000 bytes, and 54
  // leaves none, which still counts as a whole frame.
  const size_t rest = result.size - kFrameHeaderSize;
  if (source.Read(frame.data() + kFrameHeaderSize, rest) != rest) result.status = ReadStatus::EndOfFile;
  return result;
}

ReadStatus ReadRecordHead(ByteSource& source, RecordBuffer& record) {
  // On a short read the head keeps the previous record's values although the bytes are partly
  // overwritten, so use it only after another status.
  if (source.Read(record.bytes.data(), kRecordHeadSize) != kRecordHeadSize) return ReadStatus::EndOfFile;
  record.head =
      ParseRecordHead(std::span<const uint8_t, kRecordHeadSize>(record.bytes.data(), kRecordHeadSize));
  return RecordSizesValid(record.head) ? ReadStatus::Record : ReadStatus::BadRecord;
}

ReadStatus ReadRecordRest(ByteSource& source, RecordBuffer& record) {
  // Needs a head that ReadRecordHead has accepted: the subtraction is unsigned, and a record size
  // below the head's would wrap to a huge count.
  const size_t rest = size_t(record.head.record_size) - kRecordHeadSize;
  return source.Read(record.bytes.data() + kRecordHeadSize, rest) == rest ? ReadStatus::Record
                                                                          : ReadStatus::EndOfFile;
}

RecordRead ReadNextRecord(ByteSource& source, RecordBuffer& record,
                          std::span<uint8_t, kFrameBufferSize> frame) {
  RecordRead read;
  read.offset = source.Tell();
  const FrameLookAhead look = ReadFrameIfPresent(source, frame);
  read.frame_present = look.present;
  read.frame_size = look.size;
  // With a 1000-byte frame at offset 0 this is 1000; without a frame it equals offset. After a
  // failed frame it is merely where reading stopped.
  read.record_offset = source.Tell();
  if (look.status != ReadStatus::Record) {
    read.status = look.status;
    return read;
  }
  read.status = ReadRecordHead(source, record);
  if (read.status == ReadStatus::Record) read.status = ReadRecordRest(source, record);
  return read;
}

const char* ReadStatusText(ReadStatus status) {
  switch (status) {
    case ReadStatus::Record:
      return "record";
    case ReadStatus::EndOfFile:
      return "end of file";
    case ReadStatus::BadRecord:
      return "record sizes out of limits";
    case ReadStatus::BadFrame:
      return "video frame size out of limits";
  }
  return "?";
}

bool HasExtension(std::string_view path, std::string_view extension) {
  // The extra one is for the dot; without this test the subtraction below would wrap on a short
  // path.
  if (path.size() < extension.size() + 1) return false;
  const std::string_view tail = path.substr(path.size() - extension.size() - 1);
  if (tail[0] != '.') return false;
  for (size_t i = 0; i < extension.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(tail[i + 1])) != extension[i]) return false;
  return true;
}

bool HasSonarFileExtension(std::string_view path) {
  return HasExtension(path, "Q91");
}

bool IsPlayableMagic(std::span<const uint8_t, 3> m) {
  return m[0] == 'Q' && (m[1] == '9' || m[1] == '5') && (m[2] == '1' || m[2] == 'K');
}

bool IsCurrentMagic(std::span<const uint8_t, 3> m) {
  return m[0] == 'Q' && m[1] == '9' && m[2] == '1';
}

SonarFileCheck CheckSonarFile(Host& host, WindowId main_window, const std::string& path) {
  if (!HasSonarFileExtension(path)) {
    host.ShowMessage(main_window, kWrongExtensionMessage, kOpenForPlaybackCaption, MessageIcon::Warning);
    return SonarFileCheck::WrongExtension;
  }
  std::array<uint8_t, 3> magic{};
  FileSource file;
  const bool read = file.Open(path) && file.Read(magic.data(), 3) == 3;
  // Closed before any message is shown, so the file is not held open while the user answers.
  file.Close();
  if (!read || !IsPlayableMagic(magic)) {
    host.ShowMessage(main_window, kWrongDataTypeMessage, kOpenForPlaybackCaption, MessageIcon::Warning);
    host.SetWindowTitle(main_window, std::string(kProgramTitle) + " - [No File]");
    return SonarFileCheck::WrongDataType;
  }
  return SonarFileCheck::Ok;
}

}  // namespace orvolt
