// Helpers of the walk tests: a key's set bits, and a batch form for any
// plan that hashes key by key.
#pragma once

#include <cstring>
#include <vector>

#include "core/worker.h"

using Positions = std::vector<uint32_t>;  // set bits, highest first

inline Positions positions_of(const uint8_t* key, int key_bits) {
  Positions set;
  for (int b = key_bits; b-- > 0;)
    if (key[b / 8] >> (b % 8) & 1) set.push_back(static_cast<uint32_t>(b));
  return set;
}

// The same plan with a batch form, which turns on the fast walk: each key of
// a batch is hashed, in order, by the plan's own hash.
template <class Plan>
struct WithBatches : Plan {
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out) {
    uint8_t key[Plan::kKeyBits / 8];
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(key, parent, static_cast<size_t>(length));
      flip_key_bit(key, flip_bits[i]);
      out[i] = Plan::hash(key, length);
    }
  }
};
