/*
 * Builds searcher logs as text from chosen end points and collision counters, and reads such texts
 * back into log states, merged searches and judgements for tests. Both log builders collect lines
 * paired with a position, which join_by_point puts in the order of one interleaved run.
 * read_search and merge_refusal check each log with EXPECT_TRUE, which marks the test failed but
 * lets the function go on.
 */
#include "testkit/logs/synthetic_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "lib/formats/log_lines.h"
#include "lib/keys/key_position.h"

namespace {

using Lines = std::vector<std::pair<uint64_t, std::string>>;

std::string join_by_point(Lines lines, const std::string& line_end) {
  // A stable sort keeps lines of equal position in the order they were added, so thread 0's
  // progress line at 8 comes before a collision with counter 8.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& line : lines) text += line.second + line_end;
  return text;
}

// Sorts its own copy, so callers may list counters in any order: {24, 8} gives collision 1 at 8
// and collision 2 at 24.
void add_collisions(Lines& lines, std::vector<uint64_t> counters) {
  std::sort(counters.begin(), counters.end());
  for (size_t i = 0; i < counters.size(); ++i) lines.emplace_back(counters[i], collision_line(counters[i], i + 1));
}

}  // namespace

std::string progress_line(int f, int thread) { return progress_line_text(uint64_t{1} << f, thread); }

std::string collision_line(uint64_t counter, uint64_t number) { return collision_line_text(counter, number); }

std::string slice_count_line(int k, uint64_t counter, int thread) { return slice_count_line_text(k, counter, thread); }

// With end_point 16, thread 0 prints its lines for 2^3 and 2^4, at points 8 and 16. Collision
// counters are not clipped to end_point, and no "all done" is written.
std::string synthetic_log(uint64_t end_point, const std::vector<uint64_t>& collision_counters,
                          const std::string& line_end) {
  Lines lines;
  for (int t = 0; t < kThreadCount; ++t)
    for (int f = 3; f <= 62 && (uint64_t{1} << f) - t <= std::min(end_point, kEnumerationKeys); ++f)
      lines.emplace_back((uint64_t{1} << f) - t, progress_line(f, t));
  add_collisions(lines, collision_counters);
  return join_by_point(lines, line_end);
}

std::string synthetic_slice_log(const SyntheticSlice& s) {
  const SliceRange range = slice_range(s.k, s.n, s.total);
  const uint64_t end = std::min(s.end_point, range.last);
  Lines lines;
  for (int t = 0; t < kThreadCount; ++t) {
    // Worker t hashes the keys whose counter (position + t) is a multiple of 8.
    for (int f = 3; f <= 62 && (uint64_t{1} << f) - t <= end; ++f)
      if ((uint64_t{1} << f) - t >= range.first) lines.emplace_back((uint64_t{1} << f) - t, progress_line(f, t));
    // Count lines are placed by the worker's position but print the counter, which is that
    // position plus t.
    for (int k = 0; worker_mark_position(range.first, t, k) <= end; ++k) {
      const uint64_t mark = worker_mark_position(range.first, t, k);
      lines.emplace_back(mark, slice_count_line(k, mark + t, t));
    }
  }
  add_collisions(lines, s.collision_counters);
  // The first line and "all done" stay outside the sort, so they frame the log whatever positions
  // the other lines have.
  std::string text = slice_first_line_text(s.k, s.n, s.searcher, range.first, range.last, s.total) + "\n";
  text += join_by_point(lines, "\n");
  if (s.end_point >= range.last) text += "all done\n";
  return text;
}

std::string as_utf16(const std::string& text, bool little_endian, bool crlf) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  auto unit = [&](unsigned u) {
    const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
    out += little_endian ? std::string{low, high} : std::string{high, low};
  };
  // UTF-8 of the Basic Multilingual Plane (one to three bytes) is enough here.
  for (size_t i = 0; i < text.size();) {
    // Going through unsigned char keeps bytes from 0x80 up from turning into huge values where
    // char is signed.
    const auto byte = [&](size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(text[at])); };
    const unsigned b = byte(i);
    if (b < 0x80) {
      if (b == '\n' && crlf) unit('\r');
      unit(b);
      i += 1;
    } else if (b < 0xE0) {
      // The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9, written as E9 00 in little-endian order. The
      // text must end on a whole character, since the following bytes are read without a look at
      // its size.
      unit(((b & 0x1F) << 6) | (byte(i + 1) & 0x3F));
      i += 2;
    } else {
      unit(((b & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F));
      i += 3;
    }
  }
  return out;
}

bool read_log_text(LogState& state, const std::string& text, bool skip_unknown) {
  LineSplitter splitter;
  // After a refused line the && skips end_log_bytes, as nothing more may be fed.
  return feed_log_bytes(state, splitter, text, skip_unknown) && end_log_bytes(state, splitter, skip_unknown);
}

std::string merge_refusal(const std::vector<std::string>& texts) {
  std::vector<LogInput> logs;
  for (size_t i = 0; i < texts.size(); ++i) {
    LogState state;
    EXPECT_TRUE(read_log_text(state, texts[i])) << state.error;
    logs.push_back(log_input("log" + std::to_string(i), state));
  }
  SearchSummary summary;
  std::string error;
  return merge_logs(logs, summary, error) ? "" : error;
}

ReadSearch read_search(const std::vector<std::string>& texts) {
  ReadSearch r;
  for (size_t i = 0; i < texts.size(); ++i) {
    LogState state;
    EXPECT_TRUE(read_log_text(state, texts[i])) << state.error;
    r.logs.push_back(log_input("log" + std::to_string(i), state));
  }
  std::string error;
  EXPECT_TRUE(merge_logs(r.logs, r.summary, error)) << error;
  // Must follow merge_logs, which fills the summary judged here.
  r.judgement = judge_search(r.summary);
  return r;
}
