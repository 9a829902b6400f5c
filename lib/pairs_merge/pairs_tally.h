// What the merge counts: while the records pass in sorted order, the
// birthday curve of h2's top bits and every pair equal in all 128 bits; and
// the other curves (pairs_curves.h), each from its own keys in their order.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/formats/sample_file_format.h"
#include "lib/pairs_merge/pairs_curves.h"

// The records' order: by h2, then h1, then position, so that records that
// agree in the top bits of h2 lie together, and equal hashes next to each other.
inline bool sample_record_before(const SampleRecord& a, const SampleRecord& b) {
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

struct PairsTally {
  uint64_t records = 0;
  // By curve_index: h2's top bits from the records as they pass; the other
  // curves from their own keys (in a bucket, another share of the records).
  CurveTally curves[kCurveCount];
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
  SampleRecord previous{};
  uint64_t equal_hash = 0;        // the records so far with previous's hash
  uint64_t equal_hash_first = 0;  // the position of the first of them
};

// Takes the next record in sample_record_before's order.
void tally_record(PairsTally& tally, const SampleRecord& record);

// The pairs agreeing in the top b bits of a curve's key, by b - kCurveFirstBits.
inline const uint64_t* curve_counts(const PairsTally& tally, Curve curve) {
  return tally.curves[curve_index(curve)].agree;
}

// Adds the counts of the next bucket (in the order of the buckets: its
// records all follow those of `into`), and lists its full collisions after
// those of `into` up to kMaxListedPairs in all.
void add_tally(PairsTally& into, const PairsTally& from);
