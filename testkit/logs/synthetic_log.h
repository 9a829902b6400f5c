// Searcher output made to order: the lines a run that got to `end_point`
// prints, with collisions at the given visit counters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/log_report/merged_search.h"
#include "lib/log_report/searcher_log.h"
#include "lib/log_report/verdict.h"

// The whole search's key count.
inline const uint64_t kEnumerationKeys = whole_search_keys();

// Every worker's progress lines up to its last power of two within
// end_point, and the collision lines, merged in order of enumeration point
// and numbered in that order. Lines end with `line_end`.
std::string synthetic_log(uint64_t end_point, const std::vector<uint64_t>& collision_counters,
                          const std::string& line_end = "\n");

// Slice k of n of a search of `total` keys by `searcher`: its first line,
// then what its workers print up to key `end_point` (its last key: also
// "all done"), with collisions at the given counters.
struct SyntheticSlice {
  std::string searcher;
  uint64_t k, n, total;
  uint64_t end_point;
  std::vector<uint64_t> collision_counters;
};
std::string synthetic_slice_log(const SyntheticSlice& slice);

std::string progress_line(int f, int thread);
std::string collision_line(uint64_t counter, uint64_t number);
std::string slice_count_line(int k, uint64_t counter, int thread);

// The text in UTF-16 with its byte-order mark, as PowerShell 5.1 writes a
// file (little-endian, "\n" as "\r\n"), or big-endian.
std::string as_utf16(const std::string& text, bool little_endian = true, bool crlf = true);

// Reads a whole log held in memory; the state keeps any error.
bool read_log_text(LogState& state, const std::string& text, bool skip_unknown = false);

// Reads logs held in memory and merges them; a test fails on any refusal.
struct ReadSearch {
  std::vector<LogInput> logs;
  SearchSummary summary;
  Judgement judgement;
};
ReadSearch read_search(const std::vector<std::string>& texts);

// Reads logs held in memory as read_search does, log0, log1, ..., and gives
// the reason merge_logs refuses them ("" when it takes them as one search).
std::string merge_refusal(const std::vector<std::string>& texts);
