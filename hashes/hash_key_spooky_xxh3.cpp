// collide_spooky_xxh3: SpookyHash V1 seeded, key by key, with the two halves
// of the key's own XXH3 128-bit digest (default secret, seed 0).
#include <xxhash.h>

#include <cstdio>
#include <cstring>

#include "core/search.h"
#include "hashes/batch.h"
#include "hashes/batch_limits.h"
#include "hashes/cpu_features.h"
#include "hashes/spooky.h"
#include "hashes/xxh3_avx2.h"
#include "hashes/xxh3_from_parent.h"

namespace {
SpookyBatchFn g_spooky_batch = nullptr;
Hash128 (*g_xxh3)(const uint8_t*, uint64_t) = nullptr;
bool g_xxh3_from_parent = false;

Hash128 xxh3_128bits_library(const uint8_t* data, uint64_t length) {
  const XXH128_hash_t digest = XXH3_128bits(data, length);
  return {digest.low64, digest.high64};
}
}  // namespace

Hash128 hash_key(const uint8_t* key, uint64_t length) {
  XXH128_hash_t xxh3_digest = XXH3_128bits(key, length);
  uint64_t h1 = xxh3_digest.low64, h2 = xxh3_digest.high64;
  spooky_hash128(key, length, &h1, &h2);
  return {h1, h2};
}

// The batch derives each key's XXH3 digest from its parent's accumulators,
// but only once that form has given the library's own results here; should
// it ever differ, every digest comes from the library's call instead.
void prepare_hash_key() {
  g_spooky_batch = select_spooky_batch().fn;
  g_xxh3 = cpu_features().avx2 ? xxh3_128bits_avx2 : xxh3_128bits_library;
  g_xxh3_from_parent = xxh3_from_parent_matches(xxh3_128bits_library);
  if (!g_xxh3_from_parent) {
    std::fprintf(stderr,
                 "collide_spooky_xxh3: XXH3 derived from the parent key differs from the library's "
                 "XXH3_128bits; every key is hashed by the library's call instead (slower, same results)\n");
  }
}

// The XXH3 digests become the seeds of one SpookyHash batch, in place.
void hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out) {
  check_batch_limits(length, count);
  if (g_xxh3_from_parent && xxh3_from_parent_supports(length)) {
    Xxh3Parent prepared;
    xxh3_parent_prepare(parent, length, &prepared);
    xxh3_children(prepared, flip_bits, count, out);
  } else {
    // One bit in, one bit out per key on a private copy of the parent.
    uint8_t key[kKeyBytes];
    std::memcpy(key, parent, length);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t mask = static_cast<uint8_t>(1u << (flip_bits[i] % 8));
      key[flip_bits[i] / 8] ^= mask;
      out[i] = g_xxh3(key, length);
      key[flip_bits[i] / 8] ^= mask;
    }
  }
  g_spooky_batch(parent, length, flip_bits, count, out, out);
}
