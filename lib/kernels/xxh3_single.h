// XXH3_128bits (default secret, seed 0) of one key, as {low64, high64}: the
// single-key forms that xxh3_batch falls back on (lib/kernels/kernels.txt).
// No xxHash type crosses this header: the header's inline mode renames them,
// so the AVX2 form's file and its users would see two.
#pragma once

#include <cstdint>

#include "lib/search/search.h"

// The library's own call (Debian's libxxhash).
Hash128 xxh3_128bits_library(const uint8_t* data, uint64_t length);

// The installed header in its inline mode, compiled for AVX2: the library's
// own code and results, with its wide accumulation loop. Call only where the
// selector allows it.
Hash128 xxh3_128bits_avx2(const uint8_t* data, uint64_t length);
