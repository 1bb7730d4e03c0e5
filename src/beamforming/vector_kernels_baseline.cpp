/*
 * Compiles the baseline kernels and keeps the list of builds from which one is chosen for the
 * whole process. The first request for the table or its name reads ORVOLT_KERNELS, asks the
 * processor and operating system which builds they can run, and matches the two. The result is
 * kept, so later requests cost only a lookup; a refused name ends the process instead.
 */
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "beamforming/demodulation.h"
#include "beamforming/exact_math.h"
#include "beamforming/vector_kernels.h"

namespace orvolt::kernels_baseline {
#include "beamforming/vector_kernels.inc"
}  // namespace orvolt::kernels_baseline

namespace orvolt {

namespace {

#if defined(__x86_64__)
// Order matters: the automatic choice takes the last supported entry, and the detection below
// addresses the AVX2 and AVX-512 entries as 1 and 2.
constexpr KernelBuild kBuilds[] = {{"baseline", &kernels_baseline::kTable, 1u},
                                   {"avx2", &kernels_avx2::kTable, 2u},
                                   {"avx512", &kernels_avx512::kTable, 4u}};
#else
constexpr KernelBuild kBuilds[] = {{"baseline", &kernels_baseline::kTable, 1u}};
#endif

std::string BuildNames() {
  std::string names;
  for (const KernelBuild& b : kBuilds) names += std::string(names.empty() ? "" : "|") + b.name;
  return names;
}

}  // namespace

std::span<const KernelBuild> KernelBuilds() {
  return kBuilds;
}

unsigned SupportedKernelBuilds() {
  unsigned supported = kBuilds[0].bit;
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return supported;
  constexpr unsigned kOsXsave = 1u << 27, kAvx = 1u << 28;
  // XGETBV raises an invalid-opcode fault unless the operating system has enabled XSAVE, so this
  // test must come before it.
  if ((c & kOsXsave) == 0 || (c & kAvx) == 0) return supported;
  uint32_t xcr0_low = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  // XCR0: SSE and YMM state (bits 1, 2); opmask, upper ZMM halves and ZMM16..31 (bits 5..7).
  const bool ymm_state = (xcr0_low & 0x06u) == 0x06u;
  // 0xE6 is 0x06 plus bits 5..7, so this holds only when the SSE and YMM state is saved too.
  const bool zmm_state = (xcr0_low & 0xE6u) == 0xE6u;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return supported;
  constexpr unsigned kAvx2 = 1u << 5, kAvx512F = 1u << 16, kAvx512Dq = 1u << 17, kAvx512Bw = 1u << 30,
                     kAvx512Vl = 1u << 31;
  constexpr unsigned kAvx512 = kAvx512F | kAvx512Dq | kAvx512Bw | kAvx512Vl;
  if (ymm_state && (b & kAvx2) != 0) supported |= kBuilds[1].bit;
  if (ymm_state && zmm_state && (b & kAvx2) != 0 && (b & kAvx512) == kAvx512) supported |= kBuilds[2].bit;
#endif
  return supported;
}

KernelChoice ChooseKernelBuild(const char* override, unsigned supported) {
  if (override == nullptr || *override == '\0') {
    const KernelBuild* best = &kBuilds[0];
    // The last match wins: a mask of 3 gives avx2, 7 gives avx512, and 0 leaves the baseline.
    for (const KernelBuild& b : kBuilds)
      if ((supported & b.bit) != 0) best = &b;
    return {best, {}};
  }
  for (const KernelBuild& b : kBuilds) {
    if (std::strcmp(b.name, override) != 0) continue;
    if ((supported & b.bit) == 0)
      return {nullptr, std::string("ORVOLT_KERNELS=") + override +
                           ": this processor or its operating system cannot run the " + b.name + " kernels"};
    return {&b, {}};
  }
  return {nullptr, std::string("ORVOLT_KERNELS=") + override + ": not a kernel build (" + BuildNames() + ")"};
}

namespace {

const KernelBuild& ChosenBuild() {
  // A static local is initialised once even when several threads arrive together; later changes to
  // the environment have no effect.
  static const KernelBuild& build = []() -> const KernelBuild& {
    const KernelChoice choice = ChooseKernelBuild(std::getenv("ORVOLT_KERNELS"), SupportedKernelBuilds());
    if (choice.build == nullptr) {
      std::fprintf(stderr, "%s\n", choice.refusal.c_str());
      std::_Exit(2);
    }
    return *choice.build;
  }();
  return build;
}

}  // namespace

const VectorKernelTable& VectorKernels() {
  return *ChosenBuild().table;
}

const char* VectorKernelsName() {
  return ChosenBuild().name;
}

}  // namespace orvolt
