// What the merge counts while the records pass in sorted order: the
// birthday curve (pairs whose h2 agrees in its top b bits) and every pair
// equal in all 128 bits.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/formats/pairs_format.h"

inline constexpr int kCurveFirstBits = 24;  // at least the most bucket bits, so buckets split no pair
inline constexpr int kCurveLastBits = 64;
inline constexpr int kCurvePoints = kCurveLastBits - kCurveFirstBits + 1;

// The records' order: by h2, then h1, then position, so that records that
// agree in the top bits of h2 lie together, and equal hashes next to each other.
inline bool pairs_record_before(const PairsRecord& a, const PairsRecord& b) {
  if (a.h2 != b.h2) return a.h2 < b.h2;
  if (a.h1 != b.h1) return a.h1 < b.h1;
  return a.position < b.position;
}

struct FullCollision {
  uint64_t first, second;  // the two positions, first < second
  uint64_t h1, h2;
};

// The full collisions a merge lists: a weak hash makes billions, and a
// report of them all would be larger than the records.
inline constexpr uint64_t kMaxListedPairs = uint64_t{1} << 16;

// Counts add up to 2^64 - 1 at most, never wrapping: a count that reached
// it stands for "at least that many", which only makes its chance larger.
inline uint64_t add_counts(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? ~uint64_t{0} : sum;
}

struct PairsTally {
  uint64_t records = 0;
  uint64_t agree[kCurvePoints] = {};  // agree[b - kCurveFirstBits]: pairs agreeing in h2's top b bits
  // Pairs of records equal in all 128 bits: g (g - 1) / 2 for a hash that
  // g records share.
  uint64_t full_pairs = 0;
  // Of them, the g - 1 pairs of each such hash's first record (in the
  // records' order) with each of its others: every key of the hash once.
  uint64_t first_key_pairs = 0;
  // The first kMaxListedPairs of those, in the records' order.
  std::vector<FullCollision> collisions;
  // A position that came twice with the same hash: the same record twice.
  uint64_t repeated_position = 0;
  // The records before this one that agree with it in the top b bits.
  uint64_t run[kCurvePoints] = {};
  PairsRecord previous{};
  uint64_t equal_hash = 0;        // the records so far with previous's hash
  uint64_t equal_hash_first = 0;  // the position of the first of them
};

// Takes the next record in pairs_record_before's order.
void tally_record(PairsTally& tally, const PairsRecord& record);

// Adds the counts of the next bucket (in the order of the buckets: its
// records all follow those of `into`), and lists its full collisions after
// those of `into` up to kMaxListedPairs in all.
void add_tally(PairsTally& into, const PairsTally& from);
