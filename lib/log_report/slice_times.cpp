#include "lib/log_report/slice_times.h"

#include <cstdio>

#include "lib/formats/slice_file_name.h"
#include "lib/platform/file_io.h"

namespace {

// Far more than the two lines hold: a larger file is not a times file.
constexpr size_t kMaxTimesBytes = 256;

// "WORD SECONDS\n" at `at`: plain decimal digits, no sign, at most 18 of them.
bool take_line(std::string_view text, size_t& at, std::string_view word, int64_t& seconds) {
  if (text.substr(at, word.size()) != word || at + word.size() >= text.size() || text[at + word.size()] != ' ')
    return false;
  size_t i = at + word.size() + 1;
  const size_t digits_start = i;
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits_start < 18)
    value = value * 10 + (text[i++] - '0');
  if (i == digits_start || i >= text.size() || text[i] != '\n') return false;
  seconds = value;
  at = i + 1;
  return true;
}

}  // namespace

std::string times_path_for(const std::string& log_path) {
  constexpr std::string_view suffix = kLogFileSuffix;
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
  if (has_end && (!take_line(text, at, "end", end) || at != text.size() || !in_bounds(end) || end < start))
    return false;
  times = {true, has_end, start, has_end ? end : 0};
  return true;
}

std::vector<SliceTimes> read_slice_times(const std::vector<LogInput>& logs, uint64_t& unreadable) {
  std::vector<SliceTimes> out(logs.size());
  unreadable = 0;
  for (size_t i = 0; i < logs.size(); ++i) {
    const std::string path = times_path_for(logs[i].source);
    if (path.empty()) continue;
    FILE* in = open_file(path, "rb");
    if (in == nullptr) continue;
    char buffer[kMaxTimesBytes + 1];
    const size_t got = std::fread(buffer, 1, sizeof buffer, in);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed || got > kMaxTimesBytes || !parse_slice_times(std::string_view(buffer, got), out[i])) ++unreadable;
  }
  return out;
}
