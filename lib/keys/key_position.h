// Positions in the enumeration, both ways: the key at a position and the
// position of a key, exact for every key of every plan up to 3200 bits.
//
// Positions are 1-based, in the order every worker walks: keys with higher
// bit positions first, and a key just before the keys that add lower
// positions to it. The first key is {key_bits - 1}, the second
// {key_bits - 1, key_bits - 2}, the last {0}.
#pragma once

#include <cstdint>

#include "lib/search/search.h"

// The number of keys with 1 to kMaxSetBits of key_bits bits set
// (2,791,840,427,095,840 for 3200 bits). key_bits is 1..kKeyBits.
uint64_t enumeration_key_count(int key_bits);

// The other way: the key_bits whose enumeration has `total` keys (3200 for
// the shipped searchers, fewer for a test's small ones); 0 when no
// enumeration has that many.
int key_bits_of_total(uint64_t total);

// The set bits of one key, highest first: bits[0] > bits[1] > ... > bits[count - 1].
struct KeyBits {
  uint32_t bits[kMaxSetBits];
  int count;
};

// The key at `position`, which must lie in 1..enumeration_key_count(key_bits).
KeyBits key_at_position(uint64_t position, int key_bits);

// The position of `key`; 0 when it is no key of the enumeration (no bit or
// more than kMaxSetBits, bits not strictly decreasing, a bit >= key_bits).
uint64_t position_of_key(const KeyBits& key, int key_bits);

// Slice k (0 <= k < n, 1 <= n <= total) of `total` keys cut into n
// contiguous ranges in key order: first = floor(k * total / n) + 1,
// last = floor((k + 1) * total / n), both inclusive. The slices tile
// 1..total and their sizes differ by at most one key.
struct SliceRange {
  uint64_t first;
  uint64_t last;
};
SliceRange slice_range(uint64_t k, uint64_t n, uint64_t total);
