// The layout of the .Q9P and .Q9B output records (the bytes of the files and of the datagrams):
// one set of offsets that the builder writes and ParseOutputRecord reads, for the writer, the
// external controller's watch and the tests. The worked example of the bytes is in
// beamforming/output_records.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "model/array_limits.h"

namespace orvolt {

inline constexpr size_t kOutputHeaderSize = 256;
inline constexpr int kMaxOutputSamples = 1000;
inline constexpr size_t kMaxProfilePointRecordSize = kOutputHeaderSize + 4 * kMaxBeams;
inline constexpr size_t kMaxBeamRecordSize = kOutputHeaderSize + size_t(kMaxBeams) * kMaxOutputSamples;
inline constexpr size_t kStatusDatagramSize = 32;

// Offsets of the header both records share (integers big-endian, "flagged" 15-bit fields carry
// 0x80 in their first byte, floats little-endian). Bytes 112..121 are the Q9P's only.
namespace output_offset {
inline constexpr size_t kMagic = 0;  // 'Q' '9' and 'P' or 'B'
inline constexpr size_t kVersion = 3;
inline constexpr size_t kLength = 4;  // BE16 in a Q9P, BE24 in a Q9B
inline constexpr size_t kDate = 8;
inline constexpr size_t kTime = 20;
inline constexpr size_t kHundredths = 29;
inline constexpr size_t kLatitude = 33;
inline constexpr size_t kLongitude = 47;
inline constexpr size_t kSpeed = 61;  // knots x 10, low byte
inline constexpr size_t kCourse = 62;
inline constexpr size_t kPitch = 64;    // flagged, degrees x 10 + 900
inline constexpr size_t kRoll = 66;     // flagged, degrees x 10 + 900
inline constexpr size_t kHeading = 68;  // flagged, tenths of a degree
inline constexpr size_t kBeams = 70;
inline constexpr size_t kSamples = 72;
inline constexpr size_t kSector = 74;
inline constexpr size_t kStartAngle = 76;   // (degrees + 180) x 100
inline constexpr size_t kBeamSpacing = 78;  // hundredths of a degree, one byte
inline constexpr size_t kRange = 79;
inline constexpr size_t kFrequency = 81;
inline constexpr size_t kSoundVelocity = 83;  // flagged, m/s x 10
inline constexpr size_t kSampleSpacing = 85;  // mm
inline constexpr size_t kPulse = 87;
inline constexpr size_t kTilt = 89;  // degrees + 180
inline constexpr size_t kPingInterval = 91;
inline constexpr size_t kPingCounter = 93;  // BE32
inline constexpr size_t kRangeOffset = 97;  // mm, BE24
inline constexpr size_t kFloat1 = 100;
inline constexpr size_t kFloat2 = 104;
inline constexpr size_t kSonarDepth = 108;
inline constexpr size_t kMilliseconds = 112;
inline constexpr size_t kIntensityFlag = 117;
inline constexpr size_t kVariantFactor = 118;  // x 10
inline constexpr size_t kLatency = 120;        // ms x 10
}  // namespace output_offset

// A Q9P or Q9B record as read back: the header's values in the units the record stores, and the
// body (Q9P: one BE16 point per beam, then one BE16 intensity per beam when flagged; Q9B: one row
// of nsamp bytes per beam).
struct OutputRecordView {
  char kind = 0;  // 'P' or 'B'
  int version = 0;
  size_t length = 0;
  std::string_view date, time, hundredths, milliseconds, latitude, longitude;
  int speed_tenths = 0, course_tenths = 0;
  int pitch_coded = 0, roll_coded = 0, heading_tenths = 0;  // as stored, flag removed
  int nbeams = 0, nsamp = 0, sector_deg = 0, start_angle_coded = 0, beam_spacing_hundredths = 0;
  int range_m = 0, frequency_khz = 0, sound_velocity_tenths = 0, sample_spacing_mm = 0;
  int pulse_length_us = 0, tilt_coded = 0, ping_interval_ms = 0;
  uint32_t ping_counter = 0;
  int range_offset_mm = 0;
  float sonar_depth = 0.0f;
  bool intensities = false;
  int variant_factor_tenths = 0, latency_tenths = 0;
  std::span<const uint8_t> body;

  int Point(int beam) const;                     // Q9P
  int Intensity(int beam) const;                 // Q9P with intensities
  std::span<const uint8_t> Row(int beam) const;  // Q9B
};

// The record at the start of bytes, or none when they are not one: the magic, a stated length
// within the bytes and equal to what nbeams and nsamp (and the intensity flag) make.
std::optional<OutputRecordView> ParseOutputRecord(std::span<const uint8_t> bytes);

}  // namespace orvolt
