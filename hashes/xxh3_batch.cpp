/*
 * Computes XXH3 128-bit digests for a batch of keys, each the parent with one bit flipped.
 * Preparation picks a single-key function and tests whether digests derived from the parent agree
 * with the library's. Two file-level variables carry that choice to the later batches, so
 * prepare_xxh3_batch must run before xxh3_batch.
 */
#include "hashes/xxh3_batch.h"

#include <xxhash.h>

#include <cstdio>

#include "hashes/children_key_by_key.h"
#include "hashes/cpu_features.h"
#include "hashes/xxh3_avx2.h"
#include "hashes/xxh3_from_parent.h"

namespace {
Hash128 (*g_xxh3)(const uint8_t*, uint64_t) = nullptr;
bool g_xxh3_from_parent = false;

Hash128 xxh3_128bits_library(const uint8_t* data, uint64_t length) {
  const XXH128_hash_t digest = XXH3_128bits(data, length);
  return {digest.low64, digest.high64};
}
}  // namespace

void prepare_xxh3_batch(const char* program) {
  g_xxh3 = cpu_features().avx2 ? xxh3_128bits_avx2 : xxh3_128bits_library;
  g_xxh3_from_parent = xxh3_from_parent_matches(xxh3_128bits_library);
  if (!g_xxh3_from_parent) {
    std::fprintf(stderr,
                 "%s: XXH3 derived from the parent key differs from the library's "
                 "XXH3_128bits; every key is hashed by the library's call instead (slower, same results)\n",
                 program);
  }
}

const char* xxh3_batch_kernel() {
  // Tells the outcome of the test, not the route of one batch: a length that
  // xxh3_from_parent_supports rejects still goes through g_xxh3.
  if (g_xxh3_from_parent) return "from parent";
  return g_xxh3 == xxh3_128bits_library ? "library" : "avx2";
}

void xxh3_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out) {
  if (g_xxh3_from_parent && xxh3_from_parent_supports(length)) {
    Xxh3Parent prepared;
    xxh3_parent_prepare(parent, length, &prepared);
    xxh3_children(prepared, flip_bits, count, out);
    return;
  }
  hash_children_key_by_key(g_xxh3, parent, length, flip_bits, count, out);
}
