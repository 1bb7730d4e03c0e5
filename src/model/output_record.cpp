/*
 * Checks the bytes of a Q9P or Q9B record and reads them back into an OutputRecordView.
 * ParseOutputRecord takes the kind and the beam and sample counts first, then accepts the record
 * only if its stated length agrees with them. The view's texts and body point into the caller's
 * bytes, which must outlive it. Point, Intensity and Row index that body with no check of their
 * own.
 */
#include "model/output_record.h"

#include "platform/byte_order.h"

namespace orvolt {

namespace {

std::string_view Text(std::span<const uint8_t> bytes, size_t at, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data() + at), size);
}

}  // namespace

int OutputRecordView::Point(int beam) const {
  return LoadBE16(body.data() + 2 * size_t(beam));
}

// The intensities follow all the points: with 120 beams, beam 5 is at body byte 240 + 10 = 250.
// Without the intensities flag the body ends before them.
int OutputRecordView::Intensity(int beam) const {
  return LoadBE16(body.data() + 2 * size_t(nbeams) + 2 * size_t(beam));
}

std::span<const uint8_t> OutputRecordView::Row(int beam) const {
  return body.subspan(size_t(beam) * size_t(nsamp), size_t(nsamp));
}

std::optional<OutputRecordView> ParseOutputRecord(std::span<const uint8_t> bytes) {
  namespace at = output_offset;
  // The size test comes first, so the fixed header offsets read below lie inside bytes.
  if (bytes.size() < kOutputHeaderSize || bytes[at::kMagic] != 'Q' || bytes[at::kMagic + 1] != '9') return {};
  const uint8_t* r = bytes.data();
  OutputRecordView v;
  v.kind = char(r[at::kMagic + 2]);
  if (v.kind != 'P' && v.kind != 'B') return {};
  v.version = r[at::kVersion];
  v.length = v.kind == 'P' ? LoadBE16(r + at::kLength) : LoadBE24(r + at::kLength);
  v.nbeams = LoadBE16(r + at::kBeams);
  v.nsamp = LoadBE16(r + at::kSamples);
  v.intensities = v.kind == 'P' && r[at::kIntensityFlag] == 1;
  if (v.nbeams > kMaxBeams || v.nsamp > kMaxOutputSamples) return {};
  // A Q9P of 120 beams with intensities has a 480-byte body and must state 736; a Q9B of 120 beams
  // by 500 samples must state 60256.
  const size_t body =
      v.kind == 'P' ? size_t(v.nbeams) * (v.intensities ? 4 : 2) : size_t(v.nbeams) * size_t(v.nsamp);
  // Bytes after the record are accepted, but the stated length must match exactly; this keeps the
  // body and its beams 0 to nbeams - 1 in range.
  if (v.length != kOutputHeaderSize + body || v.length > bytes.size()) return {};

  v.date = Text(bytes, at::kDate, 11);
  v.time = Text(bytes, at::kTime, 8);
  v.hundredths = Text(bytes, at::kHundredths, 3);
  v.milliseconds = Text(bytes, at::kMilliseconds, 4);
  v.latitude = Text(bytes, at::kLatitude, at::kLongitude - at::kLatitude);
  v.longitude = Text(bytes, at::kLongitude, at::kSpeed - at::kLongitude);
  v.speed_tenths = r[at::kSpeed];
  v.course_tenths = LoadBE16(r + at::kCourse);
  v.pitch_coded = LoadFlaggedBE16(r + at::kPitch);
  v.roll_coded = LoadFlaggedBE16(r + at::kRoll);
  v.heading_tenths = LoadFlaggedBE16(r + at::kHeading);
  v.sector_deg = LoadBE16(r + at::kSector);
  v.start_angle_coded = LoadBE16(r + at::kStartAngle);
  v.beam_spacing_hundredths = r[at::kBeamSpacing];
  v.range_m = LoadBE16(r + at::kRange);
  v.frequency_khz = LoadBE16(r + at::kFrequency);
  v.sound_velocity_tenths = LoadFlaggedBE16(r + at::kSoundVelocity);
  v.sample_spacing_mm = LoadBE16(r + at::kSampleSpacing);
  v.pulse_length_us = LoadBE16(r + at::kPulse);
  v.tilt_coded = LoadBE16(r + at::kTilt);
  v.ping_interval_ms = LoadBE16(r + at::kPingInterval);
  v.ping_counter = LoadBE32(r + at::kPingCounter);
  v.range_offset_mm = int(LoadBE24(r + at::kRangeOffset));
  v.sonar_depth = LoadLEFloat(r + at::kSonarDepth);
  v.variant_factor_tenths = LoadBE16(r + at::kVariantFactor);
  v.latency_tenths = LoadBE16(r + at::kLatency);
  v.body = bytes.subspan(kOutputHeaderSize, body);
  return v;
}

}  // namespace orvolt
