// collide_spooky_xxh3: SpookyHash V1 seeded, key by key, with the two halves
// of the key's own XXH3 128-bit digest (default secret, seed 0).
#include <xxhash.h>

#include "lib/hashes/registry.h"
#include "lib/hashes/spooky.h"
#include "lib/kernels/batch.h"
#include "lib/kernels/batch_limits.h"
#include "lib/kernels/xxh3_batch.h"

namespace collide_spooky_xxh3 {

namespace {
SpookyBatchFn g_spooky_batch = nullptr;
}

Hash128 hash_key(const uint8_t* key, uint64_t length) {
  XXH128_hash_t xxh3_digest = XXH3_128bits(key, length);
  uint64_t h1 = xxh3_digest.low64, h2 = xxh3_digest.high64;
  spooky_hash128(key, length, &h1, &h2);
  return {h1, h2};
}

void prepare_hash_key() {
  g_spooky_batch = select_spooky_batch().fn;
  prepare_xxh3_batch("collide_spooky_xxh3");
}

// The XXH3 digests become the seeds of one SpookyHash batch, in place. Two
// passes, not one: the XXH3 groups interleaved into the SpookyHash kernel's
// steps (before each step, or within its first blocks) run slower, as both
// keep the same vector ports busy.
void hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out) {
  check_batch_limits(length, count);
  xxh3_batch(parent, length, flip_bits, count, out);
  g_spooky_batch(parent, length, flip_bits, count, out, out);
}

const RegisteredHash registered = {
    "spooky_xxh3",
    "collide_spooky_xxh3",
    "SpookyHash V1 seeded with the low and high half\nof the input's XXH3 128-bit digest",
    hash_key,
    hash_key_batch,
    prepare_hash_key,
    [] { return select_spooky_batch().name; },
    nullptr,
    {{{3199}, 1, {0x63f5fcd371056c5eull, 0xa6782fd6901743fdull}},
     {{3199, 3198}, 2, {0x8f17a0e46191dde6ull, 0x6307f375b13625f7ull}},
     {{0}, 1, {0xc79d7c92c3087709ull, 0x3c4595b74956e129ull}}},
    3,
};

}  // namespace collide_spooky_xxh3
