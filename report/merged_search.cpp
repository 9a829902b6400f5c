/*
 * Joins logs into one SearchSummary. merge_logs first refuses logs that do not belong together,
 * then orders slices by number and lays their reached keys end to end, which gives each collision
 * a position in the merged search. complete_slices and missing_slices read the finished summary
 * and rely on its slices being in ascending order without duplicates.
 */
#include "report/merged_search.h"

#include <algorithm>

namespace {

std::string slice_name(const LogState& s) { return "slice " + std::to_string(s.slice.k) + "/" + std::to_string(s.slice.n); }

std::string tested_text(const LogState& s) {
  if (!s.has_plugin) return "a built-in hash";
  return "the hash " + s.plugin.name + " of the library " + s.plugin.path + " (XXH3-128 of the file " +
         s.plugin.digest + ")";
}

// Needs at least one log, because it calls front(). Comparing each log with the first is enough:
// logs that equal the first in these fields equal one another.
bool refuse_mix(const std::vector<LogInput>& logs, std::string& error) {
  const LogInput& first = logs.front();
  for (const LogInput& log : logs) {
    const LogState& a = first.state;
    const LogState& b = log.state;
    // The test is by address. Without it a lone whole-search log would be compared with itself and
    // refused below.
    if (&log == &first) continue;
    if (a.kind != b.kind) {
      const LogInput& slice = a.kind == LogKind::slice ? first : log;
      const LogInput& whole = a.kind == LogKind::slice ? log : first;
      error = slice.source + " is a slice's log, " + whole.source +
              " the log of a whole search: report them one at a time";
      return false;
    }
    if (a.kind == LogKind::whole_search) {
      error = first.source + " and " + log.source +
              " are both logs of a whole search: a search is one log, or the logs of its slices";
      return false;
    }
    // The path is not compared, so one library read from two places passes as long as name and
    // digest agree.
    if (a.has_plugin != b.has_plugin || a.plugin.name != b.plugin.name || a.plugin.digest != b.plugin.digest) {
      error = first.source + " tested " + tested_text(a) + ", " + log.source + " " + tested_text(b) +
              ": one search is the slices of one library";
      return false;
    }
    if (a.slice.searcher != b.slice.searcher) {
      error = first.source + " is a slice of " + a.slice.searcher + ", " + log.source + " of " + b.slice.searcher +
              ": one search is the slices of one searcher";
      return false;
    }
    if (a.slice.total != b.slice.total) {
      error = first.source + " counts " + std::to_string(a.slice.total) + " keys in the whole search, " + log.source +
              " " + std::to_string(b.slice.total) + ": they are not slices of one search";
      return false;
    }
    if (a.slice.n != b.slice.n) {
      error = first.source + " is " + slice_name(a) + ", " + log.source + " " + slice_name(b) +
              ": one search is cut into one number of slices";
      return false;
    }
  }
  return true;
}

// Sorting makes the order in the log irrelevant: 1, 3, 2 passes, while 1, 3 (a gap) and 1, 2, 2 (a
// repeat) are broken. A log without collisions passes.
bool numbering_broken(const LogState& state) {
  std::vector<uint64_t> numbers;
  for (const LoggedCollision& c : state.collisions) numbers.push_back(c.number);
  std::sort(numbers.begin(), numbers.end());
  for (size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] != i + 1) return true;
  return false;
}

}  // namespace

bool merge_logs(const std::vector<LogInput>& logs, SearchSummary& summary, std::string& error) {
  summary = SearchSummary{};
  if (logs.empty()) {
    error = "no log";
    return false;
  }
  if (!refuse_mix(logs, error)) return false;
  // Indices are sorted instead of the logs, so that the indices stored in the summary still refer
  // to the caller's vector.
  std::vector<size_t> order(logs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const LogState& first = logs.front().state;
  summary.sliced = first.kind == LogKind::slice;
  summary.has_plugin = first.has_plugin;
  summary.plugin = first.plugin;
  if (summary.sliced) {
    summary.searcher = first.slice.searcher;
    summary.slice_count = first.slice.n;
    summary.total = first.slice.total;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return logs[a].state.slice.k < logs[b].state.slice.k; });
    // After the sort, logs of the same slice are neighbours, so one pass over adjacent pairs finds
    // them. This must come before the sums below, or a slice's keys would be counted twice.
    for (size_t i = 1; i < order.size(); ++i)
      if (logs[order[i]].state.slice.k == logs[order[i - 1]].state.slice.k) {
        error = logs[order[i - 1]].source + " and " + logs[order[i]].source + " are both " +
                slice_name(logs[order[i]].state) + ": give each slice's log once";
        return false;
      }
  } else {
    summary.total = first.last_key;
  }
  // Keys reached in the slices already handled. It grows by what each log reached, not by the
  // slice's full size, so an unfinished slice leaves no gap in the merged positions.
  uint64_t offset = 0;
  for (size_t index : order) {
    const LogState& s = logs[index].state;
    const uint64_t keys = keys_reached(s);
    if (summary.sliced) summary.slices.push_back({index, s.slice.k, s.first_key, s.last_key, keys, s.all_done});
    // The + 1 counts the collision's own key. If earlier slices reached 100 keys and this one
    // starts at key 201, a collision at key 205 gets point 100 + 205 - 201 + 1 = 105.
    for (const LoggedCollision& c : s.collisions)
      summary.collisions.push_back({offset + collision_point(s, c.counter) - s.first_key + 1, c.counter, c.number, index});
    offset += keys;
    summary.proven_hashed += keys_proven(s);
    if (numbering_broken(s)) summary.broken_numbering.push_back(index);
    if (s.malloc_failures > 0 || s.thread_failures > 0) summary.failed_logs.push_back(index);
  }
  summary.keys_hashed = offset;
  std::stable_sort(summary.collisions.begin(), summary.collisions.end(),
                   [](const SearchCollision& a, const SearchCollision& b) { return a.point < b.point; });
  return true;
}

namespace {

// Expects ascending numbers: adding 0, 1 and 3 one at a time gives the runs 0..1 and 3..3.
void add_to_runs(std::vector<SliceRun>& runs, uint64_t first, uint64_t last) {
  if (!runs.empty() && runs.back().last + 1 == first) runs.back().last = last;
  else runs.push_back({first, last});
}

}  // namespace

// A slice whose log stopped early appears neither here nor in missing_slices, since it has a log
// but is not complete.
std::vector<SliceRun> complete_slices(const SearchSummary& summary) {
  std::vector<SliceRun> runs;
  for (const SliceSummary& s : summary.slices)
    if (s.complete) add_to_runs(runs, s.k, s.k);
  return runs;
}

std::vector<SliceRun> missing_slices(const SearchSummary& summary) {
  std::vector<SliceRun> runs;
  // The lowest slice number not yet accounted for. With 6 slices and logs for 1, 2 and 4, the loop
  // adds 0..0 and 3..3 and leaves next at 5, so the tail adds 5..5. A whole search has no slices
  // and gives no runs.
  uint64_t next = 0;
  for (const SliceSummary& s : summary.slices) {
    if (s.k > next) add_to_runs(runs, next, s.k - 1);
    next = s.k + 1;
  }
  if (summary.sliced && next < summary.slice_count) add_to_runs(runs, next, summary.slice_count - 1);
  return runs;
}
