/*
 * Builds the text of a searcher's log from an end point and collision counters, and runs such text
 * through the real reader. Each line is paired with its enumeration point, and sorting on that
 * point interleaves workers and collisions.
 */
#include "tests/report/synthetic_log.h"

#include <algorithm>
#include <utility>

std::string progress_line(int f, int thread) {
  return "count 2^^" + std::to_string(f) + ", covered 2^^" + std::to_string(covered_exponent(f)) +
         " key pairs (thread " + std::to_string(thread) + ")";
}

std::string collision_line(uint64_t counter, uint64_t number) {
  return "Keys being hashed " + std::to_string(counter) + "; Number of Collisions: " + std::to_string(number) + " ...";
}

std::string synthetic_log(uint64_t end_point, const std::vector<uint64_t>& collision_counters,
                          const std::string& line_end) {
  std::vector<std::pair<uint64_t, std::string>> lines;
  for (int t = 0; t < kWorkerCount; ++t)
    for (int f = kFirstProgressExponent; f <= kLastProgressExponent && (uint64_t{1} << f) - t <= end_point; ++f)
      lines.emplace_back((uint64_t{1} << f) - t, progress_line(f, t));
  std::vector<uint64_t> counters = collision_counters;
  std::sort(counters.begin(), counters.end());
  for (size_t i = 0; i < counters.size(); ++i) lines.emplace_back(counters[i], collision_line(counters[i], i + 1));
  // Stability settles ties: a collision at 1024 comes after worker 0's 2^10 line, because progress
  // lines were added first.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& line : lines) text += line.second + line_end;
  return text;
}

bool read_log_text(LogState& state, const std::string& text, bool skip_unknown) {
  LineSplitter splitter;
  // If feeding fails, the end step is not run, and the state keeps the first error.
  return feed_log_bytes(state, splitter, text, skip_unknown) && end_log_bytes(state, splitter, skip_unknown);
}
