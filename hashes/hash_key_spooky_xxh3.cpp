// collide_spooky_xxh3: SpookyHash V1 seeded, key by key, with the two halves
// of the key's own XXH3 128-bit digest (default secret, seed 0).
#include <xxhash.h>

#include <cstring>

#include "core/search.h"
#include "hashes/batch.h"
#include "hashes/cpu_features.h"
#include "hashes/spooky.h"
#include "hashes/xxh3_avx2.h"

namespace {
SpookyBatchFn g_spooky_batch = nullptr;
XXH128_hash_t (*g_xxh3)(const void*, size_t) = nullptr;

XXH128_hash_t xxh3_128bits_library(const void* data, size_t length) { return XXH3_128bits(data, length); }
}  // namespace

Hash128 hash_key(const uint8_t* key, uint64_t length) {
  XXH128_hash_t xxh3_digest = XXH3_128bits(key, length);
  uint64_t h1 = xxh3_digest.low64, h2 = xxh3_digest.high64;
  spooky_hash128(key, length, &h1, &h2);
  return {h1, h2};
}

void prepare_hash_key() {
  g_spooky_batch = select_spooky_batch().fn;
  g_xxh3 = cpu_features().avx2 ? xxh3_128bits_avx2 : xxh3_128bits_library;
}

// XXH3 stays the library's own code (its inline AVX2 build where the
// processor allows), one key at a time on a private copy of the parent (one
// bit in, one bit out per key); its digests become the seeds of one
// SpookyHash batch.
void hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out) {
  uint8_t key[kKeyBytes];
  std::memcpy(key, parent, length);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t mask = static_cast<uint8_t>(1u << (flip_bits[i] % 8));
    key[flip_bits[i] / 8] ^= mask;
    XXH128_hash_t xxh3_digest = g_xxh3(key, length);
    key[flip_bits[i] / 8] ^= mask;
    out[i] = {xxh3_digest.low64, xxh3_digest.high64};
  }
  g_spooky_batch(parent, length, flip_bits, count, out, out);
}
