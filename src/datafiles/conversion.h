// Conversion of data files to output files, and opening and closing the .Q9P and .Q9B files.
//
// A conversion plays each chosen .Q91 file once from start to end with its output file open, so
// that the ordinary ping pipeline writes one output record per ping; the end of each file (in
// PlaybackStep) closes the output and starts the next file, and after the last one the program
// says "Conversion Complete!" and goes on playing that file without output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/output_files.h"

namespace orvolt {

struct Program;
class Host;

inline constexpr int kMaxConversionFiles = 1000;

// The files chosen for a conversion, laid out as a multiple-selection dialog returns them: the
// directory, then each entry name, each ended by a 0 (a single choice is its full path alone).
struct ConversionState {
  int kind = kProfilePointOutput;
  std::vector<std::string> files;  // the selection, at most kMaxConversionFiles, as chosen
  int count = 0;                   // files of the conversion; 0: none running
  int next = 0;                    // file to convert next
  bool finished = false;           // the last file is done: opening it again creates no output
  std::string file;                // the data file being converted
};

// Menu commands 11 and 12: program.output_files.conversion.kind says which output.
void ConvertFiles(Program& program, Host& host);
void NextConversionFile(Program& program, Host& host);
void OpenConversionFile(Program& program, Host& host);
// The Data Output setup's save dialogs; true when the file was opened.
bool OpenProfilePointFile(Program& program, Host& host);
bool OpenBeamOutputFile(Program& program, Host& host);
void CloseProfilePointFile(Program& program, Host& host);
void CloseBeamOutputFile(Program& program, Host& host);
// Closes whichever output files are open.
void CloseOutputFiles(Program& program, Host& host);
// The output status line at the top of the main window; kind 0 Q9P, 1 Q9B.
void ShowOutputStatus(Program& program, Host& host, int kind);

// "Convert .Q91 Sonar File(s) To .Q9P Format" or ".Q9B": the dialog title and message caption.
std::string ConversionCaption(int kind);

// Takes the chosen paths (the first 1000) as the conversion's files, to convert from the first.
void SetConversionSelection(Program& program, const std::vector<std::string>& paths);

// The data file's name with its last three characters replaced by Q9P (kind 0) or Q9B (kind 1).
std::string OutputFileName(std::string_view data_file, int kind);

// Creates (or empties) the output file of the kind for writing and marks it open with its
// counters reset; false when it cannot be created. Used by conversion and the command line.
bool CreateOutputFile(Program& program, int kind, const std::string& name);

// What an output of the kind needs: Q9P turns profile point detection on with DataOutputType 1;
// Q9B turns it off, sets DataOutputType 2 and beam output, and fixes Beams at 120 and the
// Sector Size at 120 degrees; their menu items are the caller's (ForceBeamOutputGeometry).
void ApplyOutputModes(Program& program, int kind);

// The status line text for an output file of k kilobytes, into text (its capacity kept),
// shortened by dropping leading directories while it is wider than 497 pixels and longer than
// 50 characters.
void OutputStatusText(std::string_view name, int64_t kilobytes,
                      const std::function<int(std::string_view)>& text_width, std::string& text);

}  // namespace orvolt
