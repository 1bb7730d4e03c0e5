/*
 * Turns the state of the current ping into the byte records for files and network.
 * CurrentOutputHeader gathers values from the program into an OutputHeader; the two record
 * builders encode it through FillCommonHeader, then add their own fields and the body. The
 * builders take no Program and keep no state, so equal inputs give equal records. Beam and sample
 * counts pass through the same two limits in the size functions and in the builders, which keeps
 * the stored length and the bytes written in step.
 */
#include "beamforming/output_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/byte_order.h"
#include "program.h"

namespace orvolt {

namespace {

namespace at = output_offset;

int LimitedBeams(int nbeams) {
  return std::clamp(nbeams, 0, kMaxBeams);
}
int LimitedSamples(int nsamp) {
  return std::clamp(nsamp, 0, kMaxOutputSamples);
}

// Half the beam spacing at 480, 240 and 120 beams per 120 degrees.
float HalfBeamSpacing(int step_size) {
  switch (step_size) {
    case 1:
      return 0.25f;
    case 2:
      return 0.5f;
    default:
      return 0.125f;
  }
}

// The header fields the two records share, over a cleared header: magic "Q9" + kind, version,
// and nbeams and nsamp as the builder has limited them. The length is the builder's.
void FillCommonHeader(const OutputHeader& h, char kind, uint8_t version, int nbeams, int nsamp,
                      bool tilt_in_start_angle, uint8_t* r) {
  // Clearing comes first because the buffer may still hold the previous record; header bytes that
  // no field covers read as 0. A builder may write its own fields only after this call.
  std::memset(r, 0, kOutputHeaderSize);
  r[at::kMagic] = 'Q';
  r[at::kMagic + 1] = '9';
  r[at::kMagic + 2] = uint8_t(kind);
  r[at::kVersion] = version;
  std::memcpy(r + at::kDate, h.date.data(), kDateTextSize);
  std::memcpy(r + at::kTime, h.time.data(), kTimeTextSize);
  std::memcpy(r + at::kHundredths, h.hundredths.data(), h.hundredths.size());
  std::memcpy(r + at::kLatitude, h.latitude.data(), kGpsTextLength);
  std::memcpy(r + at::kLongitude, h.longitude.data(), kGpsTextLength);
  // Tenths of a knot, low byte only: 12.5 knots gives 125, while 30 knots gives 300 and is stored
  // as 44.
  r[at::kSpeed] = uint8_t(int(h.speed_knots * 10.0f) & 0xFF);
  StoreBE16(r + at::kCourse, uint16_t(int(h.course_deg * 10.0f)));
  // The offset of 900 makes angles down to -90 degrees non-negative: a pitch of -5.5 gives -55 +
  // 900 = 845.
  StoreFlaggedBE16(r + at::kPitch, int(h.pitch_deg * 10.0f + 900.0f));
  StoreFlaggedBE16(r + at::kRoll, int(h.roll_deg * 10.0f + 900.0f));
  StoreFlaggedBE16(r + at::kHeading, h.heading_tenths);

  StoreBE16(r + at::kBeams, uint16_t(nbeams));
  StoreBE16(r + at::kSamples, uint16_t(nsamp));
  const float s = h.sector_deg;
  StoreBE16(r + at::kSector, uint16_t(int(s + 0.5f)));
  // The centre of the first beam, half a spacing inside the sector edge. For 120 degrees at step
  // size 0 without tilt that is -60 + 0.125 = -59.875, and 120.125 x 100 + 0.5 is stored as 12013.
  float a0 = -s / 2.0f + HalfBeamSpacing(h.step_size);
  if (tilt_in_start_angle) a0 += float(h.profile_tilt_deg);
  StoreBE16(r + at::kStartAngle, uint16_t(int((a0 + 180.0f) * 100.0f + 0.5f)));
  // Hundredths of a degree, cut to a whole number: 120 degrees over 480 beams gives 25. Without
  // beams the field is 0, which avoids a division by zero.
  r[at::kBeamSpacing] = nbeams > 0 ? uint8_t(int(s / float(nbeams) * 100.0f)) : 0;
  StoreBE16(r + at::kRange, uint16_t(h.range_m));
  StoreBE16(r + at::kFrequency, uint16_t(h.frequency_khz));
  StoreFlaggedBE16(r + at::kSoundVelocity, int(h.sound_velocity * 10.0f));
  StoreBE16(r + at::kSampleSpacing,
            nsamp > 0 ? uint16_t(int(h.displayed_range_m * 1000.0f / float(nsamp))) : uint16_t(0));
  StoreBE16(r + at::kPulse, uint16_t(h.pulse_length_us));
  // Adding 180 keeps a negative tilt unsigned: -10 is stored as 170.
  StoreBE16(r + at::kTilt, uint16_t(h.profile_tilt_deg + 180));
  StoreBE16(r + at::kPingInterval, uint16_t(h.ping_interval_ms));
  StoreBE32(r + at::kPingCounter, h.ping_counter);
  StoreBE24(r + at::kRangeOffset, uint32_t(h.range_offset_m * 1000));
  StoreLEFloat(r + at::kFloat1, 0.0f);
  StoreLEFloat(r + at::kFloat2, 0.0f);
  StoreLEFloat(r + at::kSonarDepth, h.sonar_depth);
}

// Copies exactly N characters and adds no terminator, so from must hold at least N.
template <size_t N>
void CopyText(std::array<char, N>& to, const char* from) {
  std::memcpy(to.data(), from, N);
}

}  // namespace

OutputHeader CurrentOutputHeader(Program& program) {
  const Settings& settings = program.settings;
  const bool file_mode = settings.run_mode == RunMode::File;
  OutputHeader h;

  if (file_mode) {
    const FileValues& file = program.file;
    h.date = file.date_text;
    h.time = file.time_text;
    h.hundredths = file.hundredths;
    h.milliseconds = {file.hundredths[0], file.hundredths[1], file.hundredths[2], '0'};
  } else {
    const LocalTime& t = program.timing.ping_clock;
    // The clamp keeps the text at a dot and three digits, the four characters CopyText takes.
    const int ms = std::clamp(t.millisecond, 0, 999);
    const ClockTexts clock = FormatClockTexts(RecordTimeOf(t));
    h.date = clock.date;
    h.time = clock.time;
    h.hundredths = clock.hundredths;
    char text[8];
    std::snprintf(text, sizeof text, ".%03d", ms);
    CopyText(h.milliseconds, text);
  }

  const GpsSnapshot gps = CopyGpsFix(program.gps);
  h.latitude = gps.latitude;
  h.longitude = gps.longitude;
  h.speed_knots = gps.speed_knots;
  h.course_deg = gps.course_deg;

  h.pitch_deg = program.file.pitch_deg;
  h.roll_deg = program.file.roll_deg;
  h.heading_tenths = program.file.heading_raw;
  h.nbeams = program.geometry.beam_count;
  h.nsamp = program.protocol.nsamp;
  h.sector_deg = program.geometry.sector_angle_deg;
  h.step_size = settings.step_size;
  h.profile_tilt_deg = settings.profile_tilt_angle;
  h.profile_mode = settings.display_mode == DisplayMode::Profile;
  h.range_m = program.range.range_m;
  h.displayed_range_m = program.range.range;
  h.frequency_khz = file_mode ? program.file.frequency_khz : program.head.frequency_khz;
  h.sound_velocity = settings.sound_velocity;
  h.pulse_length_us = program.head.pulse_length_us;
  h.ping_interval_ms = program.timing.ping_interval_ms;
  h.ping_counter = program.pipeline.output_ping_counter;
  h.range_offset_m = program.head.range_offset;
  h.sonar_depth = file_mode ? program.file.sonar_depth : settings.sonar_depth;
  h.variant_factor = program.protocol.variant_factor;
  h.latency_ms = file_mode ? 0.0 : program.timing.output_latency_ms;
  h.intensities = settings.profile_point_intensity_output;
  return h;
}

// Two bytes per beam, or four with intensities: 120 beams with them give 256 + 480 = 736 bytes.
size_t ProfilePointRecordSize(int nbeams, bool intensities) {
  return kOutputHeaderSize + size_t(LimitedBeams(nbeams)) * (intensities ? 4 : 2);
}

// One byte per sample: 120 beams of 500 samples give 256 + 60000 = 60256 bytes.
size_t BeamRecordSize(int nbeams, int nsamp) {
  return kOutputHeaderSize + size_t(LimitedBeams(nbeams)) * size_t(LimitedSamples(nsamp));
}

size_t BuildProfilePointRecord(const OutputHeader& header, const ProfilePointSet& points, float range_scale,
                               std::span<uint8_t, kMaxProfilePointRecordSize> out) {
  const int nbeams = LimitedBeams(header.nbeams);
  const size_t size = ProfilePointRecordSize(nbeams, header.intensities);
  uint8_t* r = out.data();
  FillCommonHeader(header, 'P', 3, nbeams, LimitedSamples(header.nsamp), true, r);
  // Written after FillCommonHeader, which would clear it. The largest record, 492 beams with
  // intensities, is 256 + 1968 = 2224 bytes, so 16 bits are enough.
  StoreBE16(r + at::kLength, uint16_t(size));
  std::memcpy(r + at::kMilliseconds, header.milliseconds.data(), header.milliseconds.size());
  r[at::kIntensityFlag] = header.intensities ? 1 : 0;
  StoreBE16(r + at::kVariantFactor, uint16_t(int(header.variant_factor * 10.0 + 0.5)));
  StoreBE16(r + at::kLatency, uint16_t(int(header.latency_ms * 10.0 + 0.5)));

  uint8_t* body = r + kOutputHeaderSize;
  for (int k = 0; k < nbeams; ++k)
    StoreBE16(body + 2 * k, uint16_t(int(float(points.range[size_t(k)]) * range_scale + 0.5f)));
  if (header.intensities) {
    // The intensities start right behind the last point, so their place moves with nbeams: at 120
    // beams they begin at byte 256 + 240 = 496.
    uint8_t* intensity = body + 2 * nbeams;
    for (int k = 0; k < nbeams; ++k) StoreBE16(intensity + 2 * k, uint16_t(points.intensity[size_t(k)]));
  }
  return size;
}

size_t BuildBeamRecord(const OutputHeader& header, const BeamBytes& beam_bytes,
                       std::span<uint8_t, kMaxBeamRecordSize> out) {
  const int nbeams = LimitedBeams(header.nbeams);
  const int nsamp = LimitedSamples(header.nsamp);
  const size_t size = BeamRecordSize(nbeams, nsamp);
  uint8_t* r = out.data();
  FillCommonHeader(header, 'B', 2, nbeams, nsamp, header.profile_mode, r);
  // At 492 beams of 1000 samples the size is 492256, so the length needs three bytes here.
  StoreBE24(r + at::kLength, uint32_t(size));

  // Row b is slot b + 1 (slot 0 is the zero margin left of the leftmost beam), then zeros to the
  // row's end; a row past the last slot is all zeros. Each byte is written once.
  const size_t row_size = size_t(nsamp);
  uint8_t* row = r + kOutputHeaderSize;
  for (int b = 0; b < nbeams; ++b, row += row_size) {
    const size_t copied = b + 1 < kBeamSlots ? std::min(row_size, size_t(kBeamSlotBytes)) : 0;
    if (copied > 0) std::memcpy(row, beam_bytes.slot[size_t(b + 1)].data(), copied);
    // The buffer is reused from ping to ping, so the rest of the row is cleared to keep old echoes
    // out.
    std::memset(row + copied, 0, row_size - copied);
  }
  return size;
}

size_t BuildStatusDatagram(std::span<uint8_t, kStatusDatagramSize> out) {
  std::fill(out.begin(), out.end(), uint8_t(0));
  out[0] = 'Q';
  out[1] = '9';
  out[2] = 'Z';
  return kStatusDatagramSize;
}

}  // namespace orvolt
