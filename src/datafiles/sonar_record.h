// The .Q91 sonar data record: one fixed record of 8192 (data type 0x55) or 16384 bytes per ping,
// holding the ping buffer as the head sent it with the time, head settings and navigation.
//
// Head of a 0x55 record, recorded with Xdcr Up in Profile mode, gain 3, tilt 0, pulse 180 us,
// 1500.0 m/s, no GPS fix, 260 kHz, 100 ms period, display gain 20:
//   00  51 39 31 0A 20 00 1F 4D  'Q' '9' '1', size code 10, record 8192, ping buffer 8013
//   08  "22-DEC-2026\0"          date text, 12 bytes
//   20  "04:36:30\0" ".25" 00    time, hundredths
//   33  00 00 00 00              no video frame follows
//   37  C3 03 87 08 00 0A 00 12  mode byte, gain, tilt (flagged 1800), offset, coefficient, 0, pulse / 10
//   45  00 BA 98                 0, sound velocity (flagged 15000)
//   48  28 zero bytes            GPS texts
//   76  1E 00 00 00 01 04        speed 3.0 kn, course 0, 0, frequency 260
//   82  00 00 00 00 00 00        pitch, roll, heading absent
//   88  00 64 14                 period 100 ms, display gain 20
//   100 the ping buffer; then floats 0.0, 0.0 and the sonar depth; zero to the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/gps_fix.h"
#include "model/ping_buffer.h"
#include "model/stamp_texts.h"
#include "platform/clock.h"

namespace orvolt {

struct Program;

inline constexpr size_t kRecordHeadSize = 100;
inline constexpr size_t kMaxRecordSize = 16384;
inline constexpr size_t kFrameBufferSize = 1'500'000;
inline constexpr size_t kFrameHeaderSize = 54;

// 10 -> 8192, 11 -> 16384; any other code is treated as 10.
size_t RecordSizeForCode(int record_size_code);

// The clock readout taken when the ping was requested.
struct RecordTime {
  int day = 1;
  int month = 1;  // 1..12
  int year = 2000;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// The clock texts a record and the output records carry: "dd-MMM-yyyy" and "hh:mm:ss", each with
// its terminator, and ".cc" without one.
struct ClockTexts {
  std::array<char, kDateTextSize> date{};
  std::array<char, kTimeTextSize> time{};
  std::array<char, 3> hundredths{};
};
ClockTexts FormatClockTexts(const RecordTime& time);
// A clock readout as a record's time stamp: its milliseconds become hundredths.
RecordTime RecordTimeOf(const LocalTime& clock);

// Everything a record carries besides the ping buffer, in the units the program works in.
struct RecordValues {
  RecordTime time;
  uint32_t frame_size = 0;  // size of the frame written after this record; 0 for none
  int xdcr = 0;
  int display_mode = 0;
  int start_gain = 0;
  int profile_tilt_deg = 0;
  int range_offset = 0;
  int model_coefficient = 0;
  int pulse_length_us = 0;
  float sound_velocity = 1500.0f;
  std::array<char, kGpsTextLength> latitude{};  // all zero: no navigation data
  std::array<char, kGpsTextLength> longitude{};
  float speed_knots = 0.0f;
  float course_deg = 0.0f;
  int frequency_khz = 0;
  int ping_period_ms = 0;
  int display_gain = 0;
  float sonar_depth = 0.0f;
};

// Fills out[0 .. record size) and returns the record size. out must hold kMaxRecordSize bytes;
// ping_buffer_size must not exceed kMaxPingBufferSize.
size_t BuildRecord(const RecordValues& values, int record_size_code, const uint8_t* ping_buffer,
                   size_t ping_buffer_size, std::span<uint8_t, kMaxRecordSize> out);

// The record head as stored: raw field values with their presence flags.
struct RecordHead {
  std::array<uint8_t, 3> magic{};
  uint8_t size_code = 0;
  uint16_t record_size = 0;
  uint16_t ping_buffer_size = 0;
  std::array<char, kDateTextSize> date_text{};
  std::array<char, kTimeTextSize> time_text{};
  std::array<char, 3> hundredths{};
  std::array<uint8_t, 4> frame_marker{};
  uint8_t mode_byte = 0;
  uint8_t start_gain = 0;
  bool tilt_present = false;
  int tilt = 0;  // tenths of a degree + 1800
  uint8_t range_offset = 0;
  uint8_t model_coefficient = 0;
  uint8_t pulse_byte = 0;
  bool sound_velocity_present = false;
  int sound_velocity = 0;  // tenths of m/s
  std::array<char, kGpsTextLength> latitude{};
  std::array<char, kGpsTextLength> longitude{};
  uint8_t speed = 0;    // knots x 10
  uint16_t course = 0;  // degrees x 10
  uint16_t frequency_khz = 0;
  bool pitch_present = false;
  int pitch = 0;  // tenths + 900
  bool roll_present = false;
  int roll = 0;  // tenths + 900
  bool heading_present = false;
  int heading = 0;  // tenths
  uint16_t ping_period_ms = 0;
  uint8_t display_gain = 0;
};

RecordHead ParseRecordHead(std::span<const uint8_t, kRecordHeadSize> head);

// The limits a reader holds stated sizes to: ping buffer at most 16013 bytes, record at most
// 16384 bytes and large enough for the ping buffer and the three floats behind it.
bool RecordSizesValid(const RecordHead& head);

// Offset of the sonar depth float in a record with this ping buffer size.
inline size_t SonarDepthOffset(size_t ping_buffer_size) {
  return kRecordHeadSize + ping_buffer_size + 8;
}

// The record head as playback reads it, before anything that depends on earlier records or
// settings (speed jump filter, heading offset, tilt added to roll).
struct RecordReading {
  int xdcr = 0;
  int display_mode = -1;  // -1: none recorded
  int start_gain = 0;
  bool tilt_present = false;
  int tilt_deg = 0;
  int range_offset = 0;
  int model_coefficient = 0;
  int pulse_length_us = 0;
  bool sound_velocity_present = false;
  float sound_velocity = 0.0f;
  bool navigation_present = false;
  char latitude_hemisphere = 0;
  char longitude_hemisphere = 0;
  float speed_knots = 0.0f;
  float course_deg = 0.0f;
  int frequency_khz = 260;
  float pitch_deg = 0.0f;
  float roll_deg = 0.0f;  // as recorded, without the tilt
  bool heading_present = false;
  float heading_deg = 0.0f;  // limited to 0..359.9, without the offset
  int heading_raw = 0;
  int ping_period_ms = 0;  // 0: use the period playback measures
  int display_gain = 1;
  std::array<char, kDateTextSize> date_text{};  // always "dd-MMM-yyyy" and a terminator
  int seconds = 0;
};

RecordReading InterpretRecordHead(const RecordHead& head);

// Date text of a record: as stored, or with the old five-character year ("19" and year - 1900)
// rewritten as four digits.
std::array<char, kDateTextSize> ReadDateText(const std::array<char, kDateTextSize>& stored);

// Holds the speed at its previous value across jumps of more than 5 knots, for at most 20 records.
struct SpeedJumpFilter {
  float previous = 0.0f;
  int jumps = 0;
  float Apply(float speed);
  void Reset() { *this = {}; }
};

// The values of the playing file that are not head settings, and the per-file reading state.
struct FileValues {
  float sound_velocity = 1500.0f;  // the file's
  float last_applied_sound_velocity = 1500.0f;
  bool operator_set_sound_velocity = false;
  bool operator_changed_tilt = false;
  int file_tilt_deg = 0;
  int frequency_khz = 260;
  float pitch_deg = 0.0f;
  float roll_deg = 0.0f;
  float heading_deg = 0.0f;
  int heading_raw = 0;
  float profile_tilt_deg = 0.0f;  // roll limited to +-15 degrees, steers the beams in Profile mode
  int display_gain = 20;
  float sonar_depth = 0.0f;
  int recorded_display_mode = -1;
  std::array<char, kDateTextSize> date_text{};
  std::array<char, kTimeTextSize> time_text{};
  std::array<char, 3> hundredths{};
  int seconds = 0;
  bool navigation_present = false;  // the last record applied carried navigation data
  SpeedJumpFilter speed_filter;
};

// What applying a record head changed that the playback step acts on.
struct AppliedRecord {
  bool sound_velocity_changed = false;
  bool navigation_taken = false;
};

// Moves the head fields of a played record into program state, in record order.
AppliedRecord ApplyRecordHead(Program& program, const RecordHead& head);

// Copies the record's ping buffer (the stated size, at most kMaxPingBufferSize) into the
// program's, takes the sonar depth and sets the expected data type from the buffer's byte 1.
// record must hold at least SonarDepthOffset(size) + 4 bytes, which RecordSizesValid ensures.
void TakeRecordPingBuffer(Program& program, const RecordHead& head, std::span<const uint8_t> record);

// The record values of the ping just decoded, as the recorder stores them.
RecordValues CurrentRecordValues(const Program& program, const RecordTime& time, uint32_t frame_size);

// Builds the record of the current ping into program.record_out; returns its size.
size_t BuildCurrentRecord(Program& program, const RecordTime& time, uint32_t frame_size);

// Builds the record of the current ping and writes it to fd, the whole of it; returns the bytes
// that reached the file (fewer than the record size when a write failed).
size_t WriteRecord(Program& program, const RecordTime& time, uint32_t frame_size, int fd);

}  // namespace orvolt
