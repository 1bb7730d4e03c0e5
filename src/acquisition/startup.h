// The process entry: start-up in its fixed order, the command line, and the message loop in
// its two forms (waiting in Head mode, stepping playback between messages in File mode).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvolt {

struct Program;
class Host;

struct RunState {
  bool hold = false;              // the HOLD button: playback steps stop
  bool startup_complete = false;  // geometry rebuilds on range changes wait for it
  int screen_width = 0;
  int screen_height = 0;
  float display_scale = 1.0f;
  // Batch conversion (q91tool convert): no output socket, and the settings file is read but
  // never rewritten, so parallel conversions neither send nor race on it.
  bool batch = false;
  // Nobody sees the display (q91tool convert): the pipeline forms, detects and writes its records
  // but neither paints the display image nor shows it.
  bool display_unseen = false;
  bool closing = false;  // the main window's close is under way: no further playback steps
  // The work done while a modal is open (ServeWhileModal): running now, and when the next
  // playback step is due on the monotonic clock.
  bool serving_modal = false;
  int64_t next_modal_step_ms = 0;
};

enum class ConversionSwitch { None, ProfilePoints, Beams };

struct CommandLine {
  std::string file_name;  // with ".Q91" appended when the last component has no extension
  ConversionSwitch conversion = ConversionSwitch::None;
  int switches = 0;  // more than one is refused: which one was meant cannot be told
};

// The command line as the program reads it: a separate argument "/p", "/P", "/b" or "/B" is the
// switch; every other argument is part of the file name, arguments joined by one blank. Empty
// when there is nothing to play (no arguments, or more than 255 characters).
std::optional<CommandLine> ReadCommandLine(std::span<const std::string> arguments);

// Checks the named file and prepares command-line playback and its output file. Returns false
// when the program must close at once (more than one switch, the name does not end in .Q91, the
// file cannot be read or is not a sonar file).
bool ParseCommandLine(Program& program, const CommandLine& command_line);

// Why a command-line conversion left its output incomplete, in the words a script reads on
// standard error; empty when the file played and every record reached its output file.
std::optional<std::string> CommandLineConversionFailure(const Program& program, ConversionSwitch conversion);

// Runs the program: creates the windows, loads the settings, prepares the display, applies the
// command line and the run mode, and runs the message loop. Returns the loop's exit code.
int StartUp(Program& program, Host& host, std::span<const std::string> arguments);

// The first two steps of StartUp, for a tool that plays records itself and may change the loaded
// settings in between: creating the windows, which loads the defaults and Orvolt.INI in the
// current directory, and preparing the display from the settings (splash, tables, colour table,
// the empty display).
void CreateProgramWindows(Program& program, Host& host);
void PrepareDisplay(Program& program, Host& host);

// The message loop; returns the quit message's exit code.
int RunLoop(Program& program, Host& host);

// What the main thread keeps doing while a modal dialog, message box or file dialog is open (the
// host's nested loop calls it): paints and timer ticks are handled and, in File mode, playback
// goes on at its pace. Every other message waits for the loop: none of them can open a second
// modal or close a window under the open one. Returns the milliseconds until it wants to run again.
int ServeWhileModal(Program& program, Host& host);

}  // namespace orvolt
