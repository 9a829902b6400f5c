/*
 * Turns the values of a log line into its text, and reads such text back into values. The writers
 * fill the header's printf formats and drop the line end, so a line compares equal to one read
 * without it. The readers walk a line from left to right and tell a line that stops too early from
 * one that differs, so that a log cut off in mid-line can be told from a foreign one. The plug-in
 * line has a reader of its own because its path, unlike a name or number, runs to the line's end.
 */
#include "lib/formats/log_lines.h"

#include <cstdio>

#include "lib/cli/printable_text.h"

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

}  // namespace

std::string progress_line_text(uint64_t c, int thread) {
  // The exponents come from c alone: c = 2^20 prints 20 and 39, c = 2^30 prints 30 and 58.
  const ProgressExponents e = progress_exponents(c);
  return line_text(kProgressLineFormat, e.count_exponent, e.covered_exponent, thread);
}

std::string collision_line_text(uint64_t counter, uint64_t number) {
  return line_text(kCollisionLineFormat, static_cast<long long>(counter), static_cast<long long>(number));
}

std::string slice_count_line_text(int k, uint64_t counter, int thread) {
  return line_text(kSliceCountLineFormat, k, static_cast<unsigned long long>(counter), thread);
}

std::string plugin_line_text(std::string_view name, std::string_view digest, std::string_view path) {
  // %s needs a terminating null, which a string_view does not promise, hence the copies.
  const std::string n(name), d(digest), p(path);
  // A path has no fixed bound, so a first call with no buffer only measures the text and a second
  // one writes it. The size + 1 leaves room for the terminating null, which lands on the string's
  // own.
  std::string line(std::snprintf(nullptr, 0, kPluginLineFormat, n.c_str(), d.c_str(), p.c_str()), '\0');
  std::snprintf(line.data(), line.size() + 1, kPluginLineFormat, n.c_str(), d.c_str(), p.c_str());
  line.pop_back();  // the line end
  return line;
}

std::string plugin_line_misfit(std::string_view searcher, bool has_plugin_line) {
  const bool plugin_searcher = searcher == kPluginSearcherName;
  // Both true or both false is the fitting case; past this line exactly one of them holds, and
  // has_plugin_line tells which.
  if (has_plugin_line == plugin_searcher) return "";
  const std::string line = std::string(kPluginSearcherName) + "'s line naming the plug-in's library";
  if (has_plugin_line) return line + ", in a file of " + printable_text(searcher) + ": no other searcher prints it";
  return std::string("a file of ") + kPluginSearcherName + " without " + line;
}

std::string family_line_text(int key_bytes, int max_bits, uint64_t keys) {
  return line_text(kFamilyLineFormat, key_bytes, max_bits, static_cast<unsigned long long>(keys));
}

std::string slice_first_line_text(uint64_t k, uint64_t n, std::string_view searcher, uint64_t first, uint64_t last,
                                  uint64_t total) {
  const std::string name(searcher);
  return line_text(kSliceFirstLineFormat, static_cast<unsigned long long>(k), static_cast<unsigned long long>(n),
                   name.c_str(), static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
                   static_cast<unsigned long long>(total), static_cast<unsigned long long>(last - first + 1));
}

// `at` is the place reached in the line, `field` the next free number. Nothing in `fields` is
// reset here and a failed match may leave some of it filled, so pass a fresh one for each try and
// use it only after a full match. A pattern may hold at most kMaxLogLineFields '#'.
LogLineMatch match_log_line(std::string_view pattern, std::string_view line, LogLineFields& fields) {
  size_t at = 0;
  int field = 0;
  for (char want : pattern) {
    if (want == '$') {
      // The name takes every name character it can, so the pattern's next character must not be
      // one: in "$:" the colon ends it.
      const size_t start = at;
      while (at < line.size() && is_log_name_char(line[at])) ++at;
      if (at == line.size()) return LogLineMatch::prefix;
      if (at == start) return LogLineMatch::none;
      // A view into `line`, valid only as long as the line's own text.
      fields.name = line.substr(start, at - start);
      continue;
    }
    if (want != '#') {
      if (at == line.size()) return LogLineMatch::prefix;
      if (line[at] != want) return LogLineMatch::none;
      ++at;
      continue;
    }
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
      // Tests before multiplying, so value never passes INT64_MAX: after 922337203685477580 a 7
      // still fits and an 8 does not. A digit that does not fit is left out, so the value means
      // nothing once bad_number is set.
      if (value > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) fields.bad_number = true;
      else value = value * 10 + digit;
    }
    if (at == line.size()) return LogLineMatch::prefix;  // more digits may have followed
    // "0" is good, "07" is bad.
    if (line[start] == '0' && at - start > 1) fields.bad_number = true;
    fields.value[field++] = value;
  }
  // Text left over after the whole pattern makes it another line.
  return at == line.size() ? LogLineMatch::full : LogLineMatch::none;
}

LogLineMatch match_plugin_line(std::string_view line, PluginLine& plugin) {
  // True only for a line strictly shorter than the expected text and equal to its beginning; an
  // empty line counts too.
  const auto cut_short = [&](std::string_view expected) {
    return line.size() < expected.size() && expected.substr(0, line.size()) == line;
  };
  if (cut_short(kPluginLineHead)) return LogLineMatch::prefix;
  if (line.substr(0, kPluginLineHead.size()) != kPluginLineHead) return LogLineMatch::none;
  std::string_view rest = line.substr(kPluginLineHead.size());
  size_t n = 0;
  while (n < rest.size() && is_log_name_char(rest[n])) ++n;
  if (n == rest.size()) return LogLineMatch::prefix;
  if (n == 0) return LogLineMatch::none;
  const std::string_view name = rest.substr(0, n);
  rest.remove_prefix(n);
  if (rest.size() < kPluginLineDigestLead.size() && kPluginLineDigestLead.substr(0, rest.size()) == rest)
    return LogLineMatch::prefix;
  if (rest.substr(0, kPluginLineDigestLead.size()) != kPluginLineDigestLead) return LogLineMatch::none;
  rest.remove_prefix(kPluginLineDigestLead.size());
  size_t digits = 0;
  while (digits < rest.size() && digits < kPluginDigestDigits && is_plugin_digest_char(rest[digits])) ++digits;
  // Also taken when all 32 digits are there and the line ends right after them, since the path is
  // still to come.
  if (digits == rest.size()) return LogLineMatch::prefix;
  if (digits != kPluginDigestDigits) return LogLineMatch::none;
  const std::string_view digest = rest.substr(0, kPluginDigestDigits);
  rest.remove_prefix(kPluginDigestDigits);
  // With <= rather than <, a line that ends just after the lead, its path empty, is a prefix and
  // not a full match.
  if (rest.size() <= kPluginLineLibraryLead.size())
    return kPluginLineLibraryLead.substr(0, rest.size()) == rest ? LogLineMatch::prefix : LogLineMatch::none;
  if (rest.substr(0, kPluginLineLibraryLead.size()) != kPluginLineLibraryLead) return LogLineMatch::none;
  rest.remove_prefix(kPluginLineLibraryLead.size());
  // Set only on a full match, and as copies, so the result outlives `line`.
  plugin = {std::string(name), std::string(digest), std::string(rest)};
  return LogLineMatch::full;
}

std::string plugin_search_title(const PluginLine& plugin, std::string_view searcher) {
  return plugin.name + " (" + std::string(searcher) + ")";
}
