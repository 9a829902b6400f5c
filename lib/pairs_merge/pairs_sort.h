// Putting the records of a merge into pairs_record_before's order: in
// memory when they fit the budget, else in sorted runs on disk (in a
// scratch directory of our own, removed at the end and on failure) merged
// in one pass.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/formats/pairs_format.h"
#include "lib/pairs_merge/pairs_tally.h"

// The least --memory: a run's buffer must hold a useful number of records.
inline constexpr uint64_t kPairsMinMemory = uint64_t{1} << 16;
// Runs merged at once: each holds a file open and a read buffer.
inline constexpr size_t kPairsMaxRuns = 1000;
// Merges of fewer records show no progress.
inline constexpr uint64_t kPairsProgressRecords = uint64_t{1} << 26;

struct PairsSorter {
  uint64_t memory_bytes = 0;
  std::string scratch_parent;  // where the scratch directory goes
  bool progress = true;        // lines on standard error for long merges
  std::vector<PairsRecord> buffer;
  size_t capacity = 0;         // records the buffer holds before it spills
  std::string scratch;         // the scratch directory, once made
  std::vector<std::string> runs;
  uint64_t records = 0;
};

// The budget gives the buffer's size; nothing is allocated yet.
void start_sort(PairsSorter& sorter, uint64_t memory_bytes, const std::string& scratch_parent, bool progress);

// Allocates the buffer for at most `records` (what the files can hold),
// within the budget, in one piece: a buffer grown by copying would hold
// half as much again as the budget while it moves.
void reserve_sort_buffer(PairsSorter& sorter, uint64_t records);

// Takes one record; writes a sorted run when the buffer is full. False with
// the reason when a run cannot be written.
bool add_sorted_record(PairsSorter& sorter, const PairsRecord& record, std::string& error);

// Passes every record to the tally in order.
bool finish_sort(PairsSorter& sorter, PairsTally& tally, std::string& error);

// Removes the scratch directory and its runs; safe to call at any point.
void end_sort(PairsSorter& sorter);
