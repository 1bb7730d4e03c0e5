/*
 * Runs a conversion as a chain of playbacks and manages the two output files and their status
 * line. The chosen paths go into program.conversion; for each one the next file is selected,
 * opened for playback, and given a freshly created output file with the settings that output
 * needs. When the list is used up, the finished flag lets the last file be opened again without
 * creating output. Opening through the save dialogs ends in the same creation step, and closing
 * either output also clears the status line.
 */
#include "datafiles/conversion.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "datafiles/playback.h"
#include "datafiles/sonar_file.h"
#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "platform/device_context.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr std::string_view kConversionComplete = "Conversion Complete!";

// The output status line: centred at x = 508 on the main window's top edge.
constexpr int kStatusCentre = 508;
constexpr int kStatusTextTop = 2;
// Spans x = 255 to 761, 506 pixels, so a text of the full 497 pixels, drawn from x = 260, lies
// inside the box that is cleared on closing.
constexpr Rect kStatusBox{kStatusCentre - 253, 0, kStatusCentre + 253, 16};
constexpr int kStatusMaxWidth = 497;
constexpr size_t kStatusShortenAbove = 50;
constexpr uint8_t kPanelBackground = 0;

OutputFile& OutputOf(Program& program, int kind) {
  return kind == kBeamOutput ? program.output_files.beam : program.output_files.profile;
}

// The open flag is dropped before the status call because that call clears the line for a closed
// file and draws text for an open one. A second close finds fd at -1 and closes no descriptor.
void CloseOutput(Program& program, Host& host, int kind) {
  OutputFile& file = OutputOf(program, kind);
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  file.open = false;
  ShowOutputStatus(program, host, kind);
}

struct OutputDialog {
  const char* title;
  const char* filter_name;
  const char* pattern;
  const char* extension;
  const char* wrong_extension;
  const char* caption;
};

// Indexed by output kind, so the Q9P entry must stay at 0 and the Q9B entry at 1.
constexpr OutputDialog kOutputDialogs[] = {
    {"Open a Profile Point File For Recording", "Orvolt Multibeam Profile Point Files (*.Q9P)", "*.Q9P",
     "Q9P", "File extension must be .Q9P", "Record to Profile Point File"},
    {"Open a Beam Output File For Recording", "Orvolt Multibeam Beam Output Files (*.Q9B)", "*.Q9B", "Q9B",
     "File extension must be .Q9B", "Record to Beam Output File"},
};

// Returns false on a cancelled dialog, a wrong extension or a failed create. Only the extension
// gets a message here; after a failed create the reason is in create_error. The detection and beam
// settings are not changed.
bool OpenOutputFile(Program& program, Host& host, int kind) {
  const OutputDialog& d = kOutputDialogs[kind];
  FileDialogRequest request;
  request.title = d.title;
  request.filter_name = d.filter_name;
  request.pattern = d.pattern;
  request.default_extension = d.extension;
  request.overwrite_prompt = true;
  const std::optional<std::string> name = host.SaveFileDialog(kMainWindow, request);
  if (!name || name->empty()) return false;
  if (!HasExtension(*name, d.extension)) {
    host.ShowMessage(kMainWindow, d.wrong_extension, d.caption, MessageIcon::Warning);
    return false;
  }
  return CreateOutputFile(program, kind, *name);
}

}  // namespace

std::string ConversionCaption(int kind) {
  return kind == kBeamOutput ? "Convert .Q91 Sonar File(s) To .Q9B Format"
                             : "Convert .Q91 Sonar File(s) To .Q9P Format";
}

std::string OutputFileName(std::string_view data_file, int kind) {
  // Assumes a three-character extension: /d/a.Q91 becomes /d/a.Q9B for beams. A name shorter than
  // three characters has an empty stem and yields just the extension.
  const std::string_view stem = data_file.substr(0, data_file.size() < 3 ? 0 : data_file.size() - 3);
  return std::string(stem) + (kind == kBeamOutput ? "Q9B" : "Q9P");
}

bool CreateOutputFile(Program& program, int kind, const std::string& name) {
  OutputFile& file = OutputOf(program, kind);
  // The new file is opened before the old descriptor is closed, so a failure leaves an output
  // already being recorded as it was, apart from create_error.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  file.create_error = fd < 0 ? errno : 0;
  if (fd < 0) return false;
  // A file opened over one still open would leak the old descriptor.
  if (file.fd >= 0) ::close(file.fd);
  file.fd = fd;
  file.open = true;
  file.name = name;
  file.bytes_written = 0;
  file.records_lost = 0;
  // These counters belong to the pipeline, not to one output, so creating either kind of file
  // restarts them.
  program.pipeline.output_ping_counter = 0;
  program.pipeline.previous_output_ping_counter = 0;
  return true;
}

// Each branch sets all three output settings, so that switching kinds leaves nothing behind from
// the other one.
void ApplyOutputModes(Program& program, int kind) {
  Settings& s = program.settings;
  if (kind == kProfilePointOutput) {
    s.profile_point_detection = true;
    s.data_output_type = 1;
    s.beam_output_mode = false;
    return;
  }
  s.profile_point_detection = false;
  s.data_output_type = 2;
  s.beam_output_mode = true;
  HoldBeamOutputGeometry(s);
}

void SetConversionSelection(Program& program, const std::vector<std::string>& paths) {
  ConversionState& c = program.conversion;
  // With 1200 paths the first 1000 are kept and count becomes 1000. The finished flag is left
  // alone; the caller must clear it.
  c.files.assign(paths.begin(),
                 paths.begin() + std::ptrdiff_t(std::min(paths.size(), size_t(kMaxConversionFiles))));
  c.count = int(c.files.size());
  c.next = 0;
}

void ConvertFiles(Program& program, Host& host) {
  CloseVideoPlaybackWindow(host);
  ConversionState& c = program.conversion;
  const std::vector<std::string> chosen =
      host.OpenFileDialog(kMainWindow, SonarFileDialogRequest(ConversionCaption(c.kind), true));
  // Cancelling keeps the previous conversion state, though the video playback window has already
  // been closed.
  if (chosen.empty()) return;

  SetConversionSelection(program, chosen);
  // May still be set from an earlier conversion, and would then stop the first file from getting
  // an output.
  c.finished = false;
  NextConversionFile(program, host);
  OpenConversionFile(program, host);
}

// Selects a file but does not open it; the caller follows with OpenConversionFile. With two files,
// next goes 0, 1, 2 and the third call takes the finishing branch, which leaves c.file on the last
// file so that the open that follows plays it again.
void NextConversionFile(Program& program, Host& host) {
  ConversionState& c = program.conversion;
  if (c.next >= c.count) {
    c.count = 0;
    c.next = 0;
    c.finished = true;
    host.ShowMessage(kMainWindow, kConversionComplete, ConversionCaption(c.kind), MessageIcon::Warning);
    CloseOutputFiles(program, host);
    return;
  }
  c.file = c.files[size_t(c.next++)];
}

void OpenConversionFile(Program& program, Host& host) {
  ConversionState& c = program.conversion;
  const SonarFileCheck opened = OpenPlaybackFile(program, host, c.file);
  if (opened == SonarFileCheck::WrongExtension) return;
  if (opened == SonarFileCheck::Ok) {
    // Closed even when the conversion is finished, so that playback of this file cannot add to an
    // output of an earlier one.
    CloseOutputFiles(program, host);
    // If the output cannot be created the modes stay as they are and the file simply plays.
    if (!c.finished && CreateOutputFile(program, c.kind, OutputFileName(c.file, c.kind)))
      ApplyOutputModes(program, c.kind);
  }
  RedrawDisplay(program);
}

bool OpenProfilePointFile(Program& program, Host& host) {
  return OpenOutputFile(program, host, kProfilePointOutput);
}

bool OpenBeamOutputFile(Program& program, Host& host) {
  return OpenOutputFile(program, host, kBeamOutput);
}

void CloseProfilePointFile(Program& program, Host& host) {
  CloseOutput(program, host, kProfilePointOutput);
}

void CloseBeamOutputFile(Program& program, Host& host) {
  CloseOutput(program, host, kBeamOutput);
}

void CloseOutputFiles(Program& program, Host& host) {
  if (program.output_files.profile.open) CloseProfilePointFile(program, host);
  if (program.output_files.beam.open) CloseBeamOutputFile(program, host);
}

// Rebuilds text from name on each attempt, so name must not be a view into text.
void OutputStatusText(std::string_view name, int64_t kilobytes,
                      const std::function<int(std::string_view)>& text_width, std::string& text) {
  char tail[32];
  std::snprintf(tail, sizeof tail, " - %d kB", int(kilobytes));
  // Built in place, so the status line kept from ping to ping allocates only when it grows.
  auto compose = [&](std::string_view prefix, std::string_view path) {
    text.assign(prefix);
    text.append(path);
    text.append(tail);
  };
  compose("Recording to ", name);
  if (text_width(text) <= kStatusMaxWidth) return;
  // Keep the file name and the directories nearest to it.
  const size_t first = name.find('/');
  // Without a directory there is nothing to drop, and an overlong name is left whole.
  if (first == std::string_view::npos) return;
  std::string_view rest = name.substr(first);
  while (text_width(text) > kStatusMaxWidth && text.size() > kStatusShortenAbove) {
    // Searching from 1 skips the slash that rest begins with: /data/run/a.Q9P becomes /run/a.Q9P,
    // then /a.Q9P. A search from 0 would find that same slash each time and never end.
    const size_t next = rest.find('/', 1);
    if (next == std::string_view::npos) break;
    rest = rest.substr(next);
    compose("Recording to ...", rest);
  }
}

void ShowOutputStatus(Program& program, Host& host, int kind) {
  OutputFile& file = OutputOf(program, kind);
  // Called after every record: nothing to do until the kilobytes shown change.
  const int64_t k = file.bytes_written / 1024;
  if (file.open && k == file.kilobytes_shown) return;
  Surface& surface = host.WindowSurface(kMainWindow);
  DeviceContext dc(surface, program.display.drawing_palette.colors);
  dc.SelectFont(FontId::Interface);
  const Color panel = Color::Index(kPanelBackground);
  if (!file.open) {
    dc.FillRect(kStatusBox, panel);
    host.Present(kMainWindow, kStatusBox);
    return;
  }
  file.kilobytes_shown = k;

  // One text serves both outputs, so drawing for one also erases what was last drawn for the
  // other.
  std::string& shown = program.output_files.status_text;
  dc.SetBkMode(BackgroundMode::Opaque);
  dc.SetBkColor(panel);
  dc.SetTextColor(panel);
  Rect dirty{};
  auto draw = [&](const std::string& text) {
    const Size extent = dc.TextExtent(text);
    const int left = kStatusCentre - extent.width / 2;
    dc.TextOut(left, kStatusTextTop, text);
    dirty = Union(dirty, Rect{left, kStatusTextTop, left + extent.width, kStatusTextTop + extent.height});
  };
  // Erases the old text by drawing it in the panel colour. This must come before OutputStatusText,
  // which overwrites the string. Both draws add to dirty, so a new text narrower than the old one
  // still gets the whole old area presented.
  draw(shown);
  OutputStatusText(
      file.name, k, [&](std::string_view t) { return dc.TextExtent(t).width; }, shown);
  dc.SetTextColor(Color::Index(program.settings.color_table == kRevGreyTable ? 121 : 123));
  draw(shown);
  host.Present(kMainWindow, dirty);
}

}  // namespace orvolt
