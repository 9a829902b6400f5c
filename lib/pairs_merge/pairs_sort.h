// Putting what a merge counts into order: the records, in
// sample_record_before's order, and the keys of the other curves
// (pairs_curves.h), ascending. In memory when they fit the budget, else in
// sorted runs on disk (in a scratch directory of our own, removed at the end
// and on failure) merged in one pass. The sorters of one merge share the
// scratch directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/formats/sample_file_format.h"
#include "lib/pairs_merge/pairs_tally.h"

// The least --memory: a run's buffer must hold a useful number of records.
inline constexpr uint64_t kPairsMinMemory = uint64_t{1} << 16;
// Runs merged at once: each holds a file open and a read buffer.
inline constexpr size_t kPairsMaxRuns = 1000;
// Merges of fewer records show no progress.
inline constexpr uint64_t kPairsProgressRecords = uint64_t{1} << 26;

// The scratch directory that the sorters of one merge write their runs into,
// made with the first run.
struct SortScratch {
  std::string parent;  // where it goes
  std::string dir;     // once made
  size_t files = 0;    // runs written into it, by all the sorters
};

// Item: SampleRecord, or uint64_t for a curve's keys.
template <typename Item>
struct Sorter {
  const char* what = "records";  // for the progress lines
  uint64_t memory_bytes = 0;
  SortScratch* scratch = nullptr;
  bool progress = true;        // lines on standard error for long merges
  std::vector<Item> buffer;
  size_t capacity = 0;         // items the buffer holds before it spills
  std::vector<std::string> runs;
  uint64_t items = 0;
};
using PairsSorter = Sorter<SampleRecord>;
using KeySorter = Sorter<uint64_t>;

// The budget gives the buffer's size; nothing is allocated yet.
template <typename Item>
void start_sort(Sorter<Item>& sorter, uint64_t memory_bytes, SortScratch& scratch, bool progress);

// Allocates the buffer for at most `items` (what the files can hold),
// within the budget, in one piece: a buffer grown by copying would hold
// half as much again as the budget while it moves.
template <typename Item>
void reserve_sort_buffer(Sorter<Item>& sorter, uint64_t items);

// Takes one item; writes a sorted run when the buffer is full. False with
// the reason when a run cannot be written.
template <typename Item>
bool add_sorted(Sorter<Item>& sorter, const Item& item, std::string& error);

// Passes every item to the tally in order.
bool finish_sort(PairsSorter& sorter, PairsTally& tally, std::string& error);
bool finish_sort(KeySorter& sorter, CurveTally& tally, std::string& error);

// Removes the scratch directory and every sorter's runs; safe to call at any point.
void end_sort(SortScratch& scratch);
