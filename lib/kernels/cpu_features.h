// Processor features that decide which hash kernels may run.
#pragma once

#include <cstdint>

// A set of the features below, one bit each. lib/kernels/kernels.txt names
// them without their kCpu prefix (and gives a kernel's source -mNAME for each).
using CpuFeatureSet = uint32_t;
inline constexpr CpuFeatureSet kCpuAes = 1u << 0;
inline constexpr CpuFeatureSet kCpuAvx2 = 1u << 1;
inline constexpr CpuFeatureSet kCpuVaes = 1u << 2;
inline constexpr CpuFeatureSet kCpuAvx512f = 1u << 3;
inline constexpr CpuFeatureSet kCpuAvx512bw = 1u << 4;
inline constexpr CpuFeatureSet kCpuAvx512vl = 1u << 5;
inline constexpr CpuFeatureSet kCpuAvx512dq = 1u << 6;

// A feature is in the set only when the processor has the instructions and,
// for the wide registers, the operating system saves their state across
// switches. Probed once (cpuid + xgetbv), cached; thread-safe. Kernels are
// chosen from allowed_cpu_features() (lib/kernels/kernel_select.h), which
// also obeys the cap.
CpuFeatureSet cpu_features();
