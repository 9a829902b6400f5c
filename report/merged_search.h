// Many logs as one search: the slices of a search cut into N, each read on
// its own, put together into the counts the verdict needs. One log of a
// whole search is a search of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/searcher_log.h"

struct LogInput {
  std::string source;  // the file name, or "standard input"
  LogState state;
};

struct SliceSummary {
  size_t log;  // index into the logs
  uint64_t k, first, last;
  uint64_t keys_hashed;  // keys of the slice up to its furthest point
  bool complete;         // "all done"
};

struct SearchCollision {
  // Keys hashed in the merged search up to this collision: the slices' keys
  // back to back in slice order; for a whole search its key position.
  uint64_t point;
  uint64_t counter;  // as the log printed it
  uint64_t number;   // as the log printed it
  size_t log;
};

// Slice numbers first..last, inclusive.
struct SliceRun {
  uint64_t first, last;
};

struct SearchSummary {
  bool sliced = false;
  std::string searcher;  // named by the slices' first lines; empty for a whole search
  bool has_plugin = false;  // collide_plugin's logs: every one names the same library first
  PluginLine plugin;
  uint64_t slice_count = 0;  // N
  uint64_t total = 0;        // keys of the whole enumeration
  uint64_t keys_hashed = 0;
  uint64_t proven_hashed = 0;  // what the workers' own progress lines prove
  std::vector<SearchCollision> collisions;  // by point
  std::vector<SliceSummary> slices;         // by slice number
  std::vector<size_t> broken_numbering;     // logs whose collision numbers are not 1..n
  std::vector<size_t> failed_logs;          // logs with "could not malloc" or "could not start thread"
};

// Refuses (false, with the reason) logs that are not one search: two of
// the same slice, slices of different searchers or cuts, a slice beside a
// whole search, two whole searches.
bool merge_logs(const std::vector<LogInput>& logs, SearchSummary& summary, std::string& error);

// Runs of slice numbers, in order: those with a log that reached "all done",
// and those with no log.
std::vector<SliceRun> complete_slices(const SearchSummary& summary);
std::vector<SliceRun> missing_slices(const SearchSummary& summary);
