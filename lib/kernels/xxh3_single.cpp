/*
 * Hands the key to the xxHash library and returns its digest, low word first.
 */
#include "lib/kernels/xxh3_single.h"

#include <xxhash.h>

Hash128 xxh3_128bits_library(const uint8_t* data, uint64_t length) {
  const XXH128_hash_t digest = XXH3_128bits(data, length);
  return {digest.low64, digest.high64};
}
