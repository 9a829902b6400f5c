// The far-pairs test hash's designed pairs (testkit/plugins/far_pairs_plugin.h)
// in the enumeration, for the tests that look for both keys of a pair.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "lib/keys/key_position.h"
#include "testkit/plugins/far_pairs_plugin.h"

inline bool key_has_bit(const KeyBits& key, uint32_t bit) {
  return std::find(key.bits, key.bits + key.count, bit) != key.bits + key.count;
}

// The position of the partner of a key that has kFarPairsAliasBit and not
// kFarPairsKeptBit: the same key with the kept bit in the alias's place.
inline uint64_t far_pairs_partner_position(KeyBits key) {
  std::replace(key.bits, key.bits + key.count, kFarPairsAliasBit, kFarPairsKeptBit);
  for (int i = key.count - 1; i > 0; --i)  // the kept bit, higher than the alias, to its place
    if (key.bits[i] > key.bits[i - 1]) std::swap(key.bits[i], key.bits[i - 1]);
  return position_of_key(key, kDefaultFamily);
}
