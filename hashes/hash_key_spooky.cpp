// collide_spooky: SpookyHash V1 with both seeds zero.
#include "core/search.h"
#include "hashes/batch.h"
#include "hashes/batch_limits.h"
#include "hashes/spooky.h"

namespace {
// Set by prepare_hash_key, which must run before hash_key_batch.
SpookyBatchFn g_spooky_batch = nullptr;
// One zero seed pair per key of the largest batch, since the kernel takes its seeds as an array;
// count must stay within kMaxBatchKeys.
const Hash128 kZeroSeeds[kMaxBatchKeys] = {};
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
