// The family of keys a search walks: every key of L bytes with 1 to S of its
// 8L bits set. The searchers' own family, with which a searcher started with
// no arguments runs, is L = 400, S = 5; --key-bytes L and --max-bits S
// choose another.
#pragma once

#include <cstdint>
#include <string>

#include "lib/search/search.h"

struct KeyFamily {
  int key_bytes;  // L, 1..kKeyBytes
  int max_bits;   // S, 1..8L
  friend constexpr bool operator==(const KeyFamily&, const KeyFamily&) = default;
};

inline constexpr KeyFamily kDefaultFamily = {kKeyBytes, kMaxSetBits};

inline constexpr int family_key_bits(const KeyFamily& family) { return 8 * family.key_bytes; }

// The most keys a family may have: every worker's counter (a key's position
// plus the worker's index, up to the family's size + kThreadCount - 1) must
// fit the collision line's signed 64-bit number.
inline constexpr uint64_t kMaxFamilyKeys = uint64_t{INT64_MAX} - (kThreadCount - 1);

// kMaxFamilySetBits (lib/search/search.h) is above the most bits set in a key
// of any family that fits: all 2^56 - 1 non-zero keys of 7 bytes fit, and of
// 8 bytes the keys with 1 to 31 bits set.

// The number of keys of the family, sum of C(8L, k) for k = 1..S
// (2,791,840,427,095,840 for the searchers' own); the family must fit
// (family_problem).
uint64_t family_key_count(const KeyFamily& family);

// Empty when L bytes and at most S bits name a family a search can walk;
// otherwise why not, in one line that names the limit broken (for a family
// too large, also the most bits that fit at L bytes).
std::string family_problem(uint64_t key_bytes, uint64_t max_bits);

// The largest S that fits at `key_bytes` (1..kKeyBytes) bytes.
int largest_max_bits(int key_bytes);

// "400-byte keys with 1 to 5 bits set": the family in words.
std::string family_text(const KeyFamily& family);
