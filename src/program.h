// The whole program state: one plain struct per subsystem, each changed only through its owner's
// operations. Made once with MakeProgram; its arrays are never reallocated.
#pragma once

#include <memory>

#include "acquisition/head_link.h"
#include "acquisition/head_protocol.h"
#include "acquisition/indicators.h"
#include "acquisition/ping_pipeline.h"
#include "acquisition/startup.h"
#include "acquisition/timing.h"
#include "beamforming/element_samples.h"
#include "beamforming/geometry.h"
#include "beamforming/network_output.h"
#include "beamforming/output_records.h"
#include "beamforming/profile_filter.h"
#include "beamforming/profile_filter_settings.h"
#include "beamforming/sidescan.h"
#include "beamforming/signal_chain.h"
#include "datafiles/conversion.h"
#include "datafiles/output_files.h"
#include "datafiles/playback.h"
#include "datafiles/recording.h"
#include "datafiles/sonar_record.h"
#include "imaging/cursor_readout.h"
#include "imaging/display_image.h"
#include "imaging/mode_state.h"
#include "imaging/profile_display.h"
#include "imaging/range_table.h"
#include "model/gps_fix.h"
#include "model/head_models.h"
#include "model/settings.h"
#include "navigation/altitude_window.h"
#include "navigation/gps_reader.h"
#include "navigation/track_plotter.h"
#include "platform/owned_mutex.h"
#include "ui/control_dials.h"
#include "ui/control_panel.h"
#include "ui/external_control.h"
#include "ui/menu_model.h"
#include "ui/operator_input.h"
#include "ui/video_capture.h"

namespace orvolt {

class Host;

struct Program {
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
  ProfileFilterState profile_filter_state;  // the chain's working data and along-track history
  BeamBytes beam_bytes;
  DisplayState display;
  CursorState cursor;  // the cursor readout and the measuring mode
  ModeState modes;  // display-mode flags, grid style and the perspective view angles
  ProfileDisplayState profile_display;  // profile point geometry, altitude and waterfall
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
  GpsReaderState gps_reader;  // the serial port and the thread that writes gps
  TrackState track;
  WaterfallState waterfalls;  // the Sidescan and Echo Sounder windows
  AltitudeWindowState altitude_window;
  FileValues file;
  MenuModel menu;
  ControlPanelState panel;  // panel layout, entry field, status line
  ExternalControlState external_control;
  ControlDials dials;  // centres, hit rectangles and needle tips of the four panel dials
  InputState input;    // the main window's key step, dial repeat and last mouse position
  VideoState video;  // the capture window and its device
  std::array<uint8_t, kMaxRecordSize> record_out{};  // the recorder's build buffer

  // Held for each pipeline run and for each main-thread message, so the link thread and the GUI
  // thread never touch the state above at the same time.
  OwnedMutex state_mutex;
  // Last, so that it is torn down first: a link still running stops while the rest is whole.
  LinkState link;
};

std::unique_ptr<Program> MakeProgram();

}  // namespace orvolt
