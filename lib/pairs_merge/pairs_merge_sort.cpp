/*
 * Passes each sampled record to up to three sorters, one for whole records and two for
 * bit-reversed keys, and gathers their counts in one tally. The calls go start, reserve, add for
 * each record, finish, end, and all sorters work in the one scratch directory held in
 * MergeSorters.
 */
#include "lib/pairs_merge/pairs_merge_sort.h"

namespace {

constexpr Curve kKeyCurves[] = {Curve::h2_low, Curve::h1_low};
constexpr const char* kKeysWhat[kCurveCount] = {"", "keys of h2's low bits", "keys of h1's low bits"};

// The flag is tested first because an unbucketed merge leaves p at 0, for which in_bucket would
// shift by 64, which is undefined.
bool takes(const MergeSorters& s, uint64_t word) { return !s.bucketed || in_bucket(s.bucket, word); }

}  // namespace

void start_merge_sort(MergeSorters& s, uint64_t memory_bytes, const std::string& scratch_parent,
                      const PairsBucket* bucket, bool progress) {
  s.scratch = SortScratch{scratch_parent, {}, 0};
  s.bucketed = bucket != nullptr;
  if (bucket != nullptr) s.bucket = *bucket;
  // A record takes 24 bytes, a key 8: each sorter fills its share at the same pace.
  constexpr uint64_t kItemsBytes = sizeof(SampleRecord) + 2 * sizeof(uint64_t);
  // With 40 bytes for one item of each sorter, a budget of 400 MB gives 240 MB to the records and
  // 80 MB to each key sorter.
  start_sort(s.records, memory_bytes / kItemsBytes * sizeof(SampleRecord), s.scratch, progress);
  for (Curve c : kKeyCurves) {
    s.keys[curve_index(c)].what = kKeysWhat[curve_index(c)];
    start_sort(s.keys[curve_index(c)], memory_bytes / kItemsBytes * sizeof(uint64_t), s.scratch, progress);
  }
}

void reserve_merge_sort(MergeSorters& s, uint64_t records, uint64_t spare) {
  const uint64_t share = s.bucketed ? (records >> s.bucket.p) * 2 + spare : records;
  reserve_sort_buffer(s.records, share);
  for (Curve c : kKeyCurves) reserve_sort_buffer(s.keys[curve_index(c)], share);
}

// The three words are tested separately, so in a bucket one record may enter none, some or all of
// the sorters.
bool add_merge_record(MergeSorters& s, const SampleRecord& r, std::string& error) {
  if (takes(s, r.h2) && !add_sorted(s.records, r, error)) return false;
  for (Curve c : kKeyCurves) {
    const uint64_t key = curve_key(c, r.h1, r.h2);
    if (takes(s, key) && !add_sorted(s.keys[curve_index(c)], key, error)) return false;
  }
  return true;
}

bool finish_merge_sort(MergeSorters& s, PairsTally& tally, std::string& error) {
  if (!finish_sort(s.records, tally, error)) return false;
  for (Curve c : kKeyCurves)
    if (!finish_sort(s.keys[curve_index(c)], tally.curves[curve_index(c)], error)) return false;
  return true;
}

void end_merge_sort(MergeSorters& s) { end_sort(s.scratch); }
