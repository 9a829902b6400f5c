// XXH3_128bits (default secret, seed 0) from the installed xxHash header in
// its inline mode, compiled for AVX2: the library's own code and results,
// with its wide accumulation loop, as {low64, high64}. Call only where
// cpu_features().avx2. No xxHash type crosses this header: the header's
// inline mode renames them, so its users and this file would see two.
#pragma once

#include <cstdint>

#include "lib/search/search.h"

Hash128 xxh3_128bits_avx2(const uint8_t* data, uint64_t length);
