// The AES-round 128-bit hash: four lanes of single AES encryption rounds.
#pragma once

#include <cstdint>

// Hashes `length` bytes at `data` (any alignment; no byte past the end is
// read, nothing at all when length is 0) and writes h1 then h2. Runs the
// form chosen once, on the first call, by the selector
// (lib/kernels/kernel_select.h): the AES-NI/AVX2 vector form where the
// processor has both (and the cap allows them), the portable form elsewhere.
// Both give the same bits.
void aes_hash128(const void* data, uint64_t length, uint64_t* out_h1, uint64_t* out_h2);

// The name of the form aes_hash128 runs, "vector" or "portable".
const char* aes_hash128_form();

// The two forms behind aes_hash128, for the table of lib/kernels/kernels.txt,
// the tests and the benchmarks. The vector form may only be called where the
// selector allows it.
using AesHashFn = void (*)(const void* data, uint64_t length, uint64_t* out_h1, uint64_t* out_h2);
void aes_hash128_portable(const void* data, uint64_t length, uint64_t* out_h1, uint64_t* out_h2);
void aes_hash128_vector(const void* data, uint64_t length, uint64_t* out_h1, uint64_t* out_h2);
