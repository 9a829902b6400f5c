// collide_xxh3: XXH3_128bits itself (Debian's libxxhash, default secret,
// seed 0), h1 = low64, h2 = high64; the batch derives each child's digest
// from its parent's accumulators, checked against the library at start.
#include <xxhash.h>

#include "lib/hashes/registry.h"
#include "lib/kernels/batch_limits.h"
#include "lib/kernels/xxh3_batch.h"

namespace collide_xxh3 {

Hash128 hash_key(const uint8_t* key, uint64_t length) {
  const XXH128_hash_t digest = XXH3_128bits(key, length);
  return {digest.low64, digest.high64};
}

void prepare_hash_key() { prepare_xxh3_batch("collide_xxh3"); }

void hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out) {
  check_batch_limits(length, count);
  xxh3_batch(parent, length, flip_bits, count, out);
}

// The digests of the first, second and last keys of the enumeration.
const RegisteredHash registered = {
    "xxh3",
    "collide_xxh3",
    "XXH3_128bits, default secret, seed 0; low64\nfirst, high64 second (no seeds)",
    hash_key,
    hash_key_batch,
    prepare_hash_key,
    xxh3_batch_kernel,
    nullptr,
    {{{3199}, 1, {0xed229841f1d20ec5ull, 0x40d075488706672cull}},
     {{3199, 3198}, 2, {0x21668b94d0285e22ull, 0x15c2cdfdb4dd2c38ull}},
     {{0}, 1, {0xccc8c1339090eb7dull, 0x503c3ce3e0fd7af0ull}}},
    3,
};

}  // namespace collide_xxh3
