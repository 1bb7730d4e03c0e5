/*
 * Reads NMEA sentences from the GPS serial port on a thread of its own and hands the results to
 * the display. The thread writes the fix and raises a counter for each position or speed it takes;
 * TakeGpsUpdates compares those counters with the values last shown and redraws what changed. The
 * port must be open before StartGpsReader, and CloseGpsPort ends the thread before it closes the
 * port. Without data, GpsNoDataTick clears the readouts.
 */
#include "navigation/gps_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "navigation/navigation_readouts.h"
#include "navigation/nmea.h"
#include "navigation/track_plotter.h"
#include "platform/thread_priority.h"
#include "program.h"

namespace orvolt {

namespace {

// The run flag is looked at once per interval, so CloseGpsPort can wait about this long for the
// thread to end.
constexpr auto kReadInterval = std::chrono::milliseconds(250);

void ReaderLoop(GpsReaderState& reader, GpsFix& fix, int heading_type) {
  LowerCurrentThreadPriority();
  NmeaLineBuffer line;
  std::array<uint8_t, 128> bytes{};
  while (reader.run.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(kReadInterval);
    // Every queued byte is read, whole lines at a time: a receiver that sends several sentences
    // in 250 ms loses none of them.
    while (reader.port.Queued() > 0) {
      const size_t n = reader.port.Read(bytes);
      // A read that yields nothing ends the drain even if bytes were reported, so the loop cannot
      // spin here.
      if (n == 0) break;
      // Dropped input is still read, so it does not pile up in the port, and the partial line is
      // cleared so that its start is not joined to bytes that arrive after the input resumes.
      if (reader.drop_input.load(std::memory_order_relaxed)) {
        line.Clear();
        continue;
      }
      for (size_t i = 0; i < n; ++i) {
        const auto sentence = line.Push(bytes[i]);
        if (!sentence) continue;
        const NmeaUpdate update = ApplyNmeaSentence(fix, *sentence, heading_type);
        // The release pairs with the acquire in TakeGpsUpdates: whoever sees the new count also
        // sees what this thread wrote to the fix before it.
        if (update.position_composed) reader.positions_composed.fetch_add(1, std::memory_order_release);
        if (update.speed_course) reader.speeds_taken.fetch_add(1, std::memory_order_release);
      }
    }
  }
}

}  // namespace

// Turns the stored list indexes into line settings. The initial indexes 0, 3, 2 and 0 give 4800
// bits per second, 8 data bits, no parity and 1 stop bit, and an index outside its list gives
// these same values.
SerialLineSettings GpsLineSettings(const Settings& settings) {
  static constexpr int kRates[] = {4800, 9600, 19200, 38400, 57600, 115200};
  SerialLineSettings line;
  const int rate = settings.com_port_gps_bits_per_second;
  line.bits_per_second = rate >= 0 && rate <= 5 ? kRates[rate] : 4800;
  const int bits = settings.com_port_gps_data_bits;
  line.data_bits = bits >= 0 && bits <= 3 ? 5 + bits : 8;
  const int parity = settings.com_port_gps_parity;
  line.parity = parity == 0 ? SerialParity::Even : parity == 1 ? SerialParity::Odd : SerialParity::None;
  line.stop_bits = settings.com_port_gps_stop_bits == 1 ? 2 : 1;
  return line;
}

void ProbeComPorts(Program& program) {
  Settings& settings = program.settings;
  GpsReaderState& reader = program.gps_reader;
  // Found ports are packed at the front and -1 marks the unused entries.
  reader.available_ports.fill(-1);
  int found = 0;
  for (int index = 0; index < kComPortCount; ++index) {
    const std::string path =
        SerialDevicePath(index, index == settings.com_port_gps ? settings.com_port_gps_device : "");
    if (SerialDevicePresent(path)) reader.available_ports[size_t(found++)] = index;
  }
  // The search stops at the found entries, or a selected port of -1 would match an unused one.
  // With ports 1 and 4 found and 2 selected, the selection becomes 1.
  const auto end = reader.available_ports.begin() + found;
  if (std::find(reader.available_ports.begin(), end, settings.com_port_gps) == end)
    settings.com_port_gps = found > 0 ? reader.available_ports[0] : -1;
}

bool OpenGpsPort(Program& program, int index) {
  GpsReaderState& reader = program.gps_reader;
  if (reader.port.IsOpen()) return false;
  if (index < 0 || index >= kComPortCount) {
    reader.open_failure = "no serial port found";
    return false;
  }
  const std::string path =
      SerialDevicePath(index, index == program.settings.com_port_gps ? program.settings.com_port_gps_device : "");
  // Open returns 0 or an error number that strerror can put into words.
  if (const int error = reader.port.Open(path); error != 0) {
    reader.open_failure = path + ": " + std::strerror(error);
    return false;
  }
  reader.open_failure.clear();
  reader.device_path = path;
  return true;
}

void StartGpsInput(Program& program, Host& host) {
  GpsReaderState& reader = program.gps_reader;
  // The earlier reason is kept for comparison, so repeated attempts that fail in the same way are
  // reported once.
  const std::string said = reader.open_failure;
  if (OpenGpsPort(program, program.settings.com_port_gps)) {
    StartGpsReader(program);
    return;
  }
  // An empty reason here means the port was already open, which is no failure.
  if (reader.open_failure.empty() || reader.open_failure == said) return;
  std::fprintf(stderr, "orvolt: the GPS port cannot be opened: %s\n", reader.open_failure.c_str());
  ShowPositionReadout(program, host, false);
  ShowSpeedReadout(program, host, false);
}

bool StartGpsReader(Program& program) {
  GpsReaderState& reader = program.gps_reader;
  // Assigning to a std::thread that is still joinable would terminate the program, so a second
  // start is refused.
  if (!reader.port.IsOpen() || reader.thread.joinable()) return false;
  if (reader.port.Configure(GpsLineSettings(program.settings)) != 0) return false;
  reader.drop_input.store(program.settings.run_mode == RunMode::File || program.run.hold);
  // Set before the thread exists, because the loop tests it first and would otherwise end at once.
  reader.run.store(true, std::memory_order_release);
  // The position type is fixed for the reader's life: the setup closes the port before it
  // changes the settings.
  reader.thread = std::thread(ReaderLoop, std::ref(reader), std::ref(program.gps), program.settings.gps_heading_type);
  reader.port.SetDtr(true);
  return true;
}

void CloseGpsPort(Program& program) {
  GpsReaderState& reader = program.gps_reader;
  reader.run.store(false, std::memory_order_release);
  // The thread uses the port until it is joined, so DTR and the port are left alone until then.
  if (reader.thread.joinable()) reader.thread.join();
  reader.port.SetDtr(false);
  reader.port.Close();
  reader.device_path.clear();
  reader.open_failure.clear();  // a closed port is no longer a reason for missing data
}

void GpsNoDataTick(Program& program, Host& host) {
  GpsFix& gps = program.gps;
  // fetch_add returns the old count, so only the tenth tick from 0 goes on; later ticks return
  // here and the readouts are not cleared again while the count keeps rising.
  if (gps.no_data_count.fetch_add(1) != 9) return;
  ShowPositionReadout(program, host, false);
  {
    // Held while the texts change, so that they are not altered during a copy or a parse; released
    // before the speed readout is drawn.
    GpsCopyLock lock(gps);
    gps.latitude.fill(0);
    std::fill(gps.longitude.begin(), gps.longitude.begin() + (24 - kGpsTextLength), char(0));
    gps.speed_knots = 0.0f;
  }
  ShowSpeedReadout(program, host, false);
}

void TakeGpsUpdates(Program& program, Host& host) {
  GpsReaderState& reader = program.gps_reader;
  const uint32_t positions = reader.positions_composed.load(std::memory_order_acquire);
  const uint32_t speeds = reader.speeds_taken.load(std::memory_order_acquire);
  // Only a difference matters, so counts going from 7 to 9 between two calls add one track point.
  // The value loaded above is the one remembered, and a later increment is left for the next call.
  if (positions != reader.positions_shown) {
    reader.positions_shown = positions;
    AddTrackPoint(program, host);
    ShowPositionReadout(program, host, true);
  }
  if (speeds != reader.speeds_shown) {
    reader.speeds_shown = speeds;
    ShowSpeedReadout(program, host, true);
    ShowCourseReadout(program, host);
  }
}

}  // namespace orvolt
