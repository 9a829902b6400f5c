// Many logs as one search: the slices of a search cut into N, each read on
// its own, put together into the counts the verdict needs. One log of a
// whole search is a search of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/log_report/searcher_log.h"

// What the report keeps of one log once it is read: its counts, its
// collisions and the slice it is, not the reading's per-worker state. A
// search cut into a million slices keeps a million of these.
inline constexpr const char* kStandardInput = "standard input";

struct LogInput {
  std::string source;  // the file name, or kStandardInput
  // undecided: the log holds no searcher line (an empty log: a searcher that
  // never started, or was stopped at once).
  LogKind kind = LogKind::undecided;
  bool all_done = false;
  // A log that holds nothing, placed as a slice by its file name
  // SEARCHER.slice-K-of-N.log; slice.total is 0 until merge_logs knows it.
  bool slice_from_name = false;
  SliceHeader slice;
  uint64_t first_key = 0, last_key = 0;
  uint64_t furthest_point = 0;  // the furthest key position shown; 0 for none
  uint64_t keys_reached = 0;    // keys of the log's range up to the furthest point
  uint64_t keys_proven = 0;     // keys the workers' own progress lines prove hashed
  uint64_t line_count = 0, skipped_lines = 0;
  uint64_t malloc_failures = 0, thread_failures = 0;
  uint64_t cut_short_line = 0, time_report_line = 0;  // as in LogState
  double timer_seconds = 0;                     // as in LogState
  std::vector<LoggedCollision> collisions;      // in the order of the log
  // A search of another family than the searchers' own: the family its
  // first line names.
  bool has_family = false;
  KeyFamily family = kDefaultFamily;
  // A log of collide_plugin: the library, its hash and the file's digest
  // (null for every other log, so that a million logs carry no strings).
  std::shared_ptr<const PluginLine> plugin;
};

// The log as the report keeps it, from its state once read.
LogInput log_input(std::string source, const LogState& state);

// Places the logs that hold nothing (see LogInput::kind): one whose file
// name is SEARCHER.slice-K-of-N.log (K below N) becomes that slice, which
// hashed nothing. Others stay undecided; merge_logs leaves them out.
void place_empty_logs(std::vector<LogInput>& logs);

struct SliceSummary {
  size_t log;  // index into the logs
  uint64_t k, first, last;
  uint64_t keys_hashed;  // keys of the slice up to its furthest point
  bool complete;         // "all done"
  bool empty_log;        // the log holds nothing: the searcher failed to start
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

// Appends slices first..last, which lie after every run so far: the last
// run grows when they follow it. A report's runs cost time by the slices
// given, never by N.
void add_slice_run(std::vector<SliceRun>& runs, uint64_t first, uint64_t last);

struct SearchSummary {
  bool sliced = false;
  std::string searcher;  // named by the slices' first lines; empty for a whole search
  std::shared_ptr<const PluginLine> plugin;  // collide_plugin's logs: the one library they name
  bool has_family = false;                   // the logs name a family other than the searchers' own
  KeyFamily family = kDefaultFamily;
  uint64_t slice_count = 0;  // N
  uint64_t total = 0;        // keys of the whole enumeration
  uint64_t keys_hashed = 0;
  uint64_t proven_hashed = 0;  // what the workers' own progress lines prove
  std::vector<SearchCollision> collisions;  // by point
  std::vector<SliceSummary> slices;         // by slice number
  std::vector<size_t> broken_numbering;     // logs whose collision numbers are not 1..n
  std::vector<size_t> failed_logs;          // logs with "could not malloc" or "could not start thread"
  std::vector<size_t> left_out;             // logs that hold nothing and name no slice
};

// Refuses (false, with the reason) logs that are not one search: two of
// the same slice, slices of different searchers, families or cuts, a slice
// beside a whole search, two whole searches; and logs none of which holds
// anything.
// Logs that hold nothing and name no slice are left out (summary.left_out).
bool merge_logs(const std::vector<LogInput>& logs, SearchSummary& summary, std::string& error);

// Runs of slice numbers, in order: those with a log that reached "all done",
// and those with no log.
std::vector<SliceRun> complete_slices(const SearchSummary& summary);
std::vector<SliceRun> missing_slices(const SearchSummary& summary);
