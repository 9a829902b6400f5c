// collide_spooky: SpookyHash V1 with both seeds zero.
#include "core/search.h"
#include "hashes/spooky.h"

Hash128 hash_key(const uint8_t* key, uint64_t length) {
  uint64_t h1 = 0, h2 = 0;
  spooky_hash128(key, length, &h1, &h2);
  return {h1, h2};
}
