/*
 * Replays a recording on a headless host into a profile point file, and compares two such files
 * record by record. The two functions meet only through the files on disk, so a test can set a
 * live run's output against that of its replay.
 */
#include "support/replay.h"

#include "acquisition/ping_pipeline.h"
#include "datafiles/conversion.h"
#include "datafiles/playback.h"
#include "imaging/color_tables.h"
#include "platform/headless_host.h"
#include "program.h"
#include "support/file_bytes.h"
#include "ui/window_table.h"

namespace orvolt::test {

bool PlayToProfilePoints(const SettingsFileLocation& location, const std::string& recording,
                         const std::string& output) {
  HeadlessHost host;
  for (const WindowTableEntry& entry : WindowTable()) host.CreateWindow(entry.id, entry.definition);
  auto played = MakeProgram();
  played->settings_file = location;
  LoadDefaults(*played);
  LoadSettings(*played);
  // Set after LoadSettings, which could otherwise put the run mode of the settings file back.
  played->settings.run_mode = RunMode::File;
  played->run.batch = true;  // no output socket, no settings file written
  SelectColorTable(*played, host);
  if (OpenPlaybackFile(*played, host, recording) != SonarFileCheck::Ok) return false;
  if (!CreateOutputFile(*played, kProfilePointOutput, output)) return false;
  // The end of the file closes the output file. Every record is at least 8192 bytes, so the
  // bound is never what ends the loop.
  const uint64_t steps = played->playback.size / 8192 + 2;
  // A 24576-byte recording allows 5 steps for its 3 records at most.
  for (uint64_t step = 0; step < steps && played->output_files.profile.open; ++step) PlaybackStep(*played, host);
  CloseOutputFiles(*played, host);
  ClosePlayback(*played);
  return true;
}

OutputComparison CompareOutputRecords(const std::string& a, const std::string& b,
                                      const std::set<size_t>& excepted) {
  const std::string first = ReadBytes(a);
  const std::string second = ReadBytes(b);
  OutputComparison result;
  result.same_layout = first.size() == second.size();
  size_t record = 0;
  while (record + 6 <= first.size()) {
    // The length is big-endian and covers the whole record: bytes 0x01 0x2C give 300. The casts
    // keep a byte above 0x7F from turning negative.
    const size_t length = size_t(uint8_t(first[record + 4])) << 8 | uint8_t(first[record + 5]);
    // A length below 6 cannot cover its own header, and 0 would never advance. Unequal lengths end
    // the comparison, since later records would no longer line up.
    if (length < 6 || record + length > first.size() || record + length > second.size() ||
        first.compare(record + 4, 2, second, record + 4, 2) != 0) {
      result.same_layout = false;
      break;
    }
    // Exceptions count from the start of the record, results from the start of the file: byte 6 of
    // a record at 300 is reported as 306.
    for (size_t i = 0; i < length; ++i)
      if (excepted.count(i) == 0 && first[record + i] != second[record + i]) result.differing.push_back(record + i);
    record += length;
    ++result.records;
  }
  // Trailing bytes too few for a header also spoil the layout, even when both files have them.
  if (record != first.size()) result.same_layout = false;
  return result;
}

}  // namespace orvolt::test
