/*
 * Turns one received datagram into changes of the program's settings. ReceiveControl fills the
 * shared buffer and checks the sender, ApplyControl lets the control byte decide whether the rest
 * counts, and ApplyFields walks the fields, handing most of them to the setters of the operator
 * actions. The external control state carries over between datagrams what the buffer cannot: the
 * last control and record bytes, and the ping count that ends the indicator.
 */
#include "ui/external_control.h"

#include <algorithm>
#include <cstring>

#include "acquisition/indicators.h"
#include "datafiles/recording.h"
#include "model/menu_ids.h"
#include "model/palette_names.h"
#include "platform/device_context.h"
#include "platform/font.h"
#include "platform/host.h"
#include "program.h"
#include "ui/operator_actions.h"

namespace orvolt {

namespace {

constexpr int kIndicatorPings = 10;

using Datagram = std::span<const uint8_t, kControlBufferSize>;

// High byte first: 3A 98 gives 0x3A98 = 15000. The caller keeps at + 1 inside the buffer, as the
// span's index is not checked.
int Word(Datagram d, int at) {
  return (int(d[size_t(at)]) << 8) | int(d[size_t(at) + 1]);
}

// Both ends count as valid.
bool Within(int value, int low, int high) {
  return value >= low && value <= high;
}

// Recording is Head-mode only and compared with the record field of the datagram that last
// applied one, so a sender that keeps sending 1 starts one recording, not one after every stop.
void ApplyRecordField(Program& program, Host& host, int record) {
  ExternalControlState& state = program.external_control;
  // Since last_record starts at 0, a first datagram with record 0 does not stop a recording
  // started by hand.
  if (!Within(record, 0, 1) || record == state.last_record) return;
  // Stored before the recording state is looked at, so a 1 that arrives during a running recording
  // is used up: a new start then needs a 0 followed by another 1.
  state.last_record = record;
  if (record == 0) {
    if (IsRecording(program.recording)) StopRecording(program, host);
    return;
  }
  if (IsRecording(program.recording)) return;
  Settings& s = program.settings;
  // Each setting changes together with its menu check mark; type 1 is the second of the two type
  // items. Nothing here puts the former naming back when the recording stops.
  s.auto_filename = true;
  program.menu.Check(kMenuAutoFilenames, true);
  s.auto_filename_type = 1;
  program.menu.Check(kMenuAutoFilenameTypeFirst, false);
  program.menu.Check(kMenuAutoFilenameTypeFirst + 1, true);
  StartRecording(program, host);
}

// Each field is judged alone: an out-of-range value skips that field and the rest still apply.
// Comparing with the current value first keeps a sender that repeats its datagram from running the
// setters every time.
void ApplyFields(Program& program, Host& host, Datagram d) {
  Settings& s = program.settings;
  SwitchSettings& head = program.head;
  const HeadLimits& limits = program.head_limits;
  const bool head_mode = s.run_mode == RunMode::Head;
  // A flood of datagrams must not hold up the sonar: in Head mode the geometry they change is
  // rebuilt once, before the next ping.
  const GeometryUpdate rebuild = GeometryUpdate::BeforeNextPing;
  auto byte = [d](int at) { return int(d[size_t(at)]); };

  const int range = byte(control::kRangeIndex);
  if (head_mode && range != head.range_index && Within(range, limits.min_range_index, limits.max_range_index))
    SetRangeIndex(program, host, range, rebuild);

  const int gain = byte(control::kGain);
  if (head_mode && gain != head.start_gain && Within(gain, 0, limits.gain_limit))
    SetGain(program, host, gain);

  const int display_gain = byte(control::kDisplayGain);
  if (display_gain != s.display_gain && Within(display_gain, 1, 100))
    SetDisplayGain(program, host, display_gain);

  const int equalization = byte(control::kGainEqualization);
  if (Within(equalization, 0, 1) && (equalization == 1) != s.gain_equalization)
    SetGainEqualization(program, equalization == 1);

  const int sector = byte(control::kSectorSize);
  if (sector != s.sector_size && Within(sector, 0, 3)) SetSectorSize(program, host, sector, rebuild);

  const int beamwidth = byte(control::kBeamwidth);
  if (beamwidth != s.processing_mode && Within(beamwidth, 0, 3)) SetProcessingMode(program, beamwidth);

  // In beam output mode the beams stay at 120; comparing with what would be set keeps a repeated
  // datagram from rebuilding the geometry again.
  const int beams = byte(control::kBeams);
  if (Within(beams, 0, 2) && (s.beam_output_mode ? 2 : beams) != s.step_size)
    SetStepSize(program, host, beams, rebuild);

  const int averaging = byte(control::kAveraging);
  const int shots_now = s.averaging_on ? s.avg_filter_index : 0;
  // 0 and 1 both become 0 shots, the value shots_now has while averaging is off, so a repeated 1
  // is no change.
  const int shots = averaging < 2 ? 0 : averaging;
  if (Within(averaging, 0, 10) && shots != shots_now) SetAveraging(program, shots, false);

  const int persistence = Word(d, control::kPersistence);
  if (persistence != s.persistence && Within(persistence, 0, 600)) SetPersistence(program, host, persistence);

  const int velocity = Word(d, control::kSoundVelocity);
  // 15000 becomes 1500.0. The same integer always divides to the same float, so the exact
  // comparison recognises a repeated value.
  if (Within(velocity, 14000, 16000) && float(velocity) / 10.0f != s.sound_velocity)
    SetSoundVelocity(program, host, float(velocity) / 10.0f, rebuild);

  const int mode = byte(control::kDisplayMode);
  if (mode != int(s.requested_display_mode) && Within(mode, 0, kDisplayModeCount - 1))
    RequestDisplayMode(program, host, mode);

  // Applied also when equal but DataOutputType says otherwise (None, or a value the two
  // disagree on): the output type sets both.
  const int output = byte(control::kOutputType);
  // Output 0 pairs with data output type 1, and output 1 with type 2.
  if (Within(output, 0, 1) && (output != (s.beam_output_mode ? 1 : 0) || s.data_output_type != output + 1))
    SetOutputType(program, host, output, rebuild);

  const int detection = byte(control::kDetection);
  // Plain settings like this one are written directly, so storing an equal value again costs
  // nothing and needs no comparison.
  if (Within(detection, 0, 1)) s.profile_point_detection = detection == 1;

  const int min_range = byte(control::kMinRange);
  if (Within(min_range, 0, 100)) s.profile_min_range = min_range == 0 ? 0.5f : float(min_range);

  const int threshold = byte(control::kThreshold);
  if (Within(threshold, 10, 90)) s.profile_threshold = threshold;

  const int xdcr = byte(control::kXdcr);
  if (xdcr != head.xdcr && Within(xdcr, 0, 1)) SetXdcr(program, xdcr);

  const int tilt = byte(control::kTilt);
  // The offset of 180 lets an unsigned byte carry a sign: 150 is -30 degrees, 210 is +30.
  if (Within(tilt, 150, 210) && tilt - 180 != s.profile_tilt_angle)
    SetProfileTiltAngle(program, host, tilt - 180, rebuild);

  const int steering = byte(control::kTiltSteering);
  if (Within(steering, 0, 1)) s.tilt_steering = steering == 1;

  const int units = byte(control::kUnits);
  if (units != int(s.units) && Within(units, 0, 2)) SetUnits(program, host, units);

  // Last, so that a datagram which also changes settings has them applied before its recording
  // starts.
  if (head_mode) ApplyRecordField(program, host, byte(control::kRecord));
}

}  // namespace

void ReceiveControl(Program& program, Host& host) {
  ControlReceiveBuffer& receive = program.network_output.receive;
  receive.bytes.fill(0);
  UdpAddress from;
  const long n = program.network_output.socket.ReceiveFrom(receive.bytes, &from);
  if (n < 0) return;
  // Set before the sender is checked, so it also tells the length of datagrams that are then
  // ignored.
  receive.last_length = int(std::min<long>(n, kControlBufferSize));
  // Parsed for each datagram, so a changed address setting counts from the next one. Only the IP
  // is compared, not the sender's port; an address that does not parse lets nothing through.
  const auto output = ParseIPv4(program.settings.ip_address_output1, 0);
  if (!output || output->ip != from.ip) return;
  ApplyControl(program, host);
}

void ApplyControl(Program& program, Host& host) {
  ExternalControlState& state = program.external_control;
  const Datagram d(program.network_output.receive.bytes);
  const int control = d[control::kControl];
  // last_control starts at 2, so a first 0 or 1 counts as a change. Going from 1 to 3 is a change
  // too, but bit 0 stays set and control stays active.
  if (control != state.last_control) {
    state.active = (control & 1) != 0;
    state.last_control = control;
  }
  if (!state.active) return;
  ApplyFields(program, host, d);
  ShowControlIndicator(program, host, true);
}

void ShowControlIndicator(Program& program, Host& host, bool show) {
  Surface& surface = host.WindowSurface(kMainWindow);
  DeviceContext dc(surface, program.display.drawing_palette.colors);
  dc.SelectFont(kStatusBoxFont);
  // The height comes from the selected font, so the font must be selected first; drawing and
  // clearing then cover the same box.
  const Rect box{205, 698, 315, 701 + dc.GetTextMetrics().height};
  ExternalControlState& state = program.external_control;
  state.indicator_shown = show;
  if (show) {
    dc.FillRect(box, Color::Index(kDarkBlue));
    dc.SetTextColor(Color::Index(kLightGrey));
    dc.SetBkColor(Color::Index(kDarkBlue));
    dc.TextOut(208, 698, "External Control");
    // Restarted by every applied datagram, so the box stays lit while they come less than ten
    // pings apart.
    state.pings_since_shown = 0;
  } else {
    dc.FillRect(box, Color::Index(kPanelBackground));
  }
  host.Present(kMainWindow, box);
}

void CountExternalControlPing(Program& program, Host& host) {
  ExternalControlState& state = program.external_control;
  if (!state.indicator_shown) return;
  // Counts before comparing: calls one to nine return here and the tenth goes on to clear the box.
  if (++state.pings_since_shown < kIndicatorPings) return;
  state.pings_since_shown = 0;
  ShowControlIndicator(program, host, false);
}

}  // namespace orvolt
