/*
 * Judges a path in two passes. The first uses plain system calls, so that a missing file, a
 * directory or an empty file is refused with its own reason, and reads three bytes to test the
 * magic. The second goes through the file record by record, counting those the decode takes and
 * those it refuses, until the reader stops; the bytes behind that point are noted as damage unless
 * a whole trailing frame accounts for them.
 */
#include "datafiles/sonar_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "model/ping_buffer.h"
#include "datafiles/sonar_file.h"
#include "platform/program_options.h"

namespace orvolt {

namespace {

// The first three bytes, or the system's reason why they cannot be read.
std::string ReadMagic(const std::string& path, std::array<uint8_t, 3>& magic, uint64_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemReason(errno);
  struct stat st {};
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = SystemReason(errno);
  } else if (S_ISDIR(st.st_mode)) {
    // Opening a directory for reading succeeds, so its reason has to be supplied here.
    problem = SystemReason(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else if (st.st_size == 0) {
    problem = "empty file";
  } else {
    size = uint64_t(st.st_size);
    const ssize_t n = ::read(fd, magic.data(), magic.size());
    if (n < 0)
      problem = SystemReason(errno);
    else if (n < 3)
      problem = "not a .Q91 sonar data file (too short)";
  }
  ::close(fd);
  return problem;
}

}  // namespace

SonarInput CheckSonarInput(const std::string& path, bool current_format_only) {
  SonarInput input;
  std::array<uint8_t, 3> magic{};
  input.problem = ReadMagic(path, magic, input.size);
  if (!input.problem.empty()) return input;
  if (current_format_only ? !IsCurrentMagic(magic) : !IsPlayableMagic(magic)) {
    input.problem = "not a .Q91 sonar data file";
    return input;
  }
  FileSource source;
  if (!source.Open(path)) {
    input.problem = SystemReason(errno);
    return input;
  }
  // The frame buffer alone takes 1,500,000 bytes, too much for the stack.
  auto record = std::make_unique<RecordBuffer>();
  auto frame = std::make_unique<std::array<uint8_t, kFrameBufferSize>>();
  for (;;) {
    const RecordRead read = ReadNextRecord(source, *record, *frame);
    if (read.status != ReadStatus::Record) {
      // The recorder writes a frame before its record, so a file may end with a whole frame.
      const bool trailing_frame = read.status == ReadStatus::EndOfFile && read.frame_present &&
                                  read.record_offset == input.size &&
                                  read.record_offset == read.offset + read.frame_size;
      // A read that starts at the file's size is the normal end. With three 8192-byte records cut
      // to 20000 bytes, the third read starts at 16384 and leaves 3616 bytes as damage.
      if (read.offset < input.size && !trailing_frame) {
        input.damage_offset = read.offset;
        input.damage_bytes = input.size - read.offset;
      }
      break;
    }
    const RecordHead& head = record->head;
    const uint8_t* ping = record->bytes.data() + kRecordHeadSize;
    // A ping buffer shorter than two bytes has no byte 1; what lies there belongs to the floats
    // behind it, so 0 is passed instead.
    if (PingBufferProblem(ping, head.ping_buffer_size, head.ping_buffer_size >= 2 ? ping[1] : 0))
      ++input.skipped_records;
    else
      ++input.valid_records;
  }
  if (input.valid_records == 0) input.problem = "no valid record in this .Q91 sonar data file";
  return input;
}

std::string SonarInputDamage(const SonarInput& input) {
  std::string text;
  if (input.damage_offset)
    text = std::to_string(input.damage_bytes) + " bytes at offset " + std::to_string(*input.damage_offset) +
           " skipped (a cut-off or damaged record)";
  if (input.skipped_records > 0) {
    if (!text.empty()) text += "; ";
    text += std::to_string(input.skipped_records) + " damaged records skipped";
  }
  return text;
}

}  // namespace orvolt
