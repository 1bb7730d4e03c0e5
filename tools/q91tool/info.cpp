// q91tool info: what a file holds and where it is damaged.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "acquisition/head_protocol.h"
#include "args.h"
#include "q91tool.h"

namespace q91tool {

namespace {

constexpr const char* kInfoUsage =
    "usage: q91tool info FILE.Q91\n"
    "Prints the record count by data type, the time span, head ranges, frequencies, video frames\n"
    "and every record playback would skip or stop at, with its offset.\n"
    "Exit status: 0 for a clean file, 1 when bad records were found or the file is not a readable\n"
    ".Q91 file with a valid record (named with the reason on standard error), 2 for a usage error.\n";

// The date and time fields have a fixed size and may fill it without a closing NUL, so strnlen
// stops at whichever comes first. The hundredths are taken as exactly three characters.
std::string TimeText(const orvolt::RecordHead& h) {
  return std::string(h.date_text.data(), strnlen(h.date_text.data(), h.date_text.size())) + " " +
         std::string(h.time_text.data(), strnlen(h.time_text.data(), h.time_text.size())) +
         std::string(h.hundredths.data(), 3);
}

// A set is sorted and free of duplicates, so 20, 5, 10 and 5 come out as "5, 10, 20".
template <typename T>
std::string Join(const std::set<T>& values) {
  std::string out;
  for (const T& v : values) out += (out.empty() ? "" : ", ") + std::to_string(v);
  return out.empty() ? "none" : out;
}

}  // namespace

// Walks the whole file first and prints afterwards, so the totals can stand above the list of bad
// records.
int Info(int argc, char** argv) {
  const Args args(argc, argv, {"help"});
  if (args.Has("help")) return Usage(kInfoUsage, 0);
  if (const std::string problem = args.UsageProblem({"help"}); !problem.empty())
    return UsageError("info", problem);
  if (args.Positional().size() != 1) return UsageError("info", "one FILE.Q91 is needed");
  const std::string path = args.Positional()[0];
  if (!CheckInput("info", path).empty()) return 1;

  long records = 0, frames = 0;
  std::map<int, long> by_type;
  std::set<int> ranges, frequencies;
  std::string first_time, last_time;
  std::vector<std::string> bad;
  const WalkEnd end = WalkRecords(path, [&](const WalkedRecord& w) {
    const orvolt::RecordHead& h = w.record->head;
    const uint8_t* ping = w.record->bytes.data() + orvolt::kRecordHeadSize;
    ++records;
    // Records, frames and times are counted before the ping is judged, so a bad record is included
    // in all three.
    if (w.read->frame_present) ++frames;
    if (first_time.empty()) first_time = TimeText(h);
    // The span follows the file's order: it is the first and the last record's time, not the
    // smallest and the largest.
    last_time = TimeText(h);
    // The type and range bytes below are read only once the ping has passed this check. Returning
    // true carries the walk on to the next record.
    if (w.ping_problem != nullptr) {
      bad.push_back("record " + std::to_string(w.index) + " at offset " +
                    std::to_string(w.read->record_offset) + ": " + w.ping_problem + " (skipped by playback)");
      return true;
    }
    ++by_type[ping[1]];
    ranges.insert(orvolt::DecodeRangeCode(ping[7]));
    // A stored zero is reported as 260 kHz.
    frequencies.insert(h.frequency_khz == 0 ? 260 : h.frequency_khz);
    return true;
  });
  if (!end.opened) return 1;
  if (end.status != orvolt::ReadStatus::EndOfFile)
    bad.push_back(std::string("offset ") + std::to_string(end.offset) + ": " +
                  orvolt::ReadStatusText(end.status) + " (playback treats it as the end of the file; " +
                  std::to_string(end.file_size - end.offset) + " bytes not read)");
  else if (end.offset != end.file_size)
    bad.push_back("offset " + std::to_string(end.offset) + ": incomplete record or frame (" +
                  std::to_string(end.file_size - end.offset) + " bytes not read)");

  std::printf("file: %s\n", path.c_str());
  std::printf("size: %llu bytes\n", static_cast<unsigned long long>(end.file_size));
  std::printf("records: %ld", records);
  // The separator opens the bracket once and then turns into a comma: "records: 12 (0x01: 10,
  // 0x02: 2)". With no good record neither bracket is printed.
  const char* sep = " (";
  for (const auto& [type, count] : by_type) {
    std::printf("%s0x%02X: %ld", sep, type, count);
    sep = ", ";
  }
  std::printf("%s\n", by_type.empty() ? "" : ")");
  if (end.trailing_frame)
    std::printf("frames: %ld (one more after the last record, never played)\n", frames);
  else
    std::printf("frames: %ld\n", frames);
  std::printf("time: %s\n", records ? (first_time + " .. " + last_time).c_str() : "none");
  std::printf("head ranges (m): %s\n", Join(ranges).c_str());
  std::printf("frequencies (kHz): %s\n", Join(frequencies).c_str());
  std::printf("bad records: %s\n", bad.empty() ? "none" : std::to_string(bad.size()).c_str());
  for (const std::string& b : bad) std::printf("  %s\n", b.c_str());
  return bad.empty() ? 0 : 1;
}

}  // namespace q91tool
