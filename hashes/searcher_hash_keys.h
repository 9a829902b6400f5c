// All three searchers' hash_key, hash_key_batch and prepare_hash_key in one
// program (collide_keys, bench_search): each searcher's own hash_key_*.cpp,
// built once more with its three functions renamed (hashes/CMakeLists.txt).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/search.h"

// Gives several hashes side-by-side names in one program and wraps each set as a plan struct, so
// that code taking a plan as a type picks its hash at compile time. The static members forward
// their arguments unchanged to the suffixed functions, and the structs hold no state. Call prepare
// before hash_batch, since a hash's set-up is where its batch kernel is chosen. In the struct,
// ::kKeyBits needs its leading colons to reach the global constant rather than the member being
// defined.
#define DECLARE_SEARCHER_HASH_KEY(name)                                                                        \
  Hash128 hash_key_##name(const uint8_t* key, uint64_t length);                                               \
  void hash_key_batch_##name(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, \
                             Hash128* out);                                                                   \
  void prepare_hash_key_##name();

// For spooky this declares hash_key_spooky, hash_key_batch_spooky and prepare_hash_key_spooky; the
// plan made below from the same suffix calls these.
DECLARE_SEARCHER_HASH_KEY(spooky)
DECLARE_SEARCHER_HASH_KEY(spooky_xxh3)
DECLARE_SEARCHER_HASH_KEY(aes)

#undef DECLARE_SEARCHER_HASH_KEY

// Each as a plan of core/worker.h: the programs' key and their hashes.
#define SEARCHER_HASH_KEY_PLAN(Plan, name)                                                                 \
  struct Plan {                                                                                            \
    static constexpr int kKeyBits = ::kKeyBits;                                                            \
    static Hash128 hash(const uint8_t* key, uint64_t length) { return hash_key_##name(key, length); }      \
    static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, \
                           Hash128* out) {                                                                 \
      hash_key_batch_##name(parent, length, flip_bits, count, out);                                        \
    }                                                                                                      \
    static void prepare() { prepare_hash_key_##name(); }                                                   \
  };

SEARCHER_HASH_KEY_PLAN(SpookySearcherPlan, spooky)
SEARCHER_HASH_KEY_PLAN(SpookyXxh3SearcherPlan, spooky_xxh3)
SEARCHER_HASH_KEY_PLAN(AesSearcherPlan, aes)

#undef SEARCHER_HASH_KEY_PLAN
