// collide_spooky: SpookyHash V1 with both seeds zero.
#include "lib/hashes/registry.h"
#include "lib/hashes/spooky.h"
#include "lib/kernels/batch.h"
#include "lib/kernels/batch_limits.h"

namespace collide_spooky {

namespace {
SpookyBatchFn g_spooky_batch = nullptr;
const Hash128 kZeroSeeds[kMaxBatchKeys] = {};

Hash128 seeded(const uint8_t* data, uint64_t length, uint64_t seed1, uint64_t seed2) {
  uint64_t h1 = seed1, h2 = seed2;
  spooky_hash128(data, length, &h1, &h2);
  return {h1, h2};
}
}  // namespace

Hash128 hash_key(const uint8_t* key, uint64_t length) {
  uint64_t h1 = 0, h2 = 0;
  spooky_hash128(key, length, &h1, &h2);
  return {h1, h2};
}

void prepare_hash_key() { g_spooky_batch = select_spooky_batch().fn; }

void hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out) {
  check_batch_limits(length, count);
  g_spooky_batch(parent, length, flip_bits, count, kZeroSeeds, out);
}

const RegisteredHash registered = {
    "spooky",
    "collide_spooky",
    "SpookyHash V1 128-bit with seeds --seed1 and\n--seed2 (0 unless given); the default",
    hash_key,
    hash_key_batch,
    prepare_hash_key,
    [] { return select_spooky_batch().name; },
    seeded,
    {{{3199}, 1, {0xd1e6b4ece795babeull, 0xb6d5c05afcd0c390ull}},
     {{3199, 3198}, 2, {0xb10eaacdebb0f42full, 0xb52c304eb18a783aull}},
     {{0}, 1, {0xa48cbe063383ae71ull, 0xb9e9b1c53fef9cfcull}}},
    3,
};

}  // namespace collide_spooky
