// The run manifest of convert and export: one JSON line per input (input path and size, records
// read and skipped, output path, size and SHA-256, status and message), appended as each input
// finishes, so that a run spread over processes or machines can be checked and resumed: an
// input whose output still matches its last "ok" line is done.
//
//   {"input":"a.Q91","input_size":81920,"records":10,"skipped":0,"output":"a.Q9P","output_size":12160,
//    "sha256":"3f…","status":"ok","message":""}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace q91tool {

struct ManifestEntry {
  std::string input;
  uint64_t input_size = 0;
  long records = 0;
  long skipped = 0;
  std::string output;
  uint64_t output_size = 0;
  std::string sha256;
  std::string status;  // "ok", "skipped" (done before) or "failed"
  std::string message;
};

// Lower-case hex SHA-256 of a file's bytes; nullopt when it cannot be read.
std::optional<std::string> FileSha256(const std::string& path);

// Records in the file and those playback would skip; nullopt when it cannot be opened.
struct RecordCount {
  long records = 0;
  long skipped = 0;
};
std::optional<RecordCount> CountRecords(const std::string& path);

// Appends the entry as one line in one write, so that processes sharing the manifest do not
// interleave their lines. False when it cannot be written.
bool AppendManifest(const std::string& manifest, const ManifestEntry& entry);

// True when the manifest's last "ok" line for the input names this output with the size and
// SHA-256 the output file has now, and the input still has the size it had.
bool AlreadyDone(const std::string& manifest, const std::string& input, const std::string& output);

// The outputs the manifest holds as done: for each input the output of its last "ok" or
// "skipped" line, in the order the inputs first appear.
std::vector<std::string> DoneOutputs(const std::string& manifest);

// The entry of a finished input: its sizes, counts and the output's digest.
ManifestEntry FinishedEntry(const std::string& input, const std::string& output, bool ok,
                            const std::string& message);

}  // namespace q91tool
