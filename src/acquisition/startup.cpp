#include "acquisition/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "acquisition/diagnostics.h"
#include "acquisition/head_link.h"
#include "acquisition/main_thread_host.h"
#include "acquisition/splash.h"
#include "acquisition/timing.h"
#include "beamforming/geometry.h"
#include "beamforming/sidescan.h"
#include "datafiles/conversion.h"
#include "datafiles/playback.h"
#include "datafiles/playback_window.h"
#include "datafiles/sonar_file.h"
#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "imaging/profile_display.h"
#include "navigation/altitude_window.h"
#include "navigation/track_plotter.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/program_options.h"
#include "program.h"
#include "ui/main_window.h"
#include "ui/mode_switch.h"
#include "ui/run_mode.h"
#include "ui/settings_file.h"
#include "ui/video_display.h"
#include "ui/window_table.h"

namespace orvolt {

namespace {

constexpr size_t kMaxCommandLine = 255;

bool IsSwitch(const std::string& argument) {
  return argument.size() == 2 && argument[0] == '/' &&
         std::string_view("pPbB").find(argument[1]) != std::string_view::npos;
}

// The command line plays only files of the current format.
bool IsSonarFile(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<uint8_t, 3> magic{};
  const ssize_t n = ::read(fd, magic.data(), magic.size());
  ::close(fd);
  return n == 3 && IsCurrentMagic(magic);
}

void ShowAuxiliaryWindows(Program& program, Host& host) {
  const Settings& s = program.settings;
  if (s.display_mode == DisplayMode::Profile && s.altitude_window) ShowRaiseAndUpdate(host, kAltitudeWindow);
  if (s.diagnostics_window) ShowRaiseAndUpdate(host, kDiagnosticsWindow);
  if (s.track_plotter_window) ShowRaiseAndUpdate(host, kTrackPlotterWindow);
}

void Dispatch(Program& program, Host& host, const Message& message) {
  // Every window class redraws its whole client area when its size changes.
  if (message.type == MessageType::Size) host.Invalidate(message.window, Rect{});
  switch (message.window) {
    case kMainWindow:
      MainWindowProc(program, host, message);
      break;
    case kPlaybackWindow:
      PlaybackWindowProc(program, host, message);
      break;
    case kAltitudeWindow:
      AltitudeWindowProc(program, host, message);
      break;
    case kDiagnosticsWindow:
      DiagnosticsWindowProc(program, host, message);
      break;
    case kSidescanWindow:
    case kEchoSounderWindow:
      WaterfallWindowProc(program, host, message);
      break;
    case kTrackPlotterWindow:
      TrackPlotterWindowProc(program, host, message);
      break;
    case kVideoPlaybackWindow:
      VideoPlaybackWindowProc(program, host, message);
      break;
    case kVideoCaptureWindow:
      VideoCaptureWindowProc(program, host, message);
      break;
    default:
      // The other windows' procedures come with their own modules; a close hides the window.
      if (message.type == MessageType::Close) host.HideWindow(message.window);
      break;
  }
}

}  // namespace

std::optional<CommandLine> ReadCommandLine(std::span<const std::string> arguments) {
  CommandLine line;
  size_t length = 0;
  for (const std::string& argument : arguments) {
    length += argument.size() + 1;
    if (IsSwitch(argument)) {
      const char c = char(std::tolower(uint8_t(argument[1])));
      line.conversion = c == 'p' ? ConversionSwitch::ProfilePoints : ConversionSwitch::Beams;
      ++line.switches;
      continue;
    }
    if (!line.file_name.empty()) line.file_name += ' ';
    line.file_name += argument;
  }
  if (length == 0 || length - 1 > kMaxCommandLine) return std::nullopt;
  while (!line.file_name.empty() && line.file_name.back() == ' ') line.file_name.pop_back();
  const size_t slash = line.file_name.rfind('/');
  const std::string_view last =
      std::string_view(line.file_name).substr(slash == std::string::npos ? 0 : slash + 1);
  if (last.find('.') == std::string_view::npos) line.file_name += ".Q91";
  return line;
}

bool ParseCommandLine(Program& program, const CommandLine& command_line) {
  const std::string& name = command_line.file_name;
  if (command_line.switches > 1 || !HasSonarFileExtension(name) || !IsSonarFile(name)) return false;
  program.playback.command_line_file = name;
  program.playback.command_line_playback = true;

  if (command_line.conversion != ConversionSwitch::None) {
    // The output forcing (beams, sector, data output type) holds for this run only.
    program.settings_file.keep_as_found = true;
    const int kind =
        command_line.conversion == ConversionSwitch::ProfilePoints ? kProfilePointOutput : kBeamOutput;
    // A failure to create the output file is not reported: the file plays without output.
    if (CreateOutputFile(program, kind, OutputFileName(name, kind))) ApplyOutputModes(program, kind);
    if (program.settings.beam_output_mode) ForceBeamOutputGeometry(program);
  }
  program.settings.run_mode = RunMode::File;
  return true;
}

std::optional<std::string> CommandLineConversionFailure(const Program& program, ConversionSwitch conversion) {
  if (!program.playback.command_line_playback) return "not converted (not a readable .Q91 sonar data file)";
  if (conversion == ConversionSwitch::None) return std::nullopt;
  const OutputFile& output =
      conversion == ConversionSwitch::Beams ? program.output_files.beam : program.output_files.profile;
  if (output.name.empty()) {
    std::string text = "not converted (its output file could not be created";
    if (output.create_error != 0) text += ": " + SystemReason(output.create_error);
    return text + ")";
  }
  if (output.records_lost > 0)
    return std::to_string(output.records_lost) + " records could not be written to " + output.name;
  return std::nullopt;
}

void CreateProgramWindows(Program& program, Host& host) {
  for (const WindowTableEntry& entry : WindowTable()) {
    host.CreateWindow(entry.id, entry.definition);
    if (entry.id == kMainWindow) CreateMainWindow(program, host);
  }
  PlacePlaybackWindow(host);
  PlaceAltitudeWindow(program, host);
  CreateDiagnosticsWindow(host);
  PlaceVideoPlaybackWindow(host);
}

void PrepareDisplay(Program& program, Host& host) {
  // The delays need no calibration (a monotonic clock keeps them), so nothing runs while the
  // splash is up.
  const SystemMetrics metrics = host.Metrics();
  ShowSplash(host, metrics.screen);

  program.run.screen_width = metrics.screen.width;
  program.run.screen_height = metrics.screen.height;
  program.run.display_scale = 1.0f;

  InitDisplay(program);
  ClearTrackPoints(program);
  SelectColorTable(program, host);
  host.ShowWindow(kMainWindow);
  host.Invalidate(kMainWindow, Rect{});
  ComputeApexShift(program);
  RedrawDisplay(program);
  ShowDisplayImage(program, host);
}

namespace {

// Start-up in its order and the run loop; the link may still run when it returns.
int StartUpAndRun(Program& program, Host& host, std::span<const std::string> arguments) {
  // The link thread starts with the run mode: from then on the state is shared.
  std::unique_lock lock(program.state_mutex);
  StartTimer(program.timing.diagnostics);
  program.timing.ping_interval_start_us = MonotonicMicroseconds();
  CreateProgramWindows(program, host);
  PrepareDisplay(program, host);

  if (const auto line = ReadCommandLine(arguments)) {
    if (!ParseCommandLine(program, *line)) {
      // A bad command line closes the program at once.
      host.PostMessage(Message{MessageType::Close, kMainWindow});
      lock.unlock();
      return RunLoop(program, host);
    }
  }

  UpdateRunMode(program, host);
  ShowAuxiliaryWindows(program, host);
  program.geometry.last_frequency_khz = -1;
  const bool file_mode = program.settings.run_mode == RunMode::File;
  ApplyGeometryChange(
      program, host,
      UpdateGeometry(program, file_mode ? program.file.frequency_khz : program.head.frequency_khz));

  host.SetFocus(kMainWindow);
  program.run.startup_complete = true;
  lock.unlock();
  return RunLoop(program, host);
}

}  // namespace

int StartUp(Program& program, Host& desktop, std::span<const std::string> arguments) {
  MainThreadHost host(program, desktop);
  const int code = StartUpAndRun(program, host, arguments);
  // A loop left without a close (a host that quit on its own) still leaves no link behind.
  StopLink(program);
  return code;
}

int ServeWhileModal(Program& program, Host& host) {
  constexpr int kServeMs = 10;
  constexpr int kMessagesPerTurn = 16;
  constexpr MessageType kServed[] = {MessageType::Paint, MessageType::Timer};
  RunState& run = program.run;
  // A modal opened by this work itself waits without it.
  if (program.state_mutex.HeldByThisThread() || run.serving_modal) return kServeMs;
  run.serving_modal = true;
  // The lock is taken only for work to do: the link thread wants it for every ping. The run
  // mode, Hold and the playback file change on this thread only, so they are read without it.
  for (int i = 0; i < kMessagesPerTurn; ++i) {
    const std::optional<Message> message = host.TakeMessageOf(kServed);
    if (!message) break;
    std::lock_guard lock(program.state_mutex);
    Dispatch(program, host, *message);
  }
  int next_ms = kServeMs;
  if (program.settings.run_mode == RunMode::File && !run.hold && !run.closing && program.playback.open) {
    const int64_t now = MonotonicMilliseconds();
    if (now >= run.next_modal_step_ms) {
      std::lock_guard lock(program.state_mutex);
      PlaybackStep(program, host);
      run.next_modal_step_ms = now + program.settings.playback_delay;
    }
    next_ms = int(std::clamp<int64_t>(run.next_modal_step_ms - MonotonicMilliseconds(), 0, kServeMs));
  }
  run.serving_modal = false;
  return next_ms;
}

int RunLoop(Program& program, Host& host) {
  // The state lock is held while a message is handled or a playback step runs, never while the
  // loop waits for the desktop.
  auto dispatch = [&](const Message& message) {
    std::lock_guard lock(program.state_mutex);
    Dispatch(program, host, message);
  };
  for (;;) {
    std::unique_lock lock(program.state_mutex);
    const RunMode mode = program.settings.run_mode;
    const bool hold = program.run.hold;
    const bool playing = program.playback.open;
    // A batch conversion plays for its output only, never at the operator's pace.
    const int delay = program.run.batch ? 0 : program.settings.playback_delay;
    lock.unlock();
    if (mode == RunMode::Head) {
      const Message message = host.WaitMessage();
      if (message.type == MessageType::Quit) return message.param;
      dispatch(message);
      continue;
    }
    if (const auto message = host.TakeMessage()) {
      if (message->type == MessageType::Quit) return message->param;
      dispatch(*message);
    } else if (hold) {
      SleepMilliseconds(50);
    } else if (playing) {
      lock.lock();
      PlaybackStep(program, host);
      lock.unlock();
      if (delay > 0) SleepMilliseconds(delay);
    } else {
      // Nothing to do until a message comes: wait for it rather than spin.
      const Message next = host.WaitMessage();
      if (next.type == MessageType::Quit) return next.param;
      dispatch(next);
    }
  }
}

}  // namespace orvolt
