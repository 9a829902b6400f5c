// The only file built for AVX2 with xxHash's inline functions: they are
// static here, so none of their AVX2 code can reach another caller.
#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include "lib/kernels/xxh3_single.h"

#include <xxhash.h>

Hash128 xxh3_128bits_avx2(const uint8_t* data, uint64_t length) {
  const XXH128_hash_t digest = XXH3_128bits(data, length);
  return {digest.low64, digest.high64};
}
