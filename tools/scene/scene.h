// Simulated head returns: the echo a 16-element head would send for a simple scene, as ping
// buffers and sub-packets byte for byte. Shared by the tests, q91tool gen and the head simulator.
//
// Conventions
// - Elements are numbered in the order the head sends them: byte e of each sample is element e,
//   at position (e - 7.5) * pitch along the array. With Xdcr Down the decode puts element e in
//   row e, so the beamformer sees the array exactly as simulated.
// - Angles are in degrees from the array's broadside (the sector centre); a positive angle lies
//   toward element 15. Ranges are in metres from the head.
// - An echo from angle theta reaches element e with the phase psi_e = -omega * (e - 7.5) * d *
//   sin(theta) / c (omega = 2 pi f, d the pitch, c the sound velocity), so that steering beam i by
//   exp(+j omega tau(i,e)) with tau = (e - 7.5) sin(theta_i) d / c aligns it when theta_i = theta.
// - The echo is a real carrier at a quarter of the sample rate (bin 2 of the demodulator's
//   8-point window): x_e(s) = A * envelope(s) * cos(pi/2 * s + phi + psi_e), phi a random phase
//   per echo and ping.
// - Sample s of element data lies at range s * R / nsamp, R the displayed range of the range
//   index (1.5 m for index 0). For data type 0x55 the samples are advanced by the range-delay
//   shift the decode applies, so after the decode a target at range r sits at s = r * nsamp / R.
// - A target's echo lasts the pulse length (pulse_us * 0.00075 m, at least one sample); its
//   amplitude is its strength scaled by the start gain (10^((gain - 3) / 20)).
// - Noise is Gaussian with the given RMS, drawn from a generator seeded by the scene seed and the
//   ping number, so the same scene and ping always give the same bytes on every machine.
// - Byte values are 127 + trunc(x), limited to 0..255. The 20 unused bytes of a sub-packet and
//   header bytes 3, 4, 6, 10 and 11 are 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "acquisition/head_protocol.h"

namespace orvolt::scene {

struct PointTarget {
  double angle_deg = 0.0;
  double range_m = 10.0;
  double strength = 60.0;  // peak amplitude in sample units at gain 3 dB
};

struct Scene {
  double seabed_depth_m = 0.0;     // flat seabed below the head; 0 for none
  double seabed_strength = 25.0;   // amplitude of the seabed echo straight below the head
  // Across-track slope of the seabed in degrees: the bed is a plane through the point at
  // seabed_depth_m straight below the head, falling away toward positive angles.
  double seabed_slope_deg = 0.0;
  std::vector<PointTarget> targets;
  double noise_rms = 2.0;
  uint64_t seed = 1;
};

struct HeadSetup {
  uint8_t data_type = kDataType55;
  int head_model_code = 0;
  int head_variant = 0;
  int range_index = 5;
  int start_gain = 3;
  int pulse_length_us = 180;
  int frequency_khz = 260;  // the carrier the phases follow
  double sound_velocity = 1500.0;
};

// Fills buffer with a complete ping buffer (header of the last sub-packet, echo data, 0xFC) for
// ping number ping of the scene; returns its size (8013 or 16013). An unknown data type is
// treated as 0x55.
size_t SimulatePingBuffer(const Scene& scene, const HeadSetup& head, uint64_t ping,
                          std::span<uint8_t, kMaxPingBufferSize> buffer);

// Sub-packet k (0..N-1) of a ping buffer made by SimulatePingBuffer: its header with index k,
// 20 zero bytes, piece k of the echo data and 0xFC.
SubPacket SubPacketOf(std::span<const uint8_t> ping_buffer, int k);

}  // namespace orvolt::scene
