// The sorters of one merge: the records, for h2's top bits and the full
// collisions, and the keys of the other two curves (pairs_curves.h), each
// with its share of the records in a bucket. They share the memory budget,
// by what an item of each takes, and one scratch directory.
#pragma once

#include <cstdint>
#include <string>

#include "lib/pairs_merge/pairs_bucket.h"
#include "lib/pairs_merge/pairs_sort.h"

struct MergeSorters {
  SortScratch scratch;
  PairsSorter records;
  KeySorter keys[kCurveCount];  // by curve_index; none for h2's top bits, which the records give
  bool bucketed = false;
  PairsBucket bucket;
};

// `bucket` null for a merge of all the records.
void start_merge_sort(MergeSorters& sorters, uint64_t memory_bytes, const std::string& scratch_parent,
                      const PairsBucket* bucket, bool progress);
// Room for what `records` records give each sorter (about 1 / 2^P of them
// in a bucket, twice that for a skewed hash; more grow the buffers).
void reserve_merge_sort(MergeSorters& sorters, uint64_t records, uint64_t spare);
// Gives a sampled record to each sorter whose bucket it is in. False with
// the reason when a run cannot be written.
bool add_merge_record(MergeSorters& sorters, const SampleRecord& record, std::string& error);
// The tally of every curve and the full collisions.
bool finish_merge_sort(MergeSorters& sorters, PairsTally& tally, std::string& error);
void end_merge_sort(MergeSorters& sorters);
