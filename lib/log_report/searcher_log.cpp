#include "lib/log_report/searcher_log.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <iterator>

#include "lib/formats/log_lines.h"
#include "lib/keys/family_line.h"
#include "lib/keys/key_position.h"
#include "lib/log_report/time_report_lines.h"
#include "lib/search/worker.h"

namespace {

// Exponents of 2 that still fit a counter.
constexpr int kMaxExponent = 62;

constexpr const char* kUnknownLine = "not a line that a searcher prints (use --skip-unknown to pass over such lines)";
constexpr const char* kIncompleteLine = "an incomplete searcher line (use --skip-unknown to pass over such lines)";

static_assert(std::has_single_bit(static_cast<unsigned>(kThreadCount)), "a worker's first hashed power of two");

using Match = LogLineMatch;
using Fields = LogLineFields;

bool fail_at(LogState& state, uint64_t line, const std::string& what) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "line %llu: ", static_cast<unsigned long long>(line));
  state.error = std::string(buffer) + what;
  return false;
}

bool fail(LogState& state, const std::string& what) { return fail_at(state, state.line_count, what); }

// A plug-in runs in the searcher's process and can write to its standard
// output, which is the log: where the log is a plug-in's, that is said.
std::string unknown_line_reason(const LogState& state) {
  if (!state.has_plugin) return kUnknownLine;
  return std::string(kUnknownLine) +
         "; the plug-in library of this log may have printed it (a plug-in must not write to standard output: "
         "what it writes lands in the log)";
}

std::string number(uint64_t value) { return std::to_string(value); }
std::string keys_text(uint64_t count) { return number(count) + (count == 1 ? " key" : " keys"); }

int floor_log2(uint64_t v) { return static_cast<int>(std::bit_width(v)) - 1; }
int ceil_log2(uint64_t v) { return v <= 1 ? 0 : static_cast<int>(std::bit_width(v - 1)); }

// The progress lines at 2^f that worker t prints over keys first..last run
// from f = lowest to highest; none when lowest > highest.
int lowest_progress_exponent(uint64_t first, int t) {
  return std::max(first_progress_exponent(), ceil_log2(first + t));
}
int highest_progress_exponent(uint64_t last, int t) { return floor_log2(last + t); }

void set_range(LogState& state, LogKind kind, uint64_t first, uint64_t last) {
  state.kind = kind;
  state.first_key = first;
  state.last_key = last;
  for (int t = 0; t < kThreadCount; ++t) state.next_exponent[t] = lowest_progress_exponent(first, t);
}

bool use_header(LogState& state, const Fields& fields) {
  if (state.kind != LogKind::undecided) return fail(state, "a slice's first line in the middle of a log: is this more than one log?");
  const uint64_t k = fields.value[0], n = fields.value[1], first = fields.value[2], last = fields.value[3],
                 total = fields.value[4], count = fields.value[5];
  if (fields.bad_number || n < 1 || k >= n || total < 1 || n > total || first < 1 || first > last || last > total ||
      count != last - first + 1)
    return fail(state, "a slice's first line with numbers no searcher prints");
  const SliceRange range = slice_range(k, n, total);
  if (range.first != first || range.last != last)
    return fail(state, "slice " + number(k) + "/" + number(n) + " of " + keys_text(total) + " is keys " +
                           number(range.first) + " to " + number(range.last) + ", not " + number(first) + " to " +
                           number(last));
  if (const std::string misfit = plugin_line_misfit(fields.name, state.has_plugin); !misfit.empty())
    return fail(state, misfit);
  // A family's line gives the total; without one, a built-in searcher's is
  // its own family's (a test searcher's is what its first line says).
  if (state.has_family && total != family_key_count(state.family))
    return fail(state, "the " + family_text(state.family) + " are " + number(family_key_count(state.family)) +
                           " keys, not " + number(total));
  for (const char* name : kSearcherNames)
    if (!state.has_family && fields.name == name && total != whole_search_keys())
      return fail(state, std::string(name) + " walks " + number(whole_search_keys()) + " keys, not " + number(total) +
                             " (a search of another family begins with the family's line)");
  state.slice = {k, n, first, last, total, std::string(fields.name)};
  set_range(state, LogKind::slice, first, last);
  return true;
}

// The family's line comes first, or second after the plug-in's.
bool use_family(LogState& state, const Fields& fields) {
  if (state.searcher_lines != (state.has_plugin ? 2u : 1u))
    return fail(state, "the line that names a family of keys in the middle of a log: it comes first (after a "
                       "plug-in's line)");
  if (!family_of_line(fields, &state.family))
    return fail(state, "a family's line with numbers no searcher prints (a family that fits the counters, other "
                       "than the searchers' own 400-byte keys with 1 to 5 bits set, and its number of keys)");
  state.has_family = true;
  return true;
}

bool use_progress(LogState& state, const Fields& fields) {
  const uint64_t f = fields.value[0], g = fields.value[1], t = fields.value[2];
  const bool whole = state.kind == LogKind::whole_search;
  if (fields.bad_number || f < static_cast<uint64_t>(first_progress_exponent()) || f > kMaxExponent ||
      t >= kThreadCount || g != static_cast<uint64_t>(progress_exponents(uint64_t{1} << f).covered_exponent) ||
      (whole && (uint64_t{1} << f) - t > state.last_key))
    return fail(state, "a progress line with numbers no searcher prints");
  const int worker = static_cast<int>(t);
  const uint64_t point = (uint64_t{1} << f) - t;
  if (point < state.first_key || point > state.last_key)
    return fail(state, "a progress line at key " + number(point) + ", outside the slice (keys " +
                           number(state.first_key) + " to " + number(state.last_key) + ")");
  const int expected = state.next_exponent[worker];
  if (static_cast<int>(f) != expected) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer,
                  "thread %d reaches 2^^%d where its next progress line would be 2^^%d "
                  "(each thread counts up without a gap: is this more than one run, or are lines missing?)",
                  worker, static_cast<int>(f), expected);
    return fail(state, buffer);
  }
  state.last_exponent[worker] = static_cast<int>(f);
  state.next_exponent[worker] = static_cast<int>(f) + 1;
  state.worker_point[worker] = point;
  state.furthest_point = std::max(state.furthest_point, point);
  return true;
}

bool use_slice_count(LogState& state, const Fields& fields) {
  if (state.kind != LogKind::slice)
    return fail(state, "a slice's progress line in a log that does not begin with a slice's first line");
  const uint64_t k = fields.value[0], counter = fields.value[1], t = fields.value[2];
  if (fields.bad_number || k > kMaxExponent || t >= kThreadCount)
    return fail(state, "a slice progress line with numbers no searcher prints");
  const int worker = static_cast<int>(t);
  if (k != static_cast<uint64_t>(state.slice_lines[worker]))
    return fail(state, "thread " + number(t) + " reaches slice count 2^^" + number(k) +
                           " where its next would be 2^^" + number(static_cast<uint64_t>(state.slice_lines[worker])) +
                           " (is this more than one run, or are lines missing?)");
  const uint64_t keys = worker_key_count(state.first_key, state.last_key, worker);
  if ((uint64_t{1} << k) > keys)
    return fail(state, "thread " + number(t) + " hashes " + keys_text(keys) + " of this slice, not 2^^" + number(k));
  const uint64_t expected = worker_first_counter(state.first_key, worker) + kThreadCount * ((uint64_t{1} << k) - 1);
  if (counter != expected)
    return fail(state, "thread " + number(t) + "'s key 2^^" + number(k) + " of this slice has counter " +
                           number(expected) + ", not " + number(counter));
  ++state.slice_lines[worker];
  state.slice_point[worker] = counter - t;
  state.furthest_point = std::max(state.furthest_point, counter - t);
  return true;
}

// Each worker prints its progress line for a key just before it probes
// that key, so a collision line comes after the line of the power of two
// below its counter (the slice's own count, in a slice).
bool reachable(const LogState& state, uint64_t counter) {
  for (int t = 0; t < kThreadCount; ++t) {
    if (state.kind == LogKind::whole_search) {
      if (state.last_exponent[t] >= floor_log2(counter)) return true;
      continue;
    }
    if (counter - t < state.first_key || counter - t > state.last_key || state.slice_lines[t] == 0) continue;
    const uint64_t nth = (counter - worker_first_counter(state.first_key, t)) / kThreadCount + 1;
    if (floor_log2(nth) <= state.slice_lines[t] - 1) return true;
  }
  return false;
}

// Where the workers can stand now, by the lines so far: a worker is at
// least at the key of its last progress line (and within the log's range
// once it has hashed a key), and has hashed no key at or beyond the key of
// its next one, which it prints before hashing that key.
void worker_reach(const LogState& state, uint64_t& lowest, uint64_t& highest) {
  lowest = state.last_key;
  highest = state.first_key;
  for (int t = 0; t < kThreadCount; ++t) {
    lowest = std::min(lowest, std::max({state.first_key, state.worker_point[t], state.slice_point[t]}));
    uint64_t below = state.last_key + 1;
    if (state.next_exponent[t] < 64) below = std::min(below, (uint64_t{1} << state.next_exponent[t]) - t);
    if (state.kind == LogKind::slice && state.slice_lines[t] < 63) {
      const uint64_t next_nth = uint64_t{1} << state.slice_lines[t];
      if (next_nth <= worker_key_count(state.first_key, state.last_key, t))
        below = std::min(below, worker_first_counter(state.first_key, t) + kThreadCount * (next_nth - 1) - t);
    }
    highest = std::max(highest, below - 1);
  }
}

bool use_collision(LogState& state, const Fields& fields) {
  const uint64_t counter = fields.value[0], collision = fields.value[1];
  const uint64_t highest = state.last_key + kThreadCount - 1;
  const bool whole = state.kind == LogKind::whole_search;
  if (fields.bad_number || counter < kThreadCount || counter % kThreadCount != 0 || collision < 1 ||
      (whole && counter > highest))
    return fail(state, "a collision line with numbers no searcher prints");
  if (counter < state.first_key || counter > highest)
    return fail(state, "a collision at counter " + number(counter) + ", outside the slice's counters " +
                           number(state.first_key) + " to " + number(highest));
  if (!reachable(state, counter))
    return fail(state, "a collision at counter " + number(counter) +
                           ", beyond what every thread's progress lines so far reach");
  LoggedCollision logged{counter, collision, 0, 0};
  worker_reach(state, logged.lowest_reach, logged.highest_reach);
  state.collisions.push_back(logged);
  state.furthest_point = std::max(state.furthest_point, collision_point(state.last_key, counter));
  return true;
}

// A finished run shows every worker's last progress line: the whole
// search's last power of two, and in a slice the last power of two of the
// worker's own count too.
bool use_all_done(LogState& state) {
  for (int t = 0; t < kThreadCount; ++t) {
    const int highest = highest_progress_exponent(state.last_key, t);
    if (lowest_progress_exponent(state.first_key, t) <= highest && state.last_exponent[t] != highest)
      return fail(state, "\"all done\", but thread " + number(t) + "'s progress lines stop " +
                             (state.last_exponent[t] == 0 ? std::string("before they begin")
                                                          : "at 2^^" + number(state.last_exponent[t])) +
                             ", short of 2^^" + number(highest) + ": the log is not of a finished run");
    if (state.kind != LogKind::slice) continue;
    const uint64_t keys = worker_key_count(state.first_key, state.last_key, t);
    if (keys > 0 && state.slice_lines[t] != floor_log2(keys) + 1)
      return fail(state, "\"all done\", but thread " + number(t) + "'s slice count lines stop " +
                             (state.slice_lines[t] == 0 ? std::string("before they begin")
                                                        : "at 2^^" + number(state.slice_lines[t] - 1)) +
                             ", short of 2^^" + number(floor_log2(keys)) + ": the log is not of a finished slice");
  }
  state.all_done = true;
  state.furthest_point = state.last_key;
  return true;
}

// Lines after a trailing timer report's first line: the rest of the log
// must be the timer's. Returns false when the line is to be read as usual.
bool read_time_report_line(LogState& state, std::string_view line, bool terminated, bool skip_unknown, bool& used) {
  used = true;
  const TimeReportLine kind = classify_time_report_line(line);
  // The timer, too, may be stopped in the middle of a line.
  if (kind == TimeReportLine::time || (!terminated && begins_like_time_line(line))) {
    // A line the stop cut short is ended by the timer's first line end.
    if (terminated) timer_wall_seconds(line, state.timer_seconds);
    if (state.timer_time_lines++ == 0 && state.pending_incomplete != 0) {
      state.cut_short_line = state.pending_incomplete;
      state.pending_incomplete = 0;
    }
    return true;
  }
  if (kind == TimeReportLine::opening) return true;
  if (state.timer_time_lines == 0) {
    // What looked like the timer's first lines were not.
    if (!skip_unknown) {
      used = state.pending_incomplete != 0 ? fail_at(state, state.pending_incomplete, kIncompleteLine)
                                           : fail_at(state, state.time_report_line, unknown_line_reason(state));
      return true;
    }
    state.skipped_lines += state.line_count - state.time_report_line;
    state.time_report_line = 0;
    return false;
  }
  if (!skip_unknown) {
    used = fail(state, "a line after the timer's report that begins at line " + number(state.time_report_line) +
                           ": is this more than one run?");
    return true;
  }
  ++state.skipped_lines;
  return true;
}

}  // namespace

uint64_t whole_search_keys() {
  static const uint64_t keys = family_key_count(kDefaultFamily);
  return keys;
}

int first_progress_exponent() { return std::countr_zero(static_cast<unsigned>(kThreadCount)); }

uint64_t keys_reached(const LogState& state) {
  return state.furthest_point == 0 ? 0 : state.furthest_point - state.first_key + 1;
}

uint64_t keys_proven(const LogState& state) {
  uint64_t proven = 0;
  for (int t = 0; t < kThreadCount; ++t) {
    if (state.kind == LogKind::slice) {
      if (state.slice_lines[t] > 0) proven += uint64_t{1} << (state.slice_lines[t] - 1);
    } else if (state.last_exponent[t] > 0) {
      // Worker t has hashed every eighth key up to its counter 2^f.
      proven += (uint64_t{1} << state.last_exponent[t]) / kThreadCount;
    }
  }
  return proven;
}

uint64_t collision_point(uint64_t last_key, uint64_t counter) { return std::min(counter, last_key); }

bool read_log_line(LogState& state, std::string_view line, bool terminated, bool skip_unknown) {
  ++state.line_count;
  if (state.time_report_line != 0) {
    bool used = true;
    if (read_time_report_line(state, line, terminated, skip_unknown, used)) return used;
  }
  if (classify_time_report_line(line) == TimeReportLine::opening) {
    state.time_report_line = state.line_count;
    return true;
  }
  if (state.pending_incomplete != 0) return fail_at(state, state.pending_incomplete, kIncompleteLine);

  PluginLine plugin;
  const Match plugin_match = line.size() > kMaxLineBytes ? Match::none : match_plugin_line(line, plugin);
  Fields header, progress, slice_count, collision, family, none;
  Match matches[] = {match_log_line(kSliceFirstLinePattern, line, header),   match_log_line(kProgressLinePattern, line, progress),
                     match_log_line(kSliceCountLinePattern, line, slice_count), match_log_line(kCollisionLinePattern, line, collision),
                     match_log_line(kMallocFailurePattern, line, none),          match_log_line(kThreadFailurePattern, line, none),
                     match_log_line(kAllDonePattern, line, none),                match_log_line(kFamilyLinePattern, line, family)};
  if (line.size() > kMaxLineBytes) std::fill(std::begin(matches), std::end(matches), Match::none);
  bool known = plugin_match != Match::none, full = plugin_match == Match::full;
  for (Match m : matches) {
    known = known || m != Match::none;
    full = full || m == Match::full;
  }
  if (!known) {
    if (skip_unknown) {
      ++state.skipped_lines;
      return true;
    }
    return fail(state, unknown_line_reason(state));
  }
  // A searcher ends every line with a line end, so one without it was cut
  // short: even text that reads whole may have lost digits.
  if (!terminated) {
    state.cut_short_line = state.line_count;
    return true;
  }
  if (!full) {
    // A whole line that only begins like a searcher line: the stop of a
    // searcher run under `timer` ends it with the timer's first line end.
    if (skip_unknown) {
      ++state.skipped_lines;
      return true;
    }
    state.pending_incomplete = state.line_count;
    return true;
  }
  if (state.all_done) return fail(state, "searcher output after \"all done\": is this more than one run?");
  ++state.searcher_lines;
  if (plugin_match == Match::full) {
    if (state.searcher_lines != 1)
      return fail(state, "the line that names a plug-in library in the middle of a log: it is a log's first line");
    state.has_plugin = true;
    state.plugin = plugin;
    return true;
  }
  if (matches[7] == Match::full) return use_family(state, family);
  if (matches[0] == Match::full) return use_header(state, header);
  if (state.kind == LogKind::undecided) set_range(state, LogKind::whole_search, 1, family_key_count(state.family));
  if (matches[1] == Match::full) return use_progress(state, progress);
  if (matches[2] == Match::full) return use_slice_count(state, slice_count);
  if (matches[3] == Match::full) return use_collision(state, collision);
  if (matches[4] == Match::full) {
    ++state.malloc_failures;
    return true;
  }
  if (matches[5] == Match::full) {
    ++state.thread_failures;
    return true;
  }
  return use_all_done(state);
}

bool finish_log(LogState& state) {
  if (!state.error.empty()) return false;
  if (state.pending_incomplete != 0) return fail_at(state, state.pending_incomplete, kIncompleteLine);
  if (state.time_report_line != 0 && state.timer_time_lines == 0)
    return fail_at(state, state.time_report_line, unknown_line_reason(state));
  // Nothing at all, or only a line the stop cut short: a searcher that
  // never started or was stopped at once. Not a fault of the log.
  if (state.searcher_lines == 0 && state.skipped_lines == 0) return true;
  if (state.searcher_lines == 0) {
    state.error = "the log holds no complete searcher line";
    return false;
  }
  return true;
}

namespace {

bool split_lines(LogState& state, LineSplitter& splitter, bool skip_unknown) {
  std::string& line = splitter.pending;
  for (char c : splitter.decoded) {
    if (c != '\n') {
      // No searcher line is this long; keep only enough to tell so.
      if (line.size() <= kMaxLineBytes) line += c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!read_log_line(state, line, true, skip_unknown)) return false;
    line.clear();
  }
  splitter.decoded.clear();
  return true;
}

}  // namespace

bool feed_log_bytes(LogState& state, LineSplitter& splitter, std::string_view bytes, bool skip_unknown) {
  decode_log_bytes(splitter.decoder, bytes, splitter.decoded);
  return split_lines(state, splitter, skip_unknown);
}

bool end_log_bytes(LogState& state, LineSplitter& splitter, bool skip_unknown) {
  finish_log_decoding(splitter.decoder, splitter.decoded);
  if (!split_lines(state, splitter, skip_unknown)) return false;
  std::string& line = splitter.pending;
  if (line.empty() && splitter.decoder.cut_in_character) {
    // The log ends in half a character of a line that had only begun.
    state.cut_short_line = ++state.line_count;
  } else if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    const bool used = read_log_line(state, line, false, skip_unknown);
    line.clear();
    if (!used) return false;
  }
  if (skip_unknown && state.time_report_line != 0 && state.timer_time_lines == 0) {
    // Lines that only looked like the start of a timer report.
    state.skipped_lines += state.line_count - state.time_report_line + 1;
    state.time_report_line = 0;
  }
  return finish_log(state);
}
