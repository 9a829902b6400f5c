// The search plan of the programs: a hash's hash_key and its batch form, on
// keys of Bits bits (kKeyBits in the searchers; a test searcher runs the
// same plan on small keys). The functions are template arguments, so the
// walk calls them directly, as if the program had no other hash.
#pragma once

#include "lib/keys/key_position.h"
#include "lib/search/search.h"

template <int Bits, HashKeyFn kHash, HashKeyBatchFn kHashBatch, PrepareHashKeyFn kPrepare>
struct ShippedPlan {
  static constexpr int kKeyBits = Bits;
  static Hash128 hash(const uint8_t* key, uint64_t length) { return kHash(key, length); }
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out) {
    kHashBatch(parent, length, flip_bits, count, out);
  }
  static void prepare() { kPrepare(); }
};

// A slice's search in the programs (apps/searcher/builtin_slice.cpp); its exit status.
int run_shipped_slice(const SliceRange& slice);

// The whole search (slice null) or a slice with the sampled-pairs file
// (apps/searcher/builtin_pairs.cpp); its exit status.
int run_shipped_pairs(const SliceRange* slice, struct PairsWriter& writer);
