#include "lib/pairs_merge/pairs_tally.h"

#include <algorithm>
#include <bit>

// Per record: one xor and a count of leading zeros, then a pass over the 41
// run lengths. The runs of b bits beyond the common prefix start over; those
// within it grow, and each new member pairs with every earlier one. Records
// of one hash are counted the same way, and only the pairs of the first of
// them are kept: the memory stays that of the list, whatever the hash.
void tally_record(PairsTally& t, const PairsRecord& r) {
  if (t.records == 0) {
    for (uint64_t& run : t.run) run = 1;
    t.equal_hash = 1;
    t.equal_hash_first = r.position;
    t.previous = r;
    t.records = 1;
    return;
  }
  const int common = std::countl_zero(r.h2 ^ t.previous.h2);  // 64 when equal
  const int within = std::clamp(common - kCurveFirstBits + 1, 0, kCurvePoints);  // the points b <= common
  for (int i = 0; i < within; ++i) {
    t.agree[i] = add_counts(t.agree[i], t.run[i]);
    ++t.run[i];
  }
  for (int i = within; i < kCurvePoints; ++i) t.run[i] = 1;
  if (r.h2 == t.previous.h2 && r.h1 == t.previous.h1) {
    if (r.position == t.previous.position && t.repeated_position == 0) t.repeated_position = r.position;
    if (r.position != t.previous.position) {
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
  for (int i = 0; i < kCurvePoints; ++i) into.agree[i] = add_counts(into.agree[i], from.agree[i]);
  into.full_pairs = add_counts(into.full_pairs, from.full_pairs);
  into.first_key_pairs += from.first_key_pairs;
  const size_t room = kMaxListedPairs - std::min<size_t>(kMaxListedPairs, into.collisions.size());
  into.collisions.insert(into.collisions.end(), from.collisions.begin(),
                         from.collisions.begin() + static_cast<ptrdiff_t>(std::min(room, from.collisions.size())));
  if (into.repeated_position == 0) into.repeated_position = from.repeated_position;
}
