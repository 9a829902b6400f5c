/*
 * Joins one or more parsed logs into a single search. log_input copies what matters out of a log's
 * parsing state, place_empty_logs gives undecided logs a slice from their file names, and
 * merge_logs checks that the logs fit together, sorts the slices and lays the keys they reached
 * end to end. Each collision thereby gets a point on one count of hashed keys. place_empty_logs
 * has to run before merge_logs, which leaves out a log that is still undecided. The summary refers
 * to logs by their index, so the vector must keep its order afterwards.
 */
#include "lib/log_report/merged_search.h"

#include <algorithm>

#include "lib/cli/printable_text.h"
#include "lib/formats/slice_file_name.h"
#include "lib/keys/key_position.h"

namespace {

// A log's name as messages show it.
std::string shown(const LogInput& log) { return printable_text(log.source); }

std::string tested_text(const LogInput& log) {
  if (!log.plugin) return "a built-in hash";
  return "the hash " + log.plugin->name + " of the library " + printable_text(log.plugin->path) +
         " (XXH3-128 of the file " + log.plugin->digest + ")";
}

// A log that holds nothing, placed by its file name, names no library: it
// fits any.
bool same_library(const LogInput& a, const LogInput& b) {
  // A log placed by its name may still hold its plug-in's line, and is then compared like the
  // others.
  if ((a.slice_from_name && !a.plugin) || (b.slice_from_name && !b.plugin)) return true;
  if (!a.plugin || !b.plugin) return !a.plugin && !b.plugin;
  // The path is not compared: copies of one library in two directories share a digest and count as
  // the same.
  return a.plugin->name == b.plugin->name && a.plugin->digest == b.plugin->digest;
}

// A log that holds nothing, placed by its file name, names no family: it
// fits any.
bool same_family(const LogInput& a, const LogInput& b) {
  if (a.slice_from_name || b.slice_from_name) return true;
  return a.has_family == b.has_family && a.family == b.family;
}

std::string family_of_text(const LogInput& log) {
  return log.has_family ? "the " + family_text(log.family) : "the searchers' own keys (no family line)";
}

std::string keys_text(uint64_t count) { return std::to_string(count) + (count == 1 ? " key" : " keys"); }

std::string slice_name(const LogInput& log) {
  return "slice " + std::to_string(log.slice.k) + "/" + std::to_string(log.slice.n);
}

// "SEARCHER.slice-K-of-N.log", the name the slice scripts give a log.
bool slice_of_file_name(const std::string& source, SliceHeader& slice) {
  SliceFileName name;
  if (!parse_slice_file_name(source, kLogFileSuffix, name)) return false;
  slice = SliceHeader{};
  slice.k = name.k;
  slice.n = name.n;
  slice.searcher = std::move(name.searcher);
  return true;
}

// Each log is compared with `first`, which must be an element of `logs` because it is skipped by
// its address. Undecided logs are passed over, as merge_logs leaves them out. The kinds are
// settled before the slice fields are compared, since those mean nothing for a whole search.
bool refuse_mix(const std::vector<LogInput>& logs, const LogInput& first, std::string& error) {
  for (const LogInput& log : logs) {
    const LogInput& a = first;
    const LogInput& b = log;
    if (&log == &first || b.kind == LogKind::undecided) continue;
    if (a.kind != b.kind) {
      const LogInput& slice = a.kind == LogKind::slice ? first : log;
      const LogInput& whole = a.kind == LogKind::slice ? log : first;
      error = shown(slice) + " is a slice's log, " + shown(whole) +
              " the log of a whole search: report them one at a time";
      return false;
    }
    if (!same_family(a, b)) {
      error = first.source + " is a search of " + family_of_text(a) + ", " + log.source + " of " +
              family_of_text(b) + ": one search is the logs of one family";
      return false;
    }
    if (a.kind == LogKind::whole_search) {
      error = shown(first) + " and " + shown(log) +
              " are both logs of a whole search: a search is one log, or the logs of its slices";
      return false;
    }
    if (!same_library(a, b)) {
      error = shown(first) + " tested " + tested_text(a) + ", " + shown(log) + " " + tested_text(b) +
              ": one search is the slices of one library";
      return false;
    }
    if (a.slice.searcher != b.slice.searcher) {
      error = shown(first) + " is a slice of " + printable_text(a.slice.searcher) + ", " + shown(log) + " of " +
              printable_text(b.slice.searcher) + ": one search is the slices of one searcher";
      return false;
    }
    // A total of 0 means the log did not give one, and so contradicts nothing.
    if (a.slice.total != b.slice.total && a.slice.total != 0 && b.slice.total != 0) {
      error = shown(first) + " counts " + keys_text(a.slice.total) + " in the whole search, " + shown(log) + " " +
              std::to_string(b.slice.total) + ": they are not slices of one search";
      return false;
    }
    if (a.slice.n != b.slice.n) {
      error = shown(first) + " is " + slice_name(a) + ", " + shown(log) + " " + slice_name(b) +
              ": one search is cut into one number of slices";
      return false;
    }
  }
  return true;
}

// Once sorted, the numbers must be exactly 1 to the number of collisions. 1, 3 fails at the second
// place because 3 is not 2, and 1, 1, 2 fails there too; a log without collisions passes.
bool numbering_broken(const LogInput& log) {
  std::vector<uint64_t> numbers;
  for (const LoggedCollision& c : log.collisions) numbers.push_back(c.number);
  std::sort(numbers.begin(), numbers.end());
  for (size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] != i + 1) return true;
  return false;
}

// The keys of the search that the slices belong to: a log's own first line
// says; a slice named only by its file name is of a built-in searcher's
// whole enumeration, or of an unknown one (0).
uint64_t sliced_search_total(const std::vector<LogInput>& logs, const LogInput& first) {
  for (const LogInput& log : logs)
    if (log.kind == LogKind::slice && log.slice.total != 0) return log.slice.total;
  for (const char* name : kSearcherNames)
    if (first.slice.searcher == name) return whole_search_keys();
  return 0;
}

}  // namespace

LogInput log_input(std::string source, const LogState& state) {
  LogInput log;
  log.source = std::move(source);
  log.kind = state.kind;
  log.all_done = state.all_done;
  log.slice = state.slice;
  log.first_key = state.first_key;
  log.last_key = state.last_key;
  log.furthest_point = state.furthest_point;
  log.keys_reached = keys_reached(state);
  log.keys_proven = keys_proven(state);
  log.line_count = state.line_count;
  log.skipped_lines = state.skipped_lines;
  log.malloc_failures = state.malloc_failures;
  log.thread_failures = state.thread_failures;
  log.cut_short_line = state.cut_short_line;
  log.time_report_line = state.time_report_line;
  log.timer_seconds = state.timer_seconds;
  log.collisions = state.collisions;
  // Copies of the log and the summary share this one read-only PluginLine; a null pointer means
  // that no library was named.
  if (state.has_plugin) log.plugin = std::make_shared<const PluginLine>(state.plugin);
  log.has_family = state.has_family;
  log.family = state.family;
  return log;
}

void place_empty_logs(std::vector<LogInput>& logs) {
  for (LogInput& log : logs)
    if (log.kind == LogKind::undecided && slice_of_file_name(log.source, log.slice)) {
      log.kind = LogKind::slice;
      log.slice_from_name = true;
    }
}

bool merge_logs(const std::vector<LogInput>& logs, SearchSummary& summary, std::string& error) {
  // Starts from an empty summary whatever the caller passed. After a failure it may be partly
  // filled, so only `error` is meant to be used.
  summary = SearchSummary{};
  if (logs.empty()) {
    error = "no log";
    return false;
  }
  std::vector<size_t> order;
  for (size_t i = 0; i < logs.size(); ++i) {
    if (logs[i].kind == LogKind::undecided) summary.left_out.push_back(i);
    else order.push_back(i);
  }
  if (order.empty()) {
    error = logs.size() == 1 ? shown(logs.front()) + ": the log holds no searcher line"
                             : "none of the " + std::to_string(logs.size()) + " logs holds a searcher line";
    return false;
  }
  // A log stopped right after its plug-in's line is placed by its name alone.
  for (size_t i : order)
    if (logs[i].slice_from_name && logs[i].plugin)
      if (const std::string misfit = plugin_line_misfit(logs[i].slice.searcher, true); !misfit.empty()) {
        error = shown(logs[i]) + ": " + misfit;
        return false;
      }
  // The mix is checked against a log whose first line gives the search's key count, if one has.
  const auto counted = std::find_if(order.begin(), order.end(), [&](size_t i) { return !logs[i].slice_from_name; });
  // When all the logs were placed by their names, the earliest of them is the reference.
  const LogInput& first = logs[counted != order.end() ? *counted : order.front()];
  if (!refuse_mix(logs, first, error)) return false;
  summary.sliced = first.kind == LogKind::slice;
  // The library comes from whichever log names one first, because `first` may have been placed by
  // its name and hold no plug-in line.
  for (size_t i : order)
    if (logs[i].plugin && !summary.plugin) summary.plugin = logs[i].plugin;
  summary.has_family = first.has_family;
  summary.family = first.family;
  if (summary.sliced) {
    summary.searcher = first.slice.searcher;
    summary.slice_count = first.slice.n;
    summary.total = sliced_search_total(logs, first);
    if (summary.total != 0 && summary.slice_count > summary.total) {
      error = shown(first) + " is " + slice_name(first) + ", but the search has only " + keys_text(summary.total);
      return false;
    }
    // Only the indices are sorted. Sorting puts two logs of the same slice side by side, so
    // comparing neighbours finds each repeat, and the stable sort makes the message name them in
    // the order given.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return logs[a].slice.k < logs[b].slice.k; });
    for (size_t i = 1; i < order.size(); ++i)
      if (logs[order[i]].slice.k == logs[order[i - 1]].slice.k) {
        error = shown(logs[order[i - 1]]) + " and " + shown(logs[order[i]]) + " are both " +
                slice_name(logs[order[i]]) + ": give each slice's log once";
        return false;
      }
  } else {
    summary.total = first.last_key;
  }
  uint64_t offset = 0;
  for (size_t index : order) {
    const LogInput& s = logs[index];
    const uint64_t keys = s.keys_reached;
    if (summary.sliced) {
      SliceSummary slice{index, s.slice.k, s.first_key, s.last_key, keys, s.all_done, s.slice_from_name};
      // A log placed by its name has no key range of its own, so the range is worked out from the
      // slice number and the size of the search.
      if (s.slice_from_name && summary.total != 0) {
        const SliceRange range = slice_range(s.slice.k, summary.slice_count, summary.total);
        slice.first = range.first;
        slice.last = range.last;
      }
      summary.slices.push_back(slice);
    }
    // Turns a collision's key into its place among all the keys hashed. With 150 keys hashed in
    // earlier slices, a slice starting at key 101 and a collision at key 120, the point is 150 +
    // 120 - 101 + 1 = 170.
    for (const LoggedCollision& c : s.collisions)
      summary.collisions.push_back({offset + collision_point(s.last_key, c.counter) - s.first_key + 1, c.counter, c.number, index});
    // Moves on by the keys reached, not by the slice's size, so a slice cut short leaves no gap in
    // the count.
    offset += keys;
    summary.proven_hashed += s.keys_proven;
    if (numbering_broken(s)) summary.broken_numbering.push_back(index);
    if (s.malloc_failures > 0 || s.thread_failures > 0) summary.failed_logs.push_back(index);
  }
  summary.keys_hashed = offset;
  // The onset is an index into this order. Collisions at the same point keep the order in which
  // their logs listed them.
  std::stable_sort(summary.collisions.begin(), summary.collisions.end(),
                   [](const SearchCollision& a, const SearchCollision& b) { return a.point < b.point; });
  return true;
}

// Runs must arrive in rising order without overlap, as only the last one is looked at: after 0 to
// 2, slice 3 extends the run to 0 to 3, while slice 5 starts a new one.
void add_slice_run(std::vector<SliceRun>& runs, uint64_t first, uint64_t last) {
  if (!runs.empty() && runs.back().last + 1 == first) runs.back().last = last;
  else runs.push_back({first, last});
}

std::vector<SliceRun> complete_slices(const SearchSummary& summary) {
  std::vector<SliceRun> runs;
  for (const SliceSummary& s : summary.slices)
    if (s.complete) add_slice_run(runs, s.k, s.k);
  return runs;
}

std::vector<SliceRun> missing_slices(const SearchSummary& summary) {
  std::vector<SliceRun> runs;
  // `next` is the lowest slice number not yet accounted for. With slices 1 and 4 of 6 present, the
  // gaps are 0 to 0, 2 to 3 and, after the loop, 5 to 5. The test s.k > next also keeps s.k - 1
  // from wrapping at slice 0.
  uint64_t next = 0;
  for (const SliceSummary& s : summary.slices) {
    if (s.k > next) add_slice_run(runs, next, s.k - 1);
    next = s.k + 1;
  }
  if (summary.sliced && next < summary.slice_count) add_slice_run(runs, next, summary.slice_count - 1);
  return runs;
}
