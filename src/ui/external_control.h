// External control: a computer on the output network sends a complete set of operator settings
// as one UDP datagram to the output socket, and every field that is valid and differs from the
// program's state is applied through the same operations the menus, keys and dials use. Only
// datagrams from IPAddress_Output1 count. The "External Control" box in the panel shows that a
// datagram was applied; the pipeline hides it ten pings later.
//
// The control datagram, read from a 256-byte buffer cleared before every receive (a shorter
// datagram reads as if padded with zeros); 16-bit fields big-endian. Example: active, range
// index 5, gain 12, display gain 40, Sector mode, Q9P output, sound velocity 1500.0 m/s, tilt 0:
//   00  00 00 00 01 00 00 00 05  control 1, range index 5
//   08  0C 28 00 03 03 00 05 00  gain 12, display gain 40, no gain eq., 120 deg, Narrow Mixed,
//                                480 beams, 5 shots; persistence (BE16) starts at 15
//   10  00 3A 98 00 00 01 05 19  persistence 0, 15000 (1500.0 m/s), Sector, Q9P, detection on,
//                                min. range 5 m, threshold 25 %
//   18  00 B4 00 00 00 00 00 00  Xdcr Down, tilt 180 (0 deg), no tilt steering, Meters, record 0
// Every field's valid values are listed with the offsets below; a byte of 0xFF is invalid in
// every field, so a sender can leave a field alone with it.
//
// Threads: ReceiveControl and ApplyControl run on the main thread with the state mutex held
// (main window message); CountExternalControlPing runs in the pipeline, under the same mutex.
#pragma once

#include <cstdint>
#include <span>

namespace orvolt {

struct Program;
class Host;

namespace control {
inline constexpr int kControl = 3;            // any; bit 0 switches external control on, read on a change
inline constexpr int kRangeIndex = 7;         // minimum..maximum range index; Head mode only
inline constexpr int kGain = 8;               // 0..gain limit dB; Head mode only
inline constexpr int kDisplayGain = 9;        // 1..100 %
inline constexpr int kGainEqualization = 10;  // 0, 1
inline constexpr int kSectorSize = 11;        // 0..3: 30, 60, 90, 120 deg
inline constexpr int kBeamwidth = 12;         // 0..3: Wide, Normal, Narrow, Narrow Mixed
inline constexpr int kBeams = 13;             // 0..2: 480, 240, 120
inline constexpr int kAveraging = 14;         // 0, 1 off; 2..10 shots
inline constexpr int kPersistence = 15;       // BE16, 0..600 s; not in Profile mode
inline constexpr int kSoundVelocity = 17;     // BE16, 14000..16000 (0.1 m/s)
inline constexpr int kDisplayMode = 19;       // 0..4: Sector, Linear, Perspective, Profile, Beam Test
inline constexpr int kOutputType = 20;        // 0 Q9P, 1 Q9B
inline constexpr int kDetection = 21;         // 0, 1
inline constexpr int kMinRange = 22;          // 0..100 m; 0 means 0.5 m
inline constexpr int kThreshold = 23;         // 10..90 %
inline constexpr int kXdcr = 24;              // 0 Down, 1 Up
inline constexpr int kTilt = 25;              // 150..210: tilt + 180 deg
inline constexpr int kTiltSteering = 26;      // 0, 1
inline constexpr int kUnits = 27;             // 0..2: Meters, Feet, Yards
inline constexpr int kRecord = 28;            // 0 stop, 1 start; Head mode only
inline constexpr int kUsedSize = 29;          // bytes 29..255 are not used
inline constexpr uint8_t kLeaveAlone = 0xFF;
}  // namespace control

struct ExternalControlState {
  bool active = false;
  int last_control = 2;
  int last_record = 0;  // the record field of the last datagram that applied one
  bool indicator_shown = false;
  int pings_since_shown = 0;
};

// The main window's socket notification: takes one datagram off the output socket into the
// control buffer and applies it when it came from IPAddress_Output1. Receive errors and other
// senders change nothing.
void ReceiveControl(Program& program, Host& host);

// Applies the datagram in the control buffer: the control byte, then, while external control is
// active, every field in offset order and the indicator.
void ApplyControl(Program& program, Host& host);

// Draws or clears the "External Control" box; showing it restarts the ping count.
void ShowControlIndicator(Program& program, Host& host, bool show);

// Counts a ping while the indicator is shown; clears it at the tenth.
void CountExternalControlPing(Program& program, Host& host);

}  // namespace orvolt
