/*
 * Turns a searcher's output, arriving as raw bytes in pieces, into the counts and enumeration
 * points kept in one LogState. Bytes gather in the LineSplitter until a line is whole,
 * read_log_line matches it against the four formats, and the numbers of a progress or collision
 * line are checked before they change the state. Feed the pieces in order and finish with
 * end_log_bytes, which also checks the log as a whole. A refusal leaves its reason in state.error,
 * and feeding must stop there.
 */
#include "report/searcher_log.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

constexpr std::string_view kProgressFormat = "count 2^^#, covered 2^^# key pairs (thread #)";
constexpr std::string_view kCollisionFormat = "Keys being hashed #; Number of Collisions: # ...";
constexpr std::string_view kMallocFailure = "could not malloc";
constexpr std::string_view kAllDone = "all done";
// match_format stores numbers without a bound check, so this must be at least the count of '#' in
// the longest format: three, in the progress line.
constexpr int kMaxFields = 3;

enum class Match { none, prefix, full };

struct Fields {
  int64_t value[kMaxFields] = {};
  // Set when a number exceeds INT64_MAX; matching goes on, and use_progress or use_collision then
  // refuses the line.
  bool out_of_range = false;
};

// Matches a line against a format in which '#' stands for a decimal number
// (printf's %d or %lld: an optional minus sign and at least one digit).
// `prefix` means the line ends inside the format, as a line cut short does.
Match match_format(std::string_view format, std::string_view line, Fields& fields) {
  size_t at = 0;
  int field = 0;
  for (char want : format) {
    if (want != '#') {
      if (at == line.size()) return Match::prefix;
      if (line[at] != want) return Match::none;
      ++at;
      continue;
    }
    bool negative = false;
    if (at < line.size() && line[at] == '-') {
      negative = true;
      ++at;
    }
    if (at == line.size()) return Match::prefix;
    if (line[at] < '0' || line[at] > '9') return Match::none;
    uint64_t value = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
      const uint64_t digit = static_cast<uint64_t>(line[at] - '0');
      // Tested before multiplying, so value stays within INT64_MAX and can be negated below. For a
      // last digit 7 the limit is 922337203685477580, so 9223372036854775807 still fits and
      // 9223372036854775808 does not.
      if (value > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) fields.out_of_range = true;
      else value = value * 10 + digit;
    }
    if (at == line.size()) return Match::prefix;  // more digits may have followed
    const int64_t signed_value = static_cast<int64_t>(value);
    fields.value[field++] = negative ? -signed_value : signed_value;
  }
  return at == line.size() ? Match::full : Match::none;
}

void fail(LogState& state, const char* what) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "line %llu: ", static_cast<unsigned long long>(state.line_count));
  state.error = std::string(buffer) + what;
}

bool use_progress(LogState& state, const Fields& fields) {
  const int64_t f = fields.value[0], g = fields.value[1], t = fields.value[2];
  // The order matters: f is known to be in range before it is cast to int, and t before it serves
  // as an array index.
  if (fields.out_of_range || f < kFirstProgressExponent || f > kLastProgressExponent || t < 0 ||
      t >= kWorkerCount || g != covered_exponent(static_cast<int>(f))) {
    fail(state, "a progress line with numbers no searcher prints");
    return false;
  }
  const int worker = static_cast<int>(t);
  // Zero can mean "no line yet" because accepted exponents start at 3. After 2^5 a worker must
  // report 2^6; a second 2^5 or a jump to 2^7 is refused.
  const int expected = state.last_exponent[worker] == 0 ? kFirstProgressExponent : state.last_exponent[worker] + 1;
  if (f != expected) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer,
                  "thread %d reaches 2^^%d where its next progress line would be 2^^%d "
                  "(each thread counts up without a gap: is this more than one run, or are lines missing?)",
                  worker, static_cast<int>(f), expected);
    fail(state, buffer);
    return false;
  }
  state.last_exponent[worker] = static_cast<int>(f);
  // Worker t's counter is n + t at the n-th key, and the line comes at 2^f.
  const uint64_t point = (uint64_t{1} << f) - static_cast<uint64_t>(t);
  // For f = 3 and t = 7 the point is 8 - 7 = 1; with f at least 3 and t at most 7 the subtraction
  // cannot wrap. judge_log adds t back and divides by 8 to count this worker's keys: (1 + 7) / 8 =
  // 1.
  state.worker_point[worker] = point;
  if (point > state.furthest_point) state.furthest_point = point;
  return true;
}

// The counter is n + t at a hashed key, hence a multiple of 8 that may pass the last key by up to
// 7. The collision number need only be positive here; judge_log notes whether the numbers run 1,
// 2, 3 and so on.
bool use_collision(LogState& state, const Fields& fields) {
  const int64_t counter = fields.value[0], number = fields.value[1];
  if (fields.out_of_range || counter < kWorkerCount || counter % kWorkerCount != 0 ||
      static_cast<uint64_t>(counter) > kEnumerationKeys + kWorkerCount - 1 || number < 1) {
    fail(state, "a collision line with numbers no searcher prints");
    return false;
  }
  const uint64_t point = static_cast<uint64_t>(counter);
  state.collision_points.push_back(point);
  state.collision_numbers.push_back(static_cast<uint64_t>(number));
  if (point > state.furthest_point) state.furthest_point = point;
  return true;
}

}  // namespace

// Growth slows from two per step to one without a jump: f = 28 gives 55, f = 29 gives 57 by either
// formula, and f = 30 gives 58.
int covered_exponent(int f) { return f > 28 ? f + 28 : 2 * f - 1; }

bool read_log_line(LogState& state, std::string_view line, bool terminated, bool skip_unknown) {
  // Counted before any check, so that fail names the current line, starting from 1.
  ++state.line_count;
  Fields progress, collision, none;
  Match matches[] = {match_format(kProgressFormat, line, progress),
                           match_format(kCollisionFormat, line, collision),
                           match_format(kMallocFailure, line, none), match_format(kAllDone, line, none)};
  bool known = false;
  // An empty line ends inside every format and would pass as a prefix of each, so it is made
  // unknown here.
  if (line.empty() || line.size() > kMaxLineBytes) std::fill(std::begin(matches), std::end(matches), Match::none);
  for (Match m : matches) known = known || m != Match::none;
  if (!known) {
    if (skip_unknown) {
      ++state.skipped_lines;
      return true;
    }
    fail(state, "not a line that a searcher prints (use --skip-unknown to pass over such lines)");
    return false;
  }
  // A searcher ends every line with a line end, so one without it was cut
  // short: even text that reads whole may have lost digits.
  if (!terminated) {
    state.cut_short_line = state.line_count;
    return true;
  }
  // Only terminated lines that at least begin like a searcher's get this far, and skip_unknown
  // does not excuse them.
  if (state.all_done) {
    fail(state, "searcher output after \"all done\": is this more than one run?");
    return false;
  }
  ++state.searcher_lines;
  if (matches[0] == Match::full) return use_progress(state, progress);
  if (matches[1] == Match::full) return use_collision(state, collision);
  if (matches[2] == Match::full) {
    ++state.malloc_failures;
    return true;
  }
  if (matches[3] == Match::full) {
    state.all_done = true;
    // Assigned, not maximised: a collision counter may have pushed the point up to 7 past the last
    // key.
    state.furthest_point = kEnumerationKeys;
    return true;
  }
  // A terminated line that only begins like a searcher line.
  --state.searcher_lines;
  if (skip_unknown) {
    ++state.skipped_lines;
    return true;
  }
  fail(state, "an incomplete searcher line (use --skip-unknown to pass over such lines)");
  return false;
}

bool finish_log(LogState& state) {
  if (!state.error.empty()) return false;
  if (state.line_count == 0) {
    state.error = "the log is empty";
    return false;
  }
  if (state.searcher_lines == 0) {
    state.error = "the log holds no complete searcher line";
    return false;
  }
  return true;
}

bool feed_log_bytes(LogState& state, LineSplitter& splitter, std::string_view bytes, bool skip_unknown) {
  std::string& line = splitter.pending;
  for (char c : bytes) {
    if (c != '\n') {
      // No searcher line is this long; keep only enough to tell so.
      if (line.size() <= kMaxLineBytes) line += c;
      continue;
    }
    // The '\r' waits in pending, so a line end split between two pieces is still recognised.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!read_log_line(state, line, true, skip_unknown)) return false;
    line.clear();
  }
  return true;
}

bool end_log_bytes(LogState& state, LineSplitter& splitter, bool skip_unknown) {
  std::string& line = splitter.pending;
  if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    const bool used = read_log_line(state, line, false, skip_unknown);
    line.clear();
    if (!used) return false;
  }
  return finish_log(state);
}
