// The AES-round 128-bit hash: four lanes of single AES encryption rounds.
#pragma once

#include <cstdint>

// Hashes `length` bytes at `data` (any alignment; no byte past the end is
// read, nothing at all when length is 0) and writes h1 then h2. Runs the
// form chosen once at program start: the AES-NI/AVX2 vector form where the
// processor has both, the portable form elsewhere. Both give the same bits.
void aes_hash128(const void* data, uint64_t length, uint64_t* out_h1, uint64_t* out_h2);

// The two forms behind aes_hash128, for tests and benchmarks. The vector form
// may only be called where aes_hash_vector_supported() is true.
void aes_hash128_portable(const void* data, uint64_t length, uint64_t* out_h1, uint64_t* out_h2);
void aes_hash128_vector(const void* data, uint64_t length, uint64_t* out_h1, uint64_t* out_h2);
bool aes_hash_vector_supported();
