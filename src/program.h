// The whole program state: one plain struct per subsystem, each changed only through its owner's
// operations. Made once with MakeProgram; its arrays are never reallocated.
#pragma once

#include <memory>

#include "acquisition/head_protocol.h"
#include "acquisition/indicators.h"
#include "acquisition/ping_pipeline.h"
#include "acquisition/startup.h"
#include "acquisition/timing.h"
#include "beamforming/element_samples.h"
#include "beamforming/geometry.h"
#include "beamforming/head_models.h"
#include "beamforming/network_output.h"
#include "beamforming/output_records.h"
#include "beamforming/profile_filter_settings.h"
#include "beamforming/signal_chain.h"
#include "datafiles/conversion.h"
#include "datafiles/output_files.h"
#include "datafiles/playback.h"
#include "datafiles/recording.h"
#include "datafiles/sonar_record.h"
#include "imaging/display_image.h"
#include "imaging/mode_state.h"
#include "imaging/range_table.h"
#include "navigation/gps_fix.h"
#include "ui/menu_model.h"
#include "ui/settings.h"
#include "ui/video_capture.h"

namespace orvolt {

class Host;

struct Program {
  Host* host = nullptr;  // the desktop, set by start-up; null in tests that run the signal chain alone
  SwitchSettings head;  // the head settings in force (the file's while a file plays)
  RangeState range;     // values of the current range index (ApplyRange)
  Settings settings;
  HeadLimits head_limits;
  HeadModeBackup head_backup;
  SettingsFileLocation settings_file;
  HeadProtocolState protocol;
  HeadModelState head_model;
  BeamGeometry geometry;
  PingTiming timing;
  ElementSamples element_samples;
  SignalChain signal;
  ProfileFilterSettings profile_filter;
  BeamBytes beam_bytes;
  DisplayState display;
  ModeState modes;  // display-mode flags, grid style and the perspective view angles
  PipelineState pipeline;
  RunState run;
  IndicatorState indicators;
  OutputFiles output_files;
  PlaybackState playback;
  ConversionState conversion;
  RecordingState recording;  // the recording of live pings and the copy of a played file
  OutputRecordBuffers output_records;  // Q9P, Q9B and Q9Z build buffers
  NetworkOutput network_output;
  GpsFix gps;
  FileValues file;
  MenuModel menu;
  VideoState video;  // the capture window and its device
  std::array<uint8_t, kMaxRecordSize> record_out{};  // the recorder's build buffer
};

std::unique_ptr<Program> MakeProgram();

}  // namespace orvolt
