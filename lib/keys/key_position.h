// Positions in a family's enumeration (lib/keys/key_family.h), both ways:
// the key at a position and the position of a key, exact for every key of
// every family.
//
// Positions are 1-based, in the order every worker walks: keys with higher
// bit positions first, and a key just before the keys that add lower
// positions to it. The first key is {8L - 1}, the second {8L - 1, 8L - 2},
// the last {0}.
#pragma once

#include <cstdint>

#include "lib/keys/key_family.h"

// The set bits of one key, highest first: bits[0] > bits[1] > ... > bits[count - 1].
struct KeyBits {
  uint32_t bits[kMaxFamilySetBits];
  int count;
};

// The key at `position`, which must lie in 1..family_key_count(family).
KeyBits key_at_position(uint64_t position, const KeyFamily& family);

// The position of `key`; 0 when it is no key of the family (no bit or
// more than S, bits not strictly decreasing, a bit >= 8L).
uint64_t position_of_key(const KeyBits& key, const KeyFamily& family);

// Slice k (0 <= k < n, 1 <= n <= total) of `total` keys cut into n
// contiguous ranges in key order: first = floor(k * total / n) + 1,
// last = floor((k + 1) * total / n), both inclusive. The slices tile
// 1..total and their sizes differ by at most one key.
struct SliceRange {
  uint64_t first;
  uint64_t last;
};
SliceRange slice_range(uint64_t k, uint64_t n, uint64_t total);
