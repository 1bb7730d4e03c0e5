/*
 * Converts between the program's live state and the fixed-layout sonar record, in both directions.
 * When recording, WriteRecord has BuildCurrentRecord gather the values from program state and lay
 * them out in program.record_out, then writes out that buffer. When playing back, ParseRecordHead
 * lifts the raw fields, InterpretRecordHead turns them into working units with defaults, and
 * ApplyRecordHead moves those into program state, while TakeRecordPingBuffer handles the bytes
 * behind the head. Neither parsing nor applying checks the stated sizes; that is the job of
 * RecordSizesValid, which has to run before a record is read by them.
 */
#include "datafiles/sonar_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/file_write.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr const char* kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Offsets of the record head.
enum : size_t {
  kOffMagic = 0,
  kOffSizeCode = 3,
  kOffRecordSize = 4,
  kOffPingBufferSize = 6,
  kOffDate = 8,
  kOffTime = 20,
  kOffHundredths = 29,
  kOffFrameMarker = 33,
  kOffMode = 37,
  kOffGain = 38,
  kOffTilt = 39,
  kOffRangeOffset = 41,
  kOffCoefficient = 42,
  kOffPulse = 44,
  kOffSoundVelocity = 46,
  kOffLatitude = 48,
  kOffLongitude = 62,
  kOffSpeed = 76,
  kOffCourse = 77,
  kOffFrequency = 80,
  kOffPitch = 82,
  kOffRoll = 84,
  kOffHeading = 86,
  kOffPingPeriod = 88,
  kOffDisplayGain = 90,
};

// The destination's size sets how many bytes are read, so a text field's declared length must
// match its space in the record. No terminator is added.
template <size_t N>
void CopyText(std::array<char, N>& to, const uint8_t* from) {
  std::memcpy(to.data(), from, N);
}

float Limit(float v, float lo, float hi) {
  return std::clamp(v, lo, hi);
}

// Both characters must be decimal digits; nothing here checks them.
int TwoDigits(const char* p) {
  return (p[0] - '0') * 10 + (p[1] - '0');
}

}  // namespace

// The remainders hold non-negative fields to their fixed widths, so the copies of 11, 8 and 3
// characters take each text whole. The terminators of date and time come from the zero-filled
// arrays in ClockTexts, not from the copies.
ClockTexts FormatClockTexts(const RecordTime& t) {
  ClockTexts texts;
  // The month indexes kMonthNames, so 0 becomes JAN and 13 becomes DEC instead of reading outside
  // the table.
  const int month = std::clamp(t.month, 1, 12);
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%s-%04d", t.day % 100, kMonthNames[month - 1], t.year % 10000);
  std::memcpy(texts.date.data(), text, 11);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  std::memcpy(texts.time.data(), text, 8);
  std::snprintf(text, sizeof text, ".%02d", t.hundredths % 100);
  std::memcpy(texts.hundredths.data(), text, 3);
  return texts;
}

RecordTime RecordTimeOf(const LocalTime& t) {
  // The limit keeps the result within 0..99, and the division drops the last digit: 259 ms becomes
  // 25 hundredths.
  const int ms = std::clamp(t.millisecond, 0, 999);
  return {t.day, t.month, t.year, t.hour, t.minute, t.second, ms / 10};
}

size_t RecordSizeForCode(int record_size_code) {
  return record_size_code == 11 ? 16384 : 8192;
}

size_t BuildRecord(const RecordValues& v, int record_size_code, const uint8_t* ping_buffer,
                   size_t ping_buffer_size, std::span<uint8_t, kMaxRecordSize> out) {
  const size_t size = RecordSizeForCode(record_size_code);
  // With at most 16013 bytes of ping buffer, the head, the buffer and the three floats end at 100
  // + 16013 + 12 = 16125, inside out.
  ping_buffer_size = std::min(ping_buffer_size, kMaxPingBufferSize);
  uint8_t* r = out.data();
  // Later steps rely on this clearing: it supplies the terminators of the date and time, the empty
  // frame marker, and zero words for pitch, roll and heading, which read back as absent.
  std::memset(r, 0, size);

  r[0] = 'Q';
  r[1] = '9';
  r[2] = '1';
  // The code is stored as given, even when RecordSizeForCode fell back to 8192; the size field
  // after it states the real length.
  r[kOffSizeCode] = uint8_t(record_size_code);
  StoreBE16(r + kOffRecordSize, uint16_t(size));
  StoreBE16(r + kOffPingBufferSize, uint16_t(ping_buffer_size));

  const ClockTexts clock = FormatClockTexts(v.time);
  std::memcpy(r + kOffDate, clock.date.data(), 11);
  std::memcpy(r + kOffTime, clock.time.data(), 8);
  std::memcpy(r + kOffHundredths, clock.hundredths.data(), 3);

  // The top bit says that a frame follows and the other 31 bits hold its size, high byte first. A
  // size of 1440054 (0x15F936) is stored as 80 15 F9 36.
  if (v.frame_size != 0) {
    const uint32_t s = v.frame_size;
    r[kOffFrameMarker] = uint8_t(0x80 | ((s >> 24) & 0x7F));
    r[kOffFrameMarker + 1] = uint8_t(s >> 16);
    r[kOffFrameMarker + 2] = uint8_t(s >> 8);
    r[kOffFrameMarker + 3] = uint8_t(s);
  }
  // Bit 7 marks the display mode as recorded, bit 6 is xdcr and the low four bits are the mode, so
  // xdcr 0 with mode 5 gives 0x85. InterpretRecordHead reports -1 for the mode when bit 7 is
  // clear.
  r[kOffMode] = uint8_t(0x80 | ((v.xdcr & 1) << 6) | (v.display_mode & 0x0F));
  r[kOffGain] = uint8_t(v.start_gain);
  // Adding 1800 keeps tilts down to -180 degrees non-negative: -10 degrees is stored as 1700.
  StoreFlaggedBE16(r + kOffTilt, v.profile_tilt_deg * 10 + 1800);
  r[kOffRangeOffset] = uint8_t(v.range_offset);
  r[kOffCoefficient] = uint8_t(v.model_coefficient);
  // Stored in steps of 10 us, so the remainder is lost: 185 us is stored as 18 and plays back as
  // 180.
  r[kOffPulse] = uint8_t(v.pulse_length_us / 10);
  StoreFlaggedBE16(r + kOffSoundVelocity, int(v.sound_velocity * 10.0f));
  std::memcpy(r + kOffLatitude, v.latitude.data(), kGpsTextLength);
  std::memcpy(r + kOffLongitude, v.longitude.data(), kGpsTextLength);
  // One byte of tenths tops out at 25.5 knots. A stored 0 does not play back as standstill:
  // InterpretRecordHead turns it into 3.0 knots.
  r[kOffSpeed] = uint8_t(std::clamp(int(v.speed_knots * 10.0f), 0, 255));
  StoreBE16(r + kOffCourse, uint16_t(int(v.course_deg * 10.0f)));
  StoreBE16(r + kOffFrequency, uint16_t(v.frequency_khz));
  // A stored 0 makes playback fall back on the period it measures itself.
  StoreBE16(r + kOffPingPeriod, uint16_t(std::clamp(v.ping_period_ms, 0, 2000)));
  r[kOffDisplayGain] = uint8_t(v.display_gain);

  std::memcpy(r + kRecordHeadSize, ping_buffer, ping_buffer_size);
  // The floats are little-endian, unlike the 16-bit fields of the head. With a ping buffer of 8013
  // bytes the zero floats start at 8113 and 8117 and the depth at 8121.
  StoreLEFloat(r + kRecordHeadSize + ping_buffer_size, 0.0f);
  StoreLEFloat(r + kRecordHeadSize + ping_buffer_size + 4, 0.0f);
  StoreLEFloat(r + SonarDepthOffset(ping_buffer_size), v.sonar_depth);
  return size;
}

// Values are taken as stored, with no check of the magic or the sizes. Flagged fields are loaded
// even when absent, so their value means something only if the matching present flag is set.
RecordHead ParseRecordHead(std::span<const uint8_t, kRecordHeadSize> head) {
  const uint8_t* r = head.data();
  RecordHead h;
  std::memcpy(h.magic.data(), r + kOffMagic, 3);
  h.size_code = r[kOffSizeCode];
  h.record_size = LoadBE16(r + kOffRecordSize);
  h.ping_buffer_size = LoadBE16(r + kOffPingBufferSize);
  CopyText(h.date_text, r + kOffDate);
  CopyText(h.time_text, r + kOffTime);
  CopyText(h.hundredths, r + kOffHundredths);
  std::memcpy(h.frame_marker.data(), r + kOffFrameMarker, 4);
  h.mode_byte = r[kOffMode];
  h.start_gain = r[kOffGain];
  h.tilt_present = FlaggedPresent(r + kOffTilt);
  h.tilt = LoadFlaggedBE16(r + kOffTilt);
  h.range_offset = r[kOffRangeOffset];
  h.model_coefficient = r[kOffCoefficient];
  h.pulse_byte = r[kOffPulse];
  h.sound_velocity_present = FlaggedPresent(r + kOffSoundVelocity);
  h.sound_velocity = LoadFlaggedBE16(r + kOffSoundVelocity);
  CopyText(h.latitude, r + kOffLatitude);
  CopyText(h.longitude, r + kOffLongitude);
  h.speed = r[kOffSpeed];
  h.course = LoadBE16(r + kOffCourse);
  h.frequency_khz = LoadBE16(r + kOffFrequency);
  h.pitch_present = FlaggedPresent(r + kOffPitch);
  h.pitch = LoadFlaggedBE16(r + kOffPitch);
  h.roll_present = FlaggedPresent(r + kOffRoll);
  h.roll = LoadFlaggedBE16(r + kOffRoll);
  h.heading_present = FlaggedPresent(r + kOffHeading);
  h.heading = LoadFlaggedBE16(r + kOffHeading);
  h.ping_period_ms = LoadBE16(r + kOffPingPeriod);
  h.display_gain = r[kOffDisplayGain];
  return h;
}

// The last test ties the two sizes together: a buffer of 8013 bytes needs 8125 and fits a record
// of 8192, while one of 16013 needs 16125 and is refused there. The magic is not looked at.
bool RecordSizesValid(const RecordHead& h) {
  return h.ping_buffer_size <= kMaxPingBufferSize && h.record_size <= kMaxRecordSize &&
         h.record_size >= SonarDepthOffset(h.ping_buffer_size) + 4;
}

std::array<char, kDateTextSize> ReadDateText(const std::array<char, kDateTextSize>& stored) {
  std::array<char, kDateTextSize> date = stored;
  // A four-digit year leaves the twelfth byte as the terminator, while the old five-character year
  // fills it with a digit. That byte alone tells the two forms apart.
  if (stored[11] == 0) {
    date[11] = 0;
    return date;
  }
  // Old files: day, dash, month, dash, then "19" and the three digits of year - 1900.
  auto number = [&](size_t from, size_t count) {
    // At most three digits are copied, so the fourth byte stays zero and ends the string for atoi;
    // the old text has no terminator of its own.
    char digits[4] = {};
    std::memcpy(digits, stored.data() + from, count);
    return std::atoi(digits);
  };
  // For "22-DEC-19126" this is 100 * 19 + 126 = 2026, written over the first four year characters;
  // the fifth then becomes the terminator.
  const int year = 100 * number(7, 2) + number(9, 3);
  char text[8];
  std::snprintf(text, sizeof text, "%04d", year % 10000);
  std::memcpy(date.data() + 7, text, 4);
  date[11] = 0;
  return date;
}

RecordReading InterpretRecordHead(const RecordHead& h) {
  RecordReading r;
  r.xdcr = (h.mode_byte >> 6) & 1;
  r.display_mode = (h.mode_byte & 0x80) ? (h.mode_byte & 0x0F) : -1;
  r.start_gain = h.start_gain;
  r.tilt_present = h.tilt_present;
  // The fraction is cut toward zero: 1700 gives -10 degrees, and 1795 gives 0.
  if (h.tilt_present) r.tilt_deg = int(std::trunc((h.tilt - 1800) * 0.1));
  r.range_offset = h.range_offset;
  r.model_coefficient = h.model_coefficient;
  r.pulse_length_us = h.pulse_byte * 10;
  r.sound_velocity_present = h.sound_velocity_present;
  if (h.sound_velocity_present) r.sound_velocity = float(0.1 * h.sound_velocity);
  // An empty latitude text stands for no navigation data, and the speed and course of the reading
  // then stay 0.
  r.navigation_present = h.latitude[0] != 0;
  if (r.navigation_present) {
    r.latitude_hemisphere = h.latitude[13];
    r.longitude_hemisphere = h.longitude[13];
    r.speed_knots = h.speed == 0 ? 3.0f : float(0.1 * h.speed);
    r.course_deg = h.course == 0 ? 0.0f : float(0.1 * h.course);
  }
  r.frequency_khz = h.frequency_khz == 0 ? 260 : h.frequency_khz;
  // Stored angles are tenths plus 900, so 900 is level. Roll is left unlimited below because
  // ApplyRecordHead limits it after adding the tilt.
  r.pitch_deg = h.pitch_present ? Limit(float(0.1 * (h.pitch - 900)), -90.0f, 90.0f) : 0.0f;
  r.roll_deg = h.roll_present ? float(0.1 * (h.roll - 900)) : 0.0f;
  r.heading_present = h.heading_present;
  if (h.heading_present) {
    // The raw value is kept as stored; only the value in degrees is limited.
    r.heading_raw = h.heading;
    r.heading_deg = Limit(float(0.1 * h.heading), 0.0f, 359.9f);
  }
  r.ping_period_ms = h.ping_period_ms;
  r.display_gain = (h.display_gain == 0 || h.display_gain > 100) ? 1 : h.display_gain;
  r.date_text = ReadDateText(h.date_text);
  r.seconds = TwoDigits(h.time_text.data() + 6);
  return r;
}

// The difference is truncated before the test, so a change of 5.9 knots passes and one of 6.0 is
// held. If a file opens at a steady 8 knots, previous starts at 0, 20 records read 0 and the 21st
// is accepted as 8. Records that pass do not clear the count.
float SpeedJumpFilter::Apply(float speed) {
  const float d = std::trunc(speed - previous);
  if (std::fabs(d) > 5.0f) {
    ++jumps;
    if (jumps <= 20)
      speed = previous;
    else
      jumps = 0;
  }
  previous = speed;
  return speed;
}

AppliedRecord ApplyRecordHead(Program& program, const RecordHead& head) {
  const RecordReading r = InterpretRecordHead(head);
  SwitchSettings& hs = program.head;
  Settings& settings = program.settings;
  FileValues& file = program.file;
  AppliedRecord applied;

  hs.xdcr = r.xdcr;
  file.recorded_display_mode = r.display_mode;
  hs.start_gain = r.start_gain;
  // The file's tilt is remembered either way, but a tilt changed by the operator stays in force.
  // This must precede the roll below, which adds the tilt in force.
  if (r.tilt_present) {
    file.file_tilt_deg = r.tilt_deg;
    if (!file.operator_changed_tilt) settings.profile_tilt_angle = r.tilt_deg;
  }
  hs.range_offset = r.range_offset;
  hs.model_coefficient = r.model_coefficient;
  hs.pulse_length_us = r.pulse_length_us;

  // A velocity outside the settings' range (0 among them) would divide the geometry by nothing
  // or bend it beyond use: the one in force stays.
  if (r.sound_velocity_present && !file.operator_set_sound_velocity && r.sound_velocity >= 1400.0f &&
      r.sound_velocity <= 1600.0f) {
    file.sound_velocity = r.sound_velocity;
    // The change is reported once per new value, not for each record that repeats it. A file at
    // 1500.0 from its start reports none, as that is the initial value.
    if (file.sound_velocity != file.last_applied_sound_velocity) {
      file.last_applied_sound_velocity = file.sound_velocity;
      applied.sound_velocity_changed = true;
    }
    settings.sound_velocity = file.sound_velocity;
  }

  file.navigation_present = r.navigation_present;
  if (r.navigation_present) {
    GpsFix& gps = program.gps;
    gps.no_data_count = 0;
    // The lock is held to the end of this block, so the texts, hemispheres, speed and course are
    // all written under it.
    GpsCopyLock lock(gps);
    gps.latitude = head.latitude;
    gps.longitude = head.longitude;
    gps.latitude_hemisphere = r.latitude_hemisphere;
    gps.longitude_hemisphere = r.longitude_hemisphere;
    gps.speed_knots = file.speed_filter.Apply(r.speed_knots);
    gps.course_deg = r.course_deg;
    applied.navigation_taken = true;
  }

  file.frequency_khz = r.frequency_khz;
  file.pitch_deg = r.pitch_deg;
  // With a recorded roll of 5 and a tilt of -30 the roll becomes -25, and the profile tilt derived
  // from it stops at -15.
  file.roll_deg = Limit(r.roll_deg + float(settings.profile_tilt_angle), -90.0f, 90.0f);
  file.profile_tilt_deg = Limit(file.roll_deg, -15.0f, 15.0f);
  if (r.heading_present) {
    // One turn is added or removed at most, enough for offsets smaller than a full turn: 350 plus
    // 20 gives 370, then 10.
    float h = r.heading_deg + settings.heading_offset;
    if (h < 0.0f)
      h += 360.0f;
    else if (h >= 360.0f)
      h -= 360.0f;
    file.heading_deg = h;
    file.heading_raw = r.heading_raw;
  } else {
    // Zeroed so that the heading of an earlier record does not linger.
    file.heading_deg = 0.0f;
    file.heading_raw = 0;
  }
  program.timing.ping_interval_ms =
      r.ping_period_ms != 0 ? r.ping_period_ms : program.timing.measured_ping_period_ms;
  file.display_gain = r.display_gain;
  file.date_text = r.date_text;
  file.time_text = head.time_text;
  file.hundredths = head.hundredths;
  file.seconds = r.seconds;
  return applied;
}

void TakeRecordPingBuffer(Program& program, const RecordHead& head, std::span<const uint8_t> record) {
  HeadProtocolState& p = program.protocol;
  const size_t size = std::min<size_t>(head.ping_buffer_size, kMaxPingBufferSize);
  // A record too short for its stated buffer changes nothing: the previous ping buffer, depth and
  // expected type stay.
  if (record.size() < SonarDepthOffset(size) + 4) return;
  std::memcpy(p.ping_buffer.data(), record.data() + kRecordHeadSize, size);
  // Bytes beyond this size may remain from a larger earlier buffer.
  p.ping_buffer_size = size;
  program.file.sonar_depth = LoadLEFloat(record.data() + SonarDepthOffset(size));
  // An unknown type leaves the expectation as it was; the decode then refuses the buffer.
  if (size >= 2) {
    if (const DataTypeInfo* type = FindDataType(p.ping_buffer[1])) {
      p.expected_data_type = type->data_type;
      p.nsamp = type->nsamp;
    }
  }
}

RecordValues CurrentRecordValues(const Program& program, const RecordTime& time, uint32_t frame_size) {
  RecordValues v;
  v.time = time;
  v.frame_size = frame_size;
  v.xdcr = program.head.xdcr;
  v.display_mode = int(program.settings.display_mode);
  v.start_gain = program.head.start_gain;
  v.profile_tilt_deg = program.settings.profile_tilt_angle;
  v.range_offset = program.head.range_offset;
  v.model_coefficient = program.head.model_coefficient;
  v.pulse_length_us = program.head.pulse_length_us;
  v.sound_velocity = program.settings.sound_velocity;
  // A single snapshot supplies all four navigation values, rather than separate reads of a fix
  // that may be updated in between.
  const GpsSnapshot gps = CopyGpsFix(program.gps);
  v.latitude = gps.latitude;
  v.longitude = gps.longitude;
  v.speed_knots = gps.speed_knots;
  v.course_deg = gps.course_deg;
  v.frequency_khz = program.head.frequency_khz;
  v.ping_period_ms = program.timing.ping_interval_ms;
  v.display_gain = program.settings.display_gain;
  v.sonar_depth = program.settings.sonar_depth;
  return v;
}

size_t BuildCurrentRecord(Program& program, const RecordTime& time, uint32_t frame_size) {
  const RecordValues values = CurrentRecordValues(program, time, frame_size);

  const HeadProtocolState& p = program.protocol;
  return BuildRecord(values, p.record_size_code, p.ping_buffer.data(), p.ping_buffer_size,
                     std::span<uint8_t, kMaxRecordSize>(program.record_out));
}

size_t WriteRecord(Program& program, const RecordTime& time, uint32_t frame_size, int fd) {
  const size_t size = BuildCurrentRecord(program, time, frame_size);
  // Only the first size bytes belong to this record; record_out may still hold the tail of a
  // longer one behind them.
  return WriteFully(fd, std::span<const uint8_t>(program.record_out.data(), size)).written;
}

}  // namespace orvolt
