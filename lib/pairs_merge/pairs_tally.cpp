#include "lib/pairs_merge/pairs_tally.h"

#include <bit>

// Per record: one xor and a count of leading zeros, then a pass over the 41
// run lengths. The runs of b bits beyond the common prefix start over; those
// within it grow, and each new member pairs with every earlier one.
void tally_record(PairsTally& t, const PairsRecord& r) {
  if (t.records == 0) {
    for (uint64_t& run : t.run) run = 1;
    t.equal_hash.assign(1, r.position);
    t.previous = r;
    t.records = 1;
    return;
  }
  const int common = std::countl_zero(r.h2 ^ t.previous.h2);  // 64 when equal
  for (int i = 0; i < kCurvePoints; ++i) {
    if (kCurveFirstBits + i <= common) {
      t.agree[i] += t.run[i];
      ++t.run[i];
    } else {
      t.run[i] = 1;
    }
  }
  if (r.h2 == t.previous.h2 && r.h1 == t.previous.h1) {
    if (r.position == t.previous.position && t.repeated_position == 0) t.repeated_position = r.position;
    if (r.position != t.previous.position) {
      for (uint64_t earlier : t.equal_hash) t.collisions.push_back({earlier, r.position, r.h1, r.h2});
      t.equal_hash.push_back(r.position);
    }
  } else {
    t.equal_hash.assign(1, r.position);
  }
  t.previous = r;
  ++t.records;
}

void add_tally(PairsTally& into, const PairsTally& from) {
  into.records += from.records;
  for (int i = 0; i < kCurvePoints; ++i) into.agree[i] += from.agree[i];
  into.collisions.insert(into.collisions.end(), from.collisions.begin(), from.collisions.end());
  if (into.repeated_position == 0) into.repeated_position = from.repeated_position;
}
