#include "lib/kernels/cpu_features.h"

#include <cpuid.h>

#include <cstdint>

namespace {

// XCR0 bits the OS sets when it saves a register file on context switch.
constexpr uint64_t kXcr0SseAvx = 0x6;    // XMM and upper YMM halves
constexpr uint64_t kXcr0Avx512 = 0xe0;   // opmask, upper ZMM halves of 0..15, ZMM 16..31

// Leaf 1, ecx.
constexpr unsigned kAesBit = 1u << 25;
constexpr unsigned kOsxsaveBit = 1u << 27;
constexpr unsigned kAvxBit = 1u << 28;
// Leaf 7 subleaf 0, ebx.
constexpr unsigned kAvx2Bit = 1u << 5;
constexpr unsigned kAvx512fBit = 1u << 16;
constexpr unsigned kAvx512dqBit = 1u << 17;
constexpr unsigned kAvx512bwBit = 1u << 30;
constexpr unsigned kAvx512vlBit = 1u << 31;
// Leaf 7 subleaf 0, ecx.
constexpr unsigned kVaesBit = 1u << 9;

// xgetbv by its encoding, so that this file needs no -mxsave and can run on
// any x86-64 processor; only called once OSXSAVE says the instruction exists.
uint64_t read_xcr0() {
  uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (uint64_t{hi} << 32) | lo;
}

CpuFeatureSet probe() {
  CpuFeatureSet f = 0;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  const bool aes = (ecx & kAesBit) != 0;
  if (aes) f |= kCpuAes;
  const bool os_saves_ymm =
      (ecx & kOsxsaveBit) != 0 && (ecx & kAvxBit) != 0 && (read_xcr0() & kXcr0SseAvx) == kXcr0SseAvx;
  const bool os_saves_zmm = os_saves_ymm && (read_xcr0() & kXcr0Avx512) == kXcr0Avx512;

  if (__get_cpuid_max(0, nullptr) < 7) return f;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  if (os_saves_ymm && (ebx & kAvx2Bit) != 0) f |= kCpuAvx2;
  // VAES is only used in its VEX/EVEX forms, which need the YMM state.
  if (os_saves_ymm && aes && (ecx & kVaesBit) != 0) f |= kCpuVaes;
  if (!os_saves_zmm || (ebx & kAvx512fBit) == 0) return f;
  f |= kCpuAvx512f;
  if ((ebx & kAvx512bwBit) != 0) f |= kCpuAvx512bw;
  if ((ebx & kAvx512vlBit) != 0) f |= kCpuAvx512vl;
  if ((ebx & kAvx512dqBit) != 0) f |= kCpuAvx512dq;
  return f;
}

}  // namespace

CpuFeatureSet cpu_features() {
  // A function-local static: initialised once, on first use, and the language
  // makes concurrent first calls wait for that one probe.
  static const CpuFeatureSet features = probe();
  return features;
}
