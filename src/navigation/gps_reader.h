// The GPS reader: the serial port, the reader thread that turns its bytes into the GpsFix, and
// the once-a-second no-data count.
//
// The thread writes only the GpsFix (under its copy flag) and counts what it composed in two
// atomic counters. The threads that draw under the state lock (the ping pipeline in Head mode,
// the main window's clock timer) take those counts with TakeGpsUpdates and do the track and
// readout work there, so the reader never draws.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/serial_port.h"

namespace orvolt {

struct Program;
struct Settings;
class Host;

inline constexpr int kComPortCount = 32;

struct GpsReaderState {
  ~GpsReaderState() {
    run.store(false);
    if (thread.joinable()) thread.join();
  }
  SerialPort port;
  std::string device_path;  // of the open port
  // Why the port last failed to open, said once on standard error; the readouts show it until
  // the port is closed (a switch to File mode, a new setup).
  std::string open_failure;
  std::thread thread;
  std::atomic<bool> run{false};
  std::atomic<bool> drop_input{false};  // File mode or Hold: bytes are read and dropped
  std::atomic<uint32_t> positions_composed{0};
  std::atomic<uint32_t> speeds_taken{0};
  uint32_t positions_shown = 0;
  uint32_t speeds_shown = 0;
  bool blink_on = false;  // the activity mark after the latitude, every second position
  std::array<int, kComPortCount> available_ports{};  // port indices found, -1 in the empty entries
};

SerialLineSettings GpsLineSettings(const Settings& settings);

// Looks for COM1..COM32 on their mapped devices (the named device counts as the selected port);
// a selected port that is not there becomes the first present one, or -1.
void ProbeComPorts(Program& program);
// Opens the port silently; false when it could not be opened, with the reason in open_failure.
bool OpenGpsPort(Program& program, int index);
// Applies the line settings and starts the reader; without them the reader does not start.
bool StartGpsReader(Program& program);
// Opens the configured port and starts its reader; a port that cannot be opened is said once on
// standard error and in the position and speed readouts ("No GPS Port").
void StartGpsInput(Program& program, Host& host);
void CloseGpsPort(Program& program);

// One clock second without a position sentence; the tenth turns the readouts to "n/a" and the
// speed to 0.
void GpsNoDataTick(Program& program, Host& host);
// What the reader composed since the last call: track points and readouts, drawn on this thread.
// The no-data tick runs with the clock (UpdateClock), not here.
void TakeGpsUpdates(Program& program, Host& host);

}  // namespace orvolt
