// The search plan of the programs: the program's hash_key and its batch
// form, on keys of Bits bits (kKeyBits in the searchers; a test searcher
// runs the same plan on small keys).
#pragma once

#include "core/search.h"

template <int Bits>
struct ShippedPlan {
  static constexpr int kKeyBits = Bits;
  static Hash128 hash(const uint8_t* key, uint64_t length) { return hash_key(key, length); }
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out) {
    hash_key_batch(parent, length, flip_bits, count, out);
  }
  static void prepare() { prepare_hash_key(); }
};
