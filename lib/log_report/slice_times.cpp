/*
 * Finds the small times file that lies beside a log, parses its start and optional end, and
 * combines the times of many slices into one rate. Both batch readers use the same step for a
 * path: derive the name, read a bounded buffer, parse it. Results keep the index of their input,
 * so a caller pairs times with logs by position. A file that cannot be opened leaves its entry
 * unknown and uncounted, while one that opens but does not read or parse is counted as unreadable.
 */
#include "lib/log_report/slice_times.h"

#include <algorithm>
#include <cstdio>

#include "lib/formats/slice_file_name.h"
#include "lib/platform/file_io.h"

namespace {

// Far more than the two lines hold: a larger file is not a times file.
constexpr size_t kMaxTimesBytes = 256;

// "WORD SECONDS\n" at `at`: plain decimal digits, no sign, at most 18 of them.
bool take_line(std::string_view text, size_t& at, std::string_view word, int64_t& seconds) {
  // The size is tested before the character after the word is looked at, as a text may end right
  // there.
  if (text.substr(at, word.size()) != word || at + word.size() >= text.size() || text[at + word.size()] != ' ')
    return false;
  size_t i = at + word.size() + 1;
  const size_t digits_start = i;
  int64_t value = 0;
  // Eighteen digits stay below 10^18 and cannot overflow int64_t; a nineteenth is left unread and
  // fails the newline test.
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits_start < 18)
    value = value * 10 + (text[i++] - '0');
  if (i == digits_start || i >= text.size() || text[i] != '\n') return false;
  seconds = value;
  at = i + 1;
  return true;
}

}  // namespace

std::string times_path_for(const std::string& log_path, std::string_view suffix) {
  if (log_path.size() <= suffix.size() || !log_path.ends_with(suffix)) return "";
  return log_path.substr(0, log_path.size() - suffix.size()) + kTimesFileSuffix;
}

bool parse_slice_times(std::string_view text, SliceTimes& times) {
  times = SliceTimes{};
  size_t at = 0;
  int64_t start = 0, end = 0;
  const auto in_bounds = [](int64_t seconds) { return seconds >= kEarliestSliceTime && seconds <= kLatestSliceTime; };
  if (!take_line(text, at, "start", start) || !in_bounds(start)) return false;
  const bool has_end = at < text.size();
  // Whatever follows the first line must be exactly one end line; an end equal to the start
  // passes.
  if (has_end && (!take_line(text, at, "end", end) || at != text.size() || !in_bounds(end) || end < start))
    return false;
  times = {true, has_end, start, has_end ? end : 0};
  return true;
}

namespace {

// The times file beside `path`, if there is one; `unreadable` counts one that is not of the format.
SliceTimes times_beside(const std::string& path, std::string_view suffix, uint64_t& unreadable) {
  SliceTimes times;
  const std::string times_path = times_path_for(path, suffix);
  if (times_path.empty()) return times;
  FILE* in = open_file(times_path, "rb");
  if (in == nullptr) return times;
  // One byte more than the limit, so that a file too large shows itself by filling it.
  char buffer[kMaxTimesBytes + 1];
  const size_t got = std::fread(buffer, 1, sizeof buffer, in);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed || got > kMaxTimesBytes || !parse_slice_times(std::string_view(buffer, got), times)) ++unreadable;
  return times;
}

}  // namespace

std::vector<SliceTimes> read_times_beside(const std::vector<std::string>& paths, std::string_view suffix,
                                          uint64_t& unreadable) {
  std::vector<SliceTimes> out(paths.size());
  unreadable = 0;
  for (size_t i = 0; i < paths.size(); ++i) out[i] = times_beside(paths[i], suffix, unreadable);
  return out;
}

std::vector<SliceTimes> read_slice_times(const std::vector<LogInput>& logs, uint64_t& unreadable) {
  std::vector<SliceTimes> out(logs.size());
  unreadable = 0;
  for (size_t i = 0; i < logs.size(); ++i) out[i] = times_beside(logs[i].source, ".log", unreadable);
  return out;
}

void add_ended(EndedRate& r, uint64_t keys, const SliceTimes& times) {
  if (!times.known || !times.has_end) return;
  // The first ended slice sets the span, or the zero of a fresh struct would win the minimum. Runs
  // of 100 to 200 and 150 to 260 give a span of 160 seconds.
  r.span_start = r.ended == 0 ? times.start : std::min(r.span_start, times.start);
  r.span_end = r.ended == 0 ? times.end : std::max(r.span_end, times.end);
  ++r.ended;
  r.keys += keys;
}

double keys_per_second(const EndedRate& r) {
  if (r.ended == 0) return 0.0;
  // A run shorter than a second still took some time.
  return static_cast<double>(r.keys) / std::max<double>(1.0, static_cast<double>(r.span_end - r.span_start));
}
