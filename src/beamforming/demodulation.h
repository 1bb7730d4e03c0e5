// Element demodulation: each element row goes through a damped 8-point sliding DFT that keeps
// bins 1..3 (o = S1 - S2 + S3), twice: on the raw samples (RawIQ), then on the log-compressed
// sum I + Q of the first pass (LogIQ, what the beamformer reads).
//
// Precision: single throughout; r^8 is float(pow(double(r), 8)), the twiddles are
// r * float(cos(2 pi k / 8)) and r * float(sin(2 pi k / 8)), and log10 is float(log10(double(x)))
// (ExactLog10): the same bits on every machine and C library.
#pragma once

#include "beamforming/signal_chain.h"

namespace orvolt {

struct Program;
struct DemodulatorTwiddles;

// r^8 and the twiddle factors W_1..W_3 (vector_kernels.h), made once.
const DemodulatorTwiddles& Twiddles();

// One pass over x[0..nsamp) (inputs past the end are 0): I and Q of samples 0..nsamp-1.
void DemodulateRow(const float* x, int nsamp, float* out_i, float* out_q);

// Signed log10(1 + |y|).
float LogCompress(float y);

// Both passes for element row e: ElementSamples -> RawIQ -> LogIQ, the compression in vector
// lanes. Rows are independent.
void DemodulateElement(Program& program, int e);

// All 16 elements, sample by sample: the reference.
void DemodulateElements(Program& program);

// The same work in steps that run side by side: a pass over elements 8 g .. 8 g + 7 with the
// eight rows in vector lanes (bit-identical to DemodulateRow), and the log compression of one
// row of the first pass's output into the LogIQ I row, where the second pass reads it (in vector
// lanes, bit-identical to LogCompress).
enum class DemodulatorPass { Raw, Log };
void DemodulateElementGroup(Program& program, int group, DemodulatorPass pass);
void CompressElementRow(Program& program, int e);

}  // namespace orvolt
