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

struct PairsTally {
  uint64_t records = 0;
  uint64_t agree[kCurvePoints] = {};  // agree[b - kCurveFirstBits]: pairs agreeing in h2's top b bits
  std::vector<FullCollision> collisions;  // in the records' order
  // A position that came twice with the same hash: the same record twice.
  uint64_t repeated_position = 0;
  // The records before this one that agree with it in the top b bits.
  uint64_t run[kCurvePoints] = {};
  PairsRecord previous{};
  std::vector<uint64_t> equal_hash;  // positions of the records so far with previous's hash
};

// Takes the next record in pairs_record_before's order.
void tally_record(PairsTally& tally, const PairsRecord& record);

// Adds another bucket's counts.
void add_tally(PairsTally& into, const PairsTally& from);
