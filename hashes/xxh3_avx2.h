// XXH3_128bits (default secret, seed 0) from the installed xxHash header in
// its inline mode, compiled for AVX2: the library's own code and results,
// with its wide accumulation loop. Call only where cpu_features().avx2.
#pragma once

#include <xxhash.h>

#include <cstddef>

XXH128_hash_t xxh3_128bits_avx2(const void* data, size_t length);
