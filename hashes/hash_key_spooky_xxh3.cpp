// collide_spooky_xxh3: SpookyHash V1 seeded, key by key, with the two halves
// of the key's own XXH3 128-bit digest (default secret, seed 0).
#include <xxhash.h>

#include "core/search.h"
#include "hashes/spooky.h"

Hash128 hash_key(const uint8_t* key, uint64_t length) {
  XXH128_hash_t xxh3_digest = XXH3_128bits(key, length);
  uint64_t h1 = xxh3_digest.low64, h2 = xxh3_digest.high64;
  spooky_hash128(key, length, &h1, &h2);
  return {h1, h2};
}
