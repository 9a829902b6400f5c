/*
 * Counts equal pairs in one pass over sorted records by keeping just the previous record and the
 * length of the current run of equal hashes; add_tally then joins buckets by summing. A run is not
 * carried over that join, so records of one hash must all lie in one bucket.
 */
#include "lib/pairs_merge/pairs_tally.h"

#include <algorithm>

// Records of one hash pass one after another: only the pairs of the first of
// them are kept, so the memory stays that of the list, whatever the hash.
void tally_record(PairsTally& t, const SampleRecord& r) {
  tally_key(t.curves[curve_index(Curve::h2_top)], r.h2);
  if (t.records == 0) {
    t.equal_hash = 1;
    t.equal_hash_first = r.position;
    t.previous = r;
    t.records = 1;
    return;
  }
  if (r.h2 == t.previous.h2 && r.h1 == t.previous.h1) {
    if (r.position == t.previous.position && t.repeated_position == 0) t.repeated_position = r.position;
    if (r.position != t.previous.position) {
      // The new record pairs with each of the g before it: 4 records of one hash add 1 + 2 + 3 = 6
      // here and 3 to first_key_pairs.
      t.full_pairs = add_counts(t.full_pairs, t.equal_hash);
      ++t.first_key_pairs;
      if (t.collisions.size() < kMaxListedPairs) t.collisions.push_back({t.equal_hash_first, r.position, r.h1, r.h2});
      ++t.equal_hash;
    }
  } else {
    t.equal_hash = 1;
    t.equal_hash_first = r.position;
  }
  t.previous = r;
  ++t.records;
}

void add_tally(PairsTally& into, const PairsTally& from) {
  into.records += from.records;
  for (int c = 0; c < kCurveCount; ++c) add_curve(into.curves[c], from.curves[c]);
  into.full_pairs = add_counts(into.full_pairs, from.full_pairs);
  into.first_key_pairs += from.first_key_pairs;
  // The min keeps the unsigned subtraction from wrapping.
  const size_t room = kMaxListedPairs - std::min<size_t>(kMaxListedPairs, into.collisions.size());
  into.collisions.insert(into.collisions.end(), from.collisions.begin(),
                         from.collisions.begin() + static_cast<ptrdiff_t>(std::min(room, from.collisions.size())));
  if (into.repeated_position == 0) into.repeated_position = from.repeated_position;
}
