// collide_aes: the AES-round hash, which takes no seed.
#include "lib/hashes/aes_hash.h"
#include "lib/hashes/registry.h"
#include "lib/kernels/batch.h"
#include "lib/kernels/batch_limits.h"

namespace collide_aes {

namespace {
AesBatchFn g_aes_batch = nullptr;
}

Hash128 hash_key(const uint8_t* key, uint64_t length) {
  uint64_t h1 = 0, h2 = 0;
  aes_hash128(key, length, &h1, &h2);
  return {h1, h2};
}

void prepare_hash_key() { g_aes_batch = select_aes_batch().fn; }

void hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out) {
  check_batch_limits(length, count);
  g_aes_batch(parent, length, flip_bits, count, out);
}

const RegisteredHash registered = {
    "aes",
    "collide_aes",
    "the AES-round 128-bit hash (no seeds)",
    hash_key,
    hash_key_batch,
    prepare_hash_key,
    [] { return select_aes_batch().name; },
    nullptr,
    {{{3199}, 1, {0xcb5bc4139d118383ull, 0xb20199e8df82fa44ull}},
     {{3199, 3198}, 2, {0x1e9eaee18dd52e65ull, 0x96a197468cc9f00dull}},
     {{0}, 1, {0x3f94695be1d33478ull, 0x516db2e45bec3418ull}}},
    3,
};

}  // namespace collide_aes
