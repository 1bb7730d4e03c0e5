// The output records: Q9P (one profile point per beam, optionally with intensities), Q9B (the
// 8-bit echo of every beam and sample) and the 32-byte Q9Z status datagram, built byte for byte
// into buffers sized once for the largest record. The open output files get them through
// datafiles/output_writes.h, the output address as UDP datagrams (network_output.h). The offsets, and the
// reading of a record back, are model/output_record.h.
//
// Common header of Q9P and Q9B (integers big-endian, "flagged" 15-bit fields carry 0x80 in their
// first byte, floats little-endian); 120 beams over 120 deg, no intensities, 30 m, 500 samples:
//   00  51 39 50 03 01 F0 00 00  'Q' '9' 'P', 3, length 496 (BE16; Q9B: 'B', 2, BE24 length)
//   08  "22-DEC-2026\0"          date text
//   20  "04:36:30\0" ".25" 00    time, hundredths
//   33  latitude text (14), longitude text (14)
//   61  speed x 10 (low byte), course x 10, pitch, roll (flagged, x 10 + 900), heading (flagged)
//   70  00 78 01 F4 00 78 2F 12  nbeams 120, nsamp 500, sector 120, start angle (-59.5 + 180) x 100
//   78  64 00 1E 01 04 BA 98     spacing 1.00 deg, range 30 m, 260 kHz, sound velocity (flagged)
//   85  00 3C 00 B4 00 B4 00 64  sample spacing 60 mm, pulse 180 us, tilt + 180, ping interval
//   93  ping counter (BE32), range offset mm (BE24), floats 0.0, 0.0, sonar depth
//   112 ".123" 00 flag 00 09 latency  ms text, intensities flag, variant factor x 10, latency x 10
//   (Q9B: bytes 112..121 are 0)
//   256 body: Q9P one BE16 point per beam (then one BE16 intensity per beam), Q9B one row per beam.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "beamforming/signal_chain.h"
#include "imaging/display_image.h"
#include "model/gps_fix.h"
#include "model/output_record.h"
#include "model/stamp_texts.h"

namespace orvolt {

struct Program;

// The header values of the current ping, as the records take them.
struct OutputHeader {
  std::array<char, kDateTextSize> date{};  // "dd-MMM-yyyy" and its terminator
  std::array<char, kTimeTextSize> time{};  // "hh:mm:ss" and its terminator
  std::array<char, 3> hundredths{};        // ".hh"
  std::array<char, 4> milliseconds{};      // ".mmm"
  std::array<char, kGpsTextLength> latitude{};
  std::array<char, kGpsTextLength> longitude{};
  float speed_knots = 0.0f;
  float course_deg = 0.0f;
  float pitch_deg = 0.0f;
  float roll_deg = 0.0f;
  int heading_tenths = 0;  // as decoded, 0..3599
  int nbeams = 0;
  int nsamp = 0;
  float sector_deg = 120.0f;
  int step_size = 0;  // Beams: 0 480, 1 240, 2 120 per 120 degrees
  int profile_tilt_deg = 0;
  bool profile_mode = false;  // the Q9B start angle includes the tilt only in Profile mode
  int range_m = 0;            // whole metres as sent to the head
  float displayed_range_m = 0.0f;
  int frequency_khz = 0;
  float sound_velocity = 1500.0f;
  int pulse_length_us = 0;
  int ping_interval_ms = 0;
  uint32_t ping_counter = 0;
  int range_offset_m = 0;
  float sonar_depth = 0.0f;
  double variant_factor = 0.0;
  double latency_ms = 0.0;
  bool intensities = false;
};

// The header values from program state: the ping's clock readout in Head mode, the played record
// in File mode (whose milliseconds are its hundredths and a 0). The GPS input holds off while its
// texts are copied.
OutputHeader CurrentOutputHeader(Program& program);

// Record lengths, with nbeams limited to 0..492 and nsamp to 0..1000 as the builders do.
size_t ProfilePointRecordSize(int nbeams, bool intensities);
size_t BeamRecordSize(int nbeams, int nsamp);

// Fills out with the Q9P record and returns its length: per beam trunc(range x range_scale + 0.5)
// (0 stays 0: no point), then the intensities when the header asks for them.
size_t BuildProfilePointRecord(const OutputHeader& header, const ProfilePointSet& points, float range_scale,
                               std::span<uint8_t, kMaxProfilePointRecordSize> out);

// Fills out with the Q9B record and returns its length. Row r is BeamBytes slot r + 1 (row 0 is
// the leftmost beam on screen). The slots hold 500 bytes, so with 1000-sample data a row carries
// its slot's 500 values and then 0.
size_t BuildBeamRecord(const OutputHeader& header, const BeamBytes& beam_bytes,
                       std::span<uint8_t, kMaxBeamRecordSize> out);

// 'Q', '9', 'Z' and 29 bytes of 0.
size_t BuildStatusDatagram(std::span<uint8_t, kStatusDatagramSize> out);

// The build buffers of the output records, shared by the file writes and the datagrams of a ping.
struct OutputRecordBuffers {
  std::array<uint8_t, kMaxProfilePointRecordSize> profile{};
  std::array<uint8_t, kMaxBeamRecordSize> beam{};
  std::array<uint8_t, kStatusDatagramSize> status{};
};

}  // namespace orvolt
