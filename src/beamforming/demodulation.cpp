#include "beamforming/demodulation.h"

#include <cmath>
#include <initializer_list>

#include "beamforming/exact_math.h"
#include "beamforming/vector_kernels.h"
#include "program.h"

namespace orvolt {

namespace {

constexpr int kWindow = 8;

DemodulatorTwiddles MakeTwiddles() {
  // Slightly below 1 so that the recursion's poles lie inside the unit circle and rounding errors
  // die away instead of building up along a row.
  const float r = 0.99995f;
  DemodulatorTwiddles t{};
  t.r_n = ExactPow(r, kWindow);
  for (int k = 1; k <= 3; ++k) {
    const double a = 2.0 * 3.14159265358979 * k / kWindow;
    t.re[k] = r * float(std::cos(a));
    t.im[k] = r * float(std::sin(a));
  }
  return t;
}

// Filled during static initialization, so initializers in other source files cannot rely on it
// being ready.
const DemodulatorTwiddles kTwiddles = MakeTwiddles();

}  // namespace

const DemodulatorTwiddles& Twiddles() {
  return kTwiddles;
}

float LogCompress(float y) {
  // Both branches hand the logarithm an argument of at least 1, which makes the curve odd: 9 gives
  // 1 and -9 gives -1.
  return y > 0.0f ? ExactLog10(y + 1.0f) : -ExactLog10(1.0f - y);
}

void DemodulateRow(const float* x, int nsamp, float* out_i, float* out_q) {
  const DemodulatorTwiddles& w = kTwiddles;
  float buffer[kWindow] = {};
  int pos = 0;
  float s_re[4] = {}, s_im[4] = {};
  // Output j covers inputs j - 3 to j + 4, so four extra zero inputs are needed to bring out the
  // last four outputs.
  for (int n = 0; n < nsamp + 4; ++n) {
    const float in = n < nsamp ? x[n] : 0.0f;
    // The slot about to be overwritten holds the input from eight steps back. Its share of each
    // state has by now been damped by r^8, so adding it back with that factor cancels it and
    // leaves an eight-sample window.
    const float old = buffer[pos] * w.r_n;
    buffer[pos] = in;
    pos = (pos + 1) % kWindow;
    const float delta = old - in;
    for (int k = 1; k <= 3; ++k) {
      const float re = w.re[k] * s_re[k] - w.im[k] * s_im[k] + delta;
      const float im = w.re[k] * s_im[k] + w.im[k] * s_re[k];
      s_re[k] = re;
      s_im[k] = im;
    }
    // Subtracting the running value at each step alternates the signs: S1, then S2 - S1, then S3 -
    // S2 + S1.
    float a_re = 0.0f, a_im = 0.0f;
    for (int k = 1; k <= 3; ++k) {
      a_re = s_re[k] - a_re;
      a_im = s_im[k] - a_im;
    }
    if (n >= 4) {
      out_i[n - 4] = a_re;
      out_q[n - 4] = a_im;
    }
  }
}

namespace {

using CompressRowFunction = void (*)(const float* in_i, const float* in_q, int n, float* out);

void CompressRowReference(const float* in_i, const float* in_q, int n, float* out) {
  // For example, I = 48 and Q = 24 sum to 72, scale to 9 and compress to 1.
  for (int j = 0; j < n; ++j) out[j] = LogCompress((in_i[j] + in_q[j]) * 0.125f);
}

// The first pass's I + Q of row e, compressed into the LogIQ I row.
void CompressRow(Program& program, int e, CompressRowFunction compress) {
  SignalChain& chain = program.signal;
  compress(chain.raw_iq.i[size_t(e)].data(), chain.raw_iq.q[size_t(e)].data(), program.protocol.nsamp,
           chain.log_iq.i[size_t(e)].data());
}

void DemodulateElementWith(Program& program, int e, CompressRowFunction compress) {
  SignalChain& chain = program.signal;
  const int nsamp = program.protocol.nsamp;
  float* raw_i = chain.raw_iq.i[size_t(e)].data();
  float* raw_q = chain.raw_iq.q[size_t(e)].data();
  DemodulateRow(program.element_samples.row[size_t(e)].data(), nsamp, raw_i, raw_q);
  // The compressed row lives in the LogIQ I row until the second pass overwrites it in place,
  // which is safe: sample n is read before output n - 4 is written.
  CompressRow(program, e, compress);
  float* compressed = chain.log_iq.i[size_t(e)].data();
  DemodulateRow(compressed, nsamp, compressed, chain.log_iq.q[size_t(e)].data());
}

}  // namespace

void DemodulateElement(Program& program, int e) {
  DemodulateElementWith(program, e, ProgramVectorKernels(program).compress_row);
}

void DemodulateElements(Program& program) {
  for (int e = 0; e < kElementCount; ++e) DemodulateElementWith(program, e, CompressRowReference);
}

void DemodulateElementGroup(Program& program, int group, DemodulatorPass pass) {
  SignalChain& chain = program.signal;
  const int nsamp = program.protocol.nsamp;
  const float* in[8];
  float *out_i[8], *out_q[8];
  for (int r = 0; r < 8; ++r) {
    const size_t e = size_t(8 * group + r);
    const bool first = pass == DemodulatorPass::Raw;
    // In the Log pass in[r] and out_i[r] are the same row, so the kernel has to read sample n
    // before it stores output n - 4.
    in[r] = first ? program.element_samples.row[e].data() : chain.log_iq.i[e].data();
    out_i[r] = first ? chain.raw_iq.i[e].data() : chain.log_iq.i[e].data();
    out_q[r] = first ? chain.raw_iq.q[e].data() : chain.log_iq.q[e].data();
  }
  ProgramVectorKernels(program).demodulate_rows8(kTwiddles, in, nsamp, out_i, out_q);
}

void CompressElementRow(Program& program, int e) {
  CompressRow(program, e, ProgramVectorKernels(program).compress_row);
}

}  // namespace orvolt
