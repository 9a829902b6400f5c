// The one selector of the hashes' kernels. Every choice that a program makes
// by the processor (each hash's batch kernel, the AES-round hash's
// single-key form, XXH3's kernels from the parent and its single-key form)
// is a table of lib/kernels/kernels.txt: its kernels slowest first, each with
// the features it needs, from which the build also takes each kernel's
// compiler flags. A program chooses once, at start, with select_kernel, and
// its hot loop calls the chosen function through a pointer.
//
// The environment variable COLLIDE128_CPU_CAP caps the features that any
// choice may use at one of the table's levels ("portable", "avx2", ...), so
// that a processor with the wide instructions can run the narrower kernels
// too. A cap at or above the processor's own features changes nothing; a
// value that names no level ends the program before it does anything else.
#pragma once

#include <cstddef>
#include <vector>

#include "lib/kernels/cpu_features.h"

inline constexpr const char* kCpuCapVariable = "COLLIDE128_CPU_CAP";

// One kernel of a choice: its name (as the programs report it), its function
// and the features it needs.
template <class Fn>
struct Kernel {
  const char* name;
  Fn fn;
  CpuFeatureSet needs;
};

// One value of COLLIDE128_CPU_CAP and the features it allows.
struct CpuCapLevel {
  const char* name;
  CpuFeatureSet allows;
};

// What a value of COLLIDE128_CPU_CAP allows: its level's features, or every
// feature when `value` is null or empty (no cap). False when it names no
// level (the names are exact, lower case).
bool cpu_cap_allows(const char* value, CpuFeatureSet* allows);

// The levels' names for a message: "portable, avx2, ...".
const char* cpu_cap_level_names();

// The processor's features within the cap: all that any kernel may use.
// Read once. Every program that links the selector reads the cap before its
// main function runs: a value that names no level is said on standard error
// and ends the program with status 1 (kExitFailure), before it has
// allocated or printed anything.
CpuFeatureSet allowed_cpu_features();

inline bool kernel_allowed(CpuFeatureSet needs) { return (needs & ~allowed_cpu_features()) == 0; }

// The fastest kernel of a choice that the processor may run: the last one
// allowed (the first needs no feature; the build checks it).
template <class Fn, size_t N>
const Kernel<Fn>& select_kernel(const Kernel<Fn> (&kernels)[N]) {
  for (size_t i = N; i-- > 1;) {
    if (kernel_allowed(kernels[i].needs)) return kernels[i];
  }
  return kernels[0];
}

// Every kernel of a choice that the processor may run, slowest first, for
// the start-up checks, the tests and the benchmarks.
template <class Fn, size_t N>
std::vector<Kernel<Fn>> allowed_kernels(const Kernel<Fn> (&kernels)[N]) {
  std::vector<Kernel<Fn>> allowed;
  for (const Kernel<Fn>& kernel : kernels) {
    if (kernel_allowed(kernel.needs)) allowed.push_back(kernel);
  }
  return allowed;
}
