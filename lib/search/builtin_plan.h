// The search plans of the programs: a hash's hash_key and its batch form, on
// the keys of a family fixed when the program is built (kDefaultFamily in
// the searchers; a test searcher runs the same plan on a small family), or
// on the family chosen at run time (--key-bytes, --max-bits). The functions
// are template arguments, so the walk calls them directly, as if the
// program had no other hash.
#pragma once

#include "lib/keys/key_family.h"
#include "lib/keys/key_position.h"
#include "lib/search/search.h"

template <HashKeyFn kHash, HashKeyBatchFn kHashBatch, PrepareHashKeyFn kPrepare>
struct BuiltinHash {
  static Hash128 hash(const uint8_t* key, uint64_t length) { return kHash(key, length); }
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out) {
    kHashBatch(parent, length, flip_bits, count, out);
  }
  static void prepare() { kPrepare(); }
};

template <KeyFamily kFixedFamily, HashKeyFn kHash, HashKeyBatchFn kHashBatch, PrepareHashKeyFn kPrepare>
struct BuiltinPlan : BuiltinHash<kHash, kHashBatch, kPrepare> {
  static constexpr KeyFamily kFamily = kFixedFamily;
};

// The family of every run-time plan of the process: one search, one family,
// set before any worker starts and only read after.
inline KeyFamily g_run_time_family = kDefaultFamily;

template <HashKeyFn kHash, HashKeyBatchFn kHashBatch, PrepareHashKeyFn kPrepare>
struct RunTimeFamilyPlan : BuiltinHash<kHash, kHashBatch, kPrepare> {
  static KeyFamily family() { return g_run_time_family; }
};

// A slice's search in the programs (apps/searcher/builtin_slice.cpp); its exit status.
int run_builtin_slice(const SliceRange& slice);

// The whole search (slice null) or a slice with the sampled-pairs file
// (apps/searcher/builtin_sampling.cpp); its exit status.
int run_builtin_sampling(const SliceRange* slice, struct SampleWriter& writer);

// The whole search (slice null) or a slice of g_run_time_family, with the
// sampled-pairs file when `writer` is not null (apps/searcher/builtin_family.cpp);
// its exit status.
int run_builtin_family(const SliceRange* slice, struct SampleWriter* writer);
