#include "datafiles/playback.h"

#include <algorithm>
#include <span>
#include <vector>

#include "beamforming/beam_formation.h"
#include "beamforming/profile_filter.h"
#include "beamforming/sidescan.h"
#include "datafiles/conversion.h"
#include "datafiles/recording.h"
#include "imaging/display_image.h"
#include "imaging/grid.h"
#include "model/window_ids.h"
#include "navigation/track_plotter.h"
#include "program.h"

namespace orvolt {

namespace {

std::span<uint8_t, kFrameBufferSize> FrameBuffer(PlaybackState& playback) {
  return std::span<uint8_t, kFrameBufferSize>(*playback.frame);
}

// Marks the file open at its start and resets the per-file state.
void StartFile(Program& program, Host& host, const std::string& path) {
  PlaybackState& playback = program.playback;
  playback.size = playback.file.Size();
  playback.position = 0;
  playback.open = true;
  playback.name = path;
  host.SetWindowTitle(kMainWindow, std::string(kProgramTitle) + " - " + path);
  playback.file.Seek(0);
  ResetForNewFile(program, host);
}

void EndOfFile(Program& program, Host& host) {
  PlaybackState& playback = program.playback;
  playback.file.Seek(0);
  playback.skip_next = true;
  playback.position = 0;
  playback.frame_present = false;
  RestartTrack(program);
  program.file.speed_filter.Reset();
  if (program.settings.display_mode == DisplayMode::Sector && program.display.remove_background)
    host.Invalidate(kMainWindow, Rect{});

  CloseOutputFiles(program, host);
  RedrawDisplay(program);
  ClearShotAverage(program);
  ClearAlongTrack(program);

  // Through the main window's close, so the settings are saved and every file is closed.
  if (playback.command_line_playback) host.PostMessage(Message{MessageType::Close, kMainWindow});

  if (program.conversion.count > 0) {
    NextConversionFile(program, host);
    OpenConversionFile(program, host);
  }
}

}  // namespace

void CloseVideoPlaybackWindow(Host& host) {
  if (host.IsWindowVisible(kVideoPlaybackWindow)) host.HideWindow(kVideoPlaybackWindow);
}

FileDialogRequest SonarFileDialogRequest(std::string_view title, bool multiple) {
  FileDialogRequest request;
  request.title = std::string(title);
  request.filter_name = "Orvolt Multibeam Sonar Files (*.Q91)";
  request.pattern = "*.Q91";
  request.default_extension = "Q91";
  request.must_exist = true;
  request.multiple = multiple;
  return request;
}

SonarFileCheck OpenPlaybackFile(Program& program, Host& host, const std::string& path) {
  const SonarFileCheck check = CheckSonarFile(host, kMainWindow, path);
  if (check == SonarFileCheck::WrongExtension) return check;
  ClosePlayback(program);
  if (check == SonarFileCheck::Ok && program.playback.file.Open(path)) {
    StartFile(program, host, path);
    return check;
  }
  return SonarFileCheck::WrongDataType;
}

void OpenForPlayback(Program& program, Host& host) {
  CloseVideoPlaybackWindow(host);
  const std::vector<std::string> chosen =
      host.OpenFileDialog(kMainWindow, SonarFileDialogRequest(kOpenForPlaybackCaption, false));
  if (chosen.empty() || chosen.front().empty()) return;
  // The path keeps its case: on this system a lower-cased name is another file.
  const SonarFileCheck opened = OpenPlaybackFile(program, host, chosen.front());
  if (opened == SonarFileCheck::WrongExtension) return;
  if (opened == SonarFileCheck::Ok) {
    ConversionState& conversion = program.conversion;
    conversion.count = 0;
    conversion.next = 0;
  }
  RedrawDisplay(program);
}

void ReopenCommandLineFile(Program& program, Host& host) {
  PlaybackState& playback = program.playback;
  if (!playback.command_line_playback) return;
  ClosePlayback(program);
  if (!playback.file.Open(playback.command_line_file)) return;
  StartFile(program, host, playback.command_line_file);
}

// The head fields of a record just read, with their side effects on the grid and the track.
void ApplyHeadFields(Program& program, Host& host, const RecordHead& head) {
  Settings& settings = program.settings;
  const float velocity_before = settings.sound_velocity;
  const AppliedRecord applied = ApplyRecordHead(program, head);
  if (applied.sound_velocity_changed && settings.grid) {
    // The grid's spacing follows the sound velocity: take the old grid away before drawing the new.
    const float velocity = settings.sound_velocity;
    settings.sound_velocity = velocity_before;
    settings.grid = false;
    DrawGrid(program);
    settings.grid = true;
    settings.sound_velocity = velocity;
    DrawGrid(program);
  }
  if (applied.navigation_taken) AddTrackPoint(program, host);
}

void ResetForNewFile(Program& program, Host& host) {
  PipelineState& pipeline = program.pipeline;
  pipeline.last_xdcr = kNotApplied;
  pipeline.last_file_seconds = kNotApplied;
  pipeline.last_start_gain = kNotApplied;
  program.head_model.last_applied_code = -1;
  program.geometry.range_index = -1;
  program.geometry.last_range_offset = kNotApplied;
  DisplayState& display = program.display;
  for (std::vector<uint8_t>* image : {&display.background, &display.difference, &display.background_shown})
    std::fill(image->begin(), image->end(), uint8_t(0));

  program.playback.video_playback_enabled = true;
  program.settings.half_range = false;
  program.settings.profile_tilt_angle = 0;
  FileValues& file = program.file;
  file.file_tilt_deg = 0;
  file.operator_changed_tilt = false;
  file.operator_set_sound_velocity = false;
  file.speed_filter.Reset();
  pipeline.last_shown_speed = -1.0f;
  pipeline.last_shown_course = -1.0f;
  RestartTrack(program);

  RedrawDisplay(program);
  ClearShotAverage(program);
  ClearAlongTrack(program);
  if (host.IsWindowVisible(kSidescanWindow)) RepaintSidescan(program, host);
  if (host.IsWindowVisible(kEchoSounderWindow)) RepaintEchoSounder(program, host);
}

void ClosePlayback(Program& program) {
  program.playback.open = false;
  program.playback.file.Close();
}

bool ReadPlaybackRecord(Program& program, Host& host) {
  PlaybackState& playback = program.playback;
  if (!playback.open) return false;
  const uint64_t start = playback.file.Tell();
  const FrameLookAhead frame = ReadFrameIfPresent(playback.file, FrameBuffer(playback));
  playback.frame_present = frame.present && frame.status == ReadStatus::Record;
  playback.frame_size = playback.frame_present ? frame.size : 0;
  playback.position = start;
  program.protocol.ping_valid = false;
  // A frame or record whose stated size breaks the limits cannot be stepped over safely: it
  // ends the file like a short read.
  if (frame.status != ReadStatus::Record) {
    EndOfFile(program, host);
    return false;
  }

  RecordBuffer& record = playback.record;
  if (ReadRecordHead(playback.file, record) != ReadStatus::Record) {
    EndOfFile(program, host);
    return false;
  }
  ApplyHeadFields(program, host, program.playback.record.head);

  if (ReadRecordRest(playback.file, record) != ReadStatus::Record) {
    EndOfFile(program, host);
    return false;
  }
  playback.position = playback.file.Tell();
  // The copy gets the record only once it was read whole: a record cut short at the end of the
  // file would leave a fragment that puts every record copied after it out of step.
  CopyRecord(program, host, record.Record(),
             playback.frame_present ? std::span<const uint8_t>(FrameBuffer(playback).first(playback.frame_size))
                                    : std::span<const uint8_t>());

  TakeRecordPingBuffer(program, record.head, record.Record());
  const bool ready = !playback.skip_next;
  if (ready) ++playback.records_played;
  playback.skip_next = false;
  return ready;
}

}  // namespace orvolt
