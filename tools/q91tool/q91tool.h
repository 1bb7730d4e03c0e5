// The q91tool commands and the record walk they share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/sonar_file.h"
#include "model/settings.h"

namespace q91tool {

int Gen(int argc, char** argv);
int Info(int argc, char** argv);
int Dump(int argc, char** argv);
int Convert(int argc, char** argv);
int Render(int argc, char** argv);
int Navplot(int argc, char** argv);
int Waterfall(int argc, char** argv);
int Export(int argc, char** argv);
int Grid(int argc, char** argv);

// One record as playback would see it.
struct WalkedRecord {
  long index = 0;
  const orvolt::RecordRead* read = nullptr;
  const orvolt::RecordBuffer* record = nullptr;
  const char* ping_problem = nullptr;  // why playback would skip it; nullptr when it decodes
};

struct WalkEnd {
  bool opened = false;
  orvolt::ReadStatus status = orvolt::ReadStatus::EndOfFile;  // how the walk ended
  uint64_t offset = 0;                                        // where
  uint64_t file_size = 0;
  // The recorder writes a frame right after its record, so a file may end with a whole frame
  // that no record follows: playback never shows it, but it is not damage.
  bool trailing_frame = false;
};

// The settings every picture and export run plays a file with, whatever Orvolt.INI says: File
// mode from the start, no data output, and loopback addresses should anything try to send.
void PlayFileOffline(orvolt::Settings& s);

// Waits for the workers; on a terminal redraws the progress every 100 ms until all_done, and
// once more at the end followed by a new line.
void JoinShowingProgress(std::vector<std::thread>& workers, const std::function<bool()>& all_done,
                         const std::function<void()>& draw);

// Reads every record of the file in order and hands each to visit; visit returns false to stop.
WalkEnd WalkRecords(const std::string& path, const std::function<bool(const WalkedRecord&)>& visit);

}  // namespace q91tool
