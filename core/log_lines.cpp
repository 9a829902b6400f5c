/*
 * Turns log events into text and reads such lines back by pattern. The text functions each pass
 * their values through one printf format and return the line without its newline. match_log_line
 * goes over a line once, without backtracking, and fills the caller's fields as it goes, so a
 * match that fails late leaves the earlier fields written.
 */
#include "core/log_lines.h"

#include <cstdio>

namespace {

// One line through its printf format, line end dropped.
template <class... Args>
std::string line_text(const char* format, Args... args) {
  char text[256];
  const int n = std::snprintf(text, sizeof text, format, args...);
  std::string line(text, n > 0 ? static_cast<size_t>(n) : 0);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

}  // namespace

std::string progress_line_text(uint64_t c, int thread) {
  const ProgressExponents e = progress_exponents(c);
  return line_text(kProgressLineFormat, e.f, e.g, thread);
}

std::string collision_line_text(uint64_t counter, uint64_t number) {
  return line_text(kCollisionLineFormat, static_cast<long long>(counter), static_cast<long long>(number));
}

std::string slice_count_line_text(int k, uint64_t counter, int thread) {
  return line_text(kSliceCountLineFormat, k, static_cast<unsigned long long>(counter), thread);
}

std::string slice_first_line_text(uint64_t k, uint64_t n, std::string_view searcher, uint64_t first, uint64_t last,
                                  uint64_t total) {
  // %s needs a terminated string, which a string_view does not promise.
  const std::string name(searcher);
  return line_text(kSliceFirstLineFormat, static_cast<unsigned long long>(k), static_cast<unsigned long long>(n),
                   name.c_str(), static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
                   static_cast<unsigned long long>(total), static_cast<unsigned long long>(last - first + 1));
}

// In a pattern $ takes a name, # a decimal number, and other characters stand for themselves. A
// line that ends too early is a prefix, not a mismatch.
LogLineMatch match_log_line(std::string_view pattern, std::string_view line, LogLineFields& fields) {
  size_t at = 0;
  int field = 0;
  for (char want : pattern) {
    if (want == '$') {
      // The name is taken greedily, so a name character right after $ in the pattern can never
      // match.
      const size_t start = at;
      while (at < line.size() && is_name_char(line[at])) ++at;
      if (at == line.size()) return LogLineMatch::prefix;
      if (at == start) return LogLineMatch::none;
      fields.name = line.substr(start, at - start);
      continue;
    }
    if (want != '#') {
      if (at == line.size()) return LogLineMatch::prefix;
      if (line[at] != want) return LogLineMatch::none;
      ++at;
      continue;
    }
    // A sign only marks the number as bad; matching goes on.
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) {
      fields.bad_number = true;
      ++at;
    }
    if (at == line.size()) return LogLineMatch::prefix;
    if (line[at] < '0' || line[at] > '9') return LogLineMatch::none;
    const size_t start = at;
    uint64_t value = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
      const uint64_t digit = static_cast<uint64_t>(line[at] - '0');
      // Checked before multiplying: 922337203685477580 still takes a 7, giving INT64_MAX, while an
      // 8 sets bad_number and is dropped from value.
      if (value > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) fields.bad_number = true;
      else value = value * 10 + digit;
    }
    // Hence a pattern ending in # never gives full.
    if (at == line.size()) return LogLineMatch::prefix;  // more digits may have followed
    if (line[start] == '0' && at - start > 1) fields.bad_number = true;
    fields.value[field++] = value;
  }
  return at == line.size() ? LogLineMatch::full : LogLineMatch::none;
}
