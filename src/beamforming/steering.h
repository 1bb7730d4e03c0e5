// Steering of the beams: the half-sector, the carrier's angular frequency and the per-beam,
// per-element delays and phases with which the beamformer turns the array toward each beam.
//
// Precision: everything single precision except omega and the phases omega * tau (double), whose
// cosine and sine are rounded to single precision when stored; the half-sector's asin and the
// beam angles' sines are the exact single values of exact_math.h.
#pragma once

namespace orvolt {

struct Program;

// Rebuilds every table that depends on range, data type, frequency, head model, sector or beam
// count; clears the element samples, the demodulator output and the averaging histories.
void RebuildGeometry(Program& program);

// Steering delays and phases for the current geometry and tilt; run before every ping.
void BuildSteering(Program& program);

// Tilt in radians that steers the fan: the file's tilt in Profile mode with tilt steering on.
float SteeringTilt(const Program& program);

}  // namespace orvolt
