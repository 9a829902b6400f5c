// Processor features that decide which hash kernels may run.
#pragma once

// Each flag is true only when the processor has the instructions and, for the
// wide registers, the operating system saves their state across switches.
struct CpuFeatures { bool aes, avx2, vaes, avx512f, avx512bw, avx512vl, avx512dq; };
CpuFeatures cpu_features();  // probed once (cpuid + xgetbv), cached; thread-safe
