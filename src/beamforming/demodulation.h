// Element demodulation: each element row goes through a damped 8-point sliding DFT that keeps
// bins 1..3 (o = S1 - S2 + S3), twice: on the raw samples (RawIQ), then on the log-compressed
// sum I + Q of the first pass (LogIQ, what the beamformer reads).
//
// Precision: single throughout; r^8 is formed by repeated multiplication, the twiddles as
// r * float(cos(2 pi k / 8)) and r * float(sin(2 pi k / 8)), log10 is the C library's float log10.
#pragma once

#include <cmath>

#include "beamforming/signal_chain.h"

namespace orvolt {

struct Program;

// One pass over x[0..nsamp) (inputs past the end are 0): I and Q of samples 0..nsamp-1.
void DemodulateRow(const float* x, int nsamp, float* out_i, float* out_q);

// Signed log10(1 + |y|).
inline float LogCompress(float y) {
  return y > 0.0f ? std::log10(y + 1.0f) : -std::log10(1.0f - y);
}

// Both passes for element row e: ElementSamples -> RawIQ -> LogIQ. Rows are independent.
void DemodulateElement(Program& program, int e);

// All 16 elements.
void DemodulateElements(Program& program);

// The same work in steps that run side by side: a pass over elements 8 g .. 8 g + 7 with the
// eight rows in vector lanes (bit-identical to DemodulateRow), and the log compression of one
// row of the first pass's output into the LogIQ I row, where the second pass reads it.
enum class DemodulatorPass { Raw, Log };
void DemodulateElementGroup(Program& program, int group, DemodulatorPass pass);
void CompressElementRow(Program& program, int e);

}  // namespace orvolt
