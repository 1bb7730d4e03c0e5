// q91tool: make, summarise and dump .Q91 sonar data files.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "acquisition/head_protocol.h"
#include "args.h"
#include "platform/program_options.h"
#include "q91tool.h"

namespace q91tool {

// Reads the file record by record and hands each to visit, bad pings included, with the problem
// named or null. It ends when no further record can be read or when visit returns false. If the
// file does not open, opened keeps its default and nothing is visited.
WalkEnd WalkRecords(const std::string& path, const std::function<bool(const WalkedRecord&)>& visit) {
  WalkEnd end;
  orvolt::FileSource source;
  if (!source.Open(path)) return end;
  end.opened = true;
  end.file_size = source.Size();
  // Both buffers are reused for every record, so the pointers in a WalkedRecord hold good only
  // during the visit; a visitor that needs the bytes later has to copy them.
  auto record = std::make_unique<orvolt::RecordBuffer>();
  auto frame = std::make_unique<std::array<uint8_t, orvolt::kFrameBufferSize>>();
  for (long index = 0;; ++index) {
    const orvolt::RecordRead read = orvolt::ReadNextRecord(source, *record, *frame);
    if (read.status != orvolt::ReadStatus::Record) {
      end.status = read.status;
      // For a bad record the offset is where that record starts, past a frame that may come before
      // it.
      end.offset = read.status == orvolt::ReadStatus::BadRecord ? read.record_offset : read.offset;
      // A complete frame at the very end with no record after it is not damage. In a file of 5000
      // bytes, a frame of 1000 bytes read at 4000 puts the next record at 5000, the file size. The
      // offset is then moved to the end, so that callers comparing it with the size see no bytes
      // left unread.
      if (read.status == orvolt::ReadStatus::EndOfFile && read.frame_present &&
          read.record_offset == end.file_size && read.record_offset == read.offset + read.frame_size) {
        end.trailing_frame = true;
        end.offset = end.file_size;
      }
      return end;
    }
    const orvolt::RecordHead& head = record->head;
    const uint8_t* ping = record->bytes.data() + orvolt::kRecordHeadSize;
    // Playback expects the type the buffer itself names, so only a bad frame, size or terminator fails.
    const char* problem =
        orvolt::PingBufferProblem(ping, head.ping_buffer_size, head.ping_buffer_size >= 2 ? ping[1] : 0);
    if (!visit({index, &read, record.get(), problem})) {
      // The status Record marks a walk that the visitor stopped, as opposed to one that ran out or
      // hit damage.
      end.status = orvolt::ReadStatus::Record;
      end.offset = source.Tell();
      return end;
    }
  }
}

// Waits for the workers and, when standard error is a terminal, redraws the progress about every
// 100 ms. all_done has to become true in the end, or the join is never reached. Without a terminal
// it goes straight to the join, so logs get no progress lines.
void JoinShowingProgress(std::vector<std::thread>& workers, const std::function<bool()>& all_done,
                         const std::function<void()>& draw) {
  const bool progress = ::isatty(STDERR_FILENO) != 0;
  while (progress && !all_done()) {
    draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (std::thread& worker : workers) worker.join();
  if (progress) {
    // The loop can end before the last counts were shown, so they are drawn once more after the
    // join, and the newline keeps later messages off that line.
    draw();
    std::fputc('\n', stderr);
  }
}

// Changes only the settings passed in. Both addresses become the loopback address, so traffic sent
// to either stays on this machine.
void PlayFileOffline(orvolt::Settings& s) {
  s.ip_address_sonar1 = "127.0.0.1";
  s.ip_address_output1 = "127.0.0.1";
  s.data_output_type = 0;
  s.run_mode = orvolt::RunMode::File;
  s.previous_run_mode = orvolt::RunMode::File;
}

}  // namespace q91tool

namespace {

constexpr const char* kUsage =
    "Usage: q91tool COMMAND [OPTIONS] FILE...\n"
    "Makes, inspects, converts, renders and exports .Q91 sonar data files, through the\n"
    "program's own reader and ping pipeline, without a screen and without sending anything.\n"
    "\n"
    "Commands:\n"
    "  gen   write a simulated .Q91 file           (q91tool gen --help)\n"
    "  info  summarise a .Q91 file                 (q91tool info --help)\n"
    "  dump  print every header field of records   (q91tool dump --help)\n"
    "  convert  make .Q9P or .Q9B output files     (q91tool convert --help)\n"
    "  render   write the display image as a PNG   (q91tool render --help)\n"
    "  export   georeferenced profile points as CSV, JSON, GeoPackage or GeoJSON (q91tool export --help)\n"
    "  grid     a bathymetry grid as a GeoTIFF     (q91tool grid --help)\n"
    "  navplot  write the track plot as a PNG      (q91tool navplot --help)\n"
    "  waterfall  write a sidescan or echo sounder waterfall as a PNG (q91tool waterfall --help)\n"
    "\n"
    "Options:\n"
    "  --help     this text (COMMAND --help: that command's options)\n"
    "  --version  the version\n"
    "\n"
    "Every command refuses an input that is missing, unreadable, a directory, empty or without\n"
    "one valid record, with one line naming it and the reason on standard error, writes nothing\n"
    "for it, and exits 1. Damage after the valid records is skipped and named (bytes and offset);\n"
    "--strict makes it exit 1 too. A usage error names the argument and exits 2. Settings come\n"
    "from Orvolt.INI in the current directory, which no command rewrites.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return orvolt::UsageError("q91tool", "a COMMAND is needed");
  // Only the first argument is looked at here, so "q91tool grid --help" goes on to Grid and prints
  // that command's own text.
  if (const auto answered = orvolt::AnswerHelpOrVersion(std::span(argv + 1, 1), "q91tool", kUsage))
    return *answered;
  const char* command = argv[1];
  if (!std::strcmp(command, "-h") || !std::strcmp(command, "help")) return q91tool::Usage(kUsage, 0);
  // Each command gets the arguments after its name: for "q91tool info a.Q91" Info sees argc 1 and
  // argv[0] "a.Q91", with no program name in front. Its return value becomes the exit code.
  if (!std::strcmp(command, "gen")) return q91tool::Gen(argc - 2, argv + 2);
  if (!std::strcmp(command, "info")) return q91tool::Info(argc - 2, argv + 2);
  if (!std::strcmp(command, "dump")) return q91tool::Dump(argc - 2, argv + 2);
  if (!std::strcmp(command, "convert")) return q91tool::Convert(argc - 2, argv + 2);
  if (!std::strcmp(command, "render")) return q91tool::Render(argc - 2, argv + 2);
  if (!std::strcmp(command, "export")) return q91tool::Export(argc - 2, argv + 2);
  if (!std::strcmp(command, "grid")) return q91tool::Grid(argc - 2, argv + 2);
  if (!std::strcmp(command, "navplot")) return q91tool::Navplot(argc - 2, argv + 2);
  if (!std::strcmp(command, "waterfall")) return q91tool::Waterfall(argc - 2, argv + 2);
  // Reached only when no command matched; a leading dash decides whether the message speaks of an
  // option or a command.
  return orvolt::UsageError(
      "q91tool", std::string(command[0] == '-' ? "unknown option " : "unknown command ") + command);
}
