// collide_aes: the AES-round hash, which takes no seed.
#include "core/search.h"
#include "hashes/aes_hash.h"
#include "hashes/batch.h"
#include "hashes/batch_limits.h"

namespace {
// Null until prepare_hash_key picks a kernel; hash_key_batch calls through it without a test, so
// prepare_hash_key must run first.
AesBatchFn g_aes_batch = nullptr;
}

Hash128 hash_key(const uint8_t* key, uint64_t length) {
  uint64_t h1 = 0, h2 = 0;
  aes_hash128(key, length, &h1, &h2);
  return {h1, h2};
}

void prepare_hash_key() { g_aes_batch = select_aes_batch().fn; }

void hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out) {
  // Comes first, before the kernel is given either number.
  check_batch_limits(length, count);
  g_aes_batch(parent, length, flip_bits, count, out);
}
