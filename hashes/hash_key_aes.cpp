// collide_aes: the AES-round hash, which takes no seed.
#include "core/search.h"
#include "hashes/aes_hash.h"

Hash128 hash_key(const uint8_t* key, uint64_t length) {
  uint64_t h1 = 0, h2 = 0;
  aes_hash128(key, length, &h1, &h2);
  return {h1, h2};
}
