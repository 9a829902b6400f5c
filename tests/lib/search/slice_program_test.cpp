// The searchers' command line and a slice's log, run as a program:
// finishing_search, the searchers' own driver and command line on the family of 5-byte
// keys with the real SpookyHash, whose whole search and slices run to "all
// done". Every output of its but --help and --version begins with the
// family's line.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "project_version.h"
#include "testkit/support/subprocess.h"

namespace {

constexpr uint64_t kSmallTotal = 760'098;  // keys of 1 to 5 of 40 bits
const std::string kFamilyLine = "key family: 5-byte keys with 1 to 5 bits set, 760098 keys";

ProcessResult finishing_search(const std::vector<std::string>& args) {
  std::vector<std::string> command = {native_path(FINISHING_SEARCH_PATH)};
  command.insert(command.end(), args.begin(), args.end());
  ProcessResult r = run_program(command);
  EXPECT_TRUE(r.started) << r.err;
  return r;
}

#ifndef _WIN32
// finishing_search under a 400 MB address-space limit: the table cannot be had
// there, so what runs to its end allocated none.
ProcessResult finishing_search_without_table_memory(const std::string& args) {
  ProcessResult r = run_program({"/bin/sh", "-c", "ulimit -v 400000 && exec \"$0\" " + args, FINISHING_SEARCH_PATH});
  EXPECT_TRUE(r.started) << r.err;
  return r;
}

TEST(SearcherCommandLine, NoTableForThePlanOrABadCommandLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under the limit";
#endif
  ProcessResult r = finishing_search_without_table_memory("--slices 2");
  EXPECT_EQ(r.exit_status, 0u);
  EXPECT_EQ(split_lines(r.out).size(), 3u) << r.out;
  r = finishing_search_without_table_memory("--slice 1/2 --plan");
  EXPECT_EQ(r.exit_status, 0u);
  EXPECT_EQ(r.out, kFamilyLine + "\nslice 1/2 of finishing_search: keys 380050 to 760098 of 760098 (380049 keys)\n");
  r = finishing_search_without_table_memory("--slice 2/2");
  EXPECT_EQ(r.exit_status, 64u);
  EXPECT_EQ(r.out, "");
}

// Under the limit the table cannot be had, and the whole search and a slice
// alike print "could not malloc" once for every block that failed (at most
// 260 of the 1024 blocks of 1.5 MiB fit in 400 MB, whatever else the process
// holds), nothing else but the first lines (the family's, a slice's), and
// end with status 1.
TEST(SearcherCommandLine, EveryBlockThatFailsHasItsLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under the limit";
#endif
  constexpr size_t kMostBlocksThatFit = 400000 * size_t{1024} / 1572864;
  for (const char* args : {"", "--slice 0/2"}) {
    const ProcessResult r = finishing_search_without_table_memory(args);
    EXPECT_EQ(r.exit_status, 1u) << args;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), kFamilyLine);
    lines.erase(lines.begin());
    if (*args != '\0') {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front().rfind("slice 0/2 of finishing_search: ", 0), 0u) << lines.front();
      lines.erase(lines.begin());
    }
    EXPECT_GE(lines.size(), 1024 - kMostBlocksThatFit) << args;
    EXPECT_LE(lines.size(), 1024u) << args;
    for (const std::string& line : lines) ASSERT_EQ(line, "could not malloc") << args;
  }
}
#endif

TEST(SearcherCommandLine, SlicesPrintsThePlan) {
  ProcessResult r = finishing_search({"--slices", "4"});
  EXPECT_EQ(r.exit_status, 0u);
  EXPECT_EQ(r.out,
            kFamilyLine + "\n"
            "slice 0/4 of finishing_search: keys 1 to 190024 of 760098 (190024 keys)\n"
            "slice 1/4 of finishing_search: keys 190025 to 380049 of 760098 (190025 keys)\n"
            "slice 2/4 of finishing_search: keys 380050 to 570073 of 760098 (190024 keys)\n"
            "slice 3/4 of finishing_search: keys 570074 to 760098 of 760098 (190025 keys)\n");
  EXPECT_EQ(r.err, "");
  r = finishing_search({"--slices=1"});
  EXPECT_EQ(r.out, kFamilyLine + "\nslice 0/1 of finishing_search: keys 1 to 760098 of 760098 (760098 keys)\n");
  r = finishing_search({"--slices", "760098"});  // one key each
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), kSmallTotal + 1);
  EXPECT_EQ(lines.back(), "slice 760097/760098 of finishing_search: keys 760098 to 760098 of 760098 (1 keys)");
  // --plan prints the one line of --slices for that slice, at once at any N.
  for (const char* k : {"0", "2", "3"}) {
    r = finishing_search({"--slice", std::string(k) + "/4", "--plan"});
    EXPECT_EQ(r.exit_status, 0u);
    EXPECT_EQ(r.out, kFamilyLine + "\n" + split_lines(finishing_search({"--slices", "4"}).out)[std::stoi(k) + 1] + "\n");
  }
  r = finishing_search({"--slice", "760097/760098", "--plan"});
  EXPECT_EQ(r.out, kFamilyLine + "\n" + lines.back() + "\n");
}

TEST(SearcherCommandLine, HelpAndVersion) {
  ProcessResult r = finishing_search({"--version"});
  EXPECT_EQ(r.exit_status, 0u);
  EXPECT_EQ(r.out, std::string("finishing_search ") + kProjectVersion + "\n");
  r = finishing_search({"--help"});
  EXPECT_EQ(r.exit_status, 0u);
  EXPECT_EQ(r.out.rfind("Usage: finishing_search ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("--slice K/N"), std::string::npos);
  EXPECT_NE(r.out.find("1 <= N <= 760098"), std::string::npos) << "the key count of this searcher";
  EXPECT_EQ(r.err, "");
}

// A bad command line: one line of reason and a hint on standard error,
// nothing on standard output (no table, no first line), status 64. (Every
// reason the parser gives is checked in slice_args_test; these are the
// program's end of it.)
TEST(SearcherCommandLine, BadArgumentsAreRefusedBeforeAnything) {
  struct Row {
    std::vector<std::string> args;
    const char* reason;
  };
  const Row rows[] = {
      {{"--slice", "5/5"}, "--slice 5/5: K must be less than N (slices are numbered 0 to N - 1)"},
      {{"--slice", "x"}, "--slice x: expected K/N, two decimal numbers without sign or leading zeros"},
      {{"--slice", "1/0"}, "--slice 1/0: N must be at least 1"},
      {{"--slice", "0/760099"}, "--slice 0/760099: N must be at most 760098, the number of keys"},
      {{"--slices", "0"}, "--slices 0: N must be at least 1"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--slice", "1/4", "2/4"}, "unexpected argument '2/4'"},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& a : row.args) shown += " '" + a + "'";
    ProcessResult r = finishing_search(row.args);
    EXPECT_EQ(r.exit_status, 64u) << shown;
    EXPECT_EQ(r.out, "") << shown;
    std::erase(r.err, '\r');  // Windows' standard error is a text stream
    EXPECT_EQ(r.err, std::string("finishing_search: ") + row.reason + "\nTry 'finishing_search --help'.\n") << shown;
  }
}

// What one line of a searcher's log says, by kind.
struct LogLine {
  enum Kind { kProgress, kSliceProgress, kCollision, kOther } kind = kOther;
  int exponent = 0;  // f of "count 2^^f", k of "slice count 2^^k"
  uint64_t counter = 0;
  int thread = -1;
};

LogLine parse_line(const std::string& line) {
  static const std::regex progress(R"(count 2\^\^(\d+), covered 2\^\^(\d+) key pairs \(thread (\d)\))");
  static const std::regex slice(R"(slice count 2\^\^(\d+), counter (\d+) \(thread (\d)\))");
  static const std::regex collision(R"(Keys being hashed (\d+); Number of Collisions: (\d+) \.\.\.)");
  std::smatch m;
  LogLine l;
  if (std::regex_match(line, m, progress)) {
    l = {LogLine::kProgress, std::stoi(m[1]), uint64_t{1} << std::stoi(m[1]), std::stoi(m[3])};
    const int f = l.exponent;
    EXPECT_EQ(std::stoi(m[2]), f > 28 ? f + 28 : 2 * f - 1) << line;
  } else if (std::regex_match(line, m, slice)) {
    l = {LogLine::kSliceProgress, std::stoi(m[1]), std::stoull(m[2]), std::stoi(m[3])};
  } else if (std::regex_match(line, m, collision)) {
    l.kind = LogLine::kCollision;
    l.counter = std::stoull(m[1]);
  }
  return l;
}

// Worker t's first key of a slice starting at `first`: the first position n
// with n + t a multiple of 8.
uint64_t own_first(uint64_t first, int t) { return first + (8 - (first + static_cast<uint64_t>(t)) % 8) % 8; }

// The slice progress lines worker t must print in a slice first..last, or in
// its first `up_to` keys of it: its 2^k-th key's counter for k = 0, 1, ...
std::vector<uint64_t> expected_slice_counters(uint64_t first, uint64_t last, int t, uint64_t up_to = ~uint64_t{0}) {
  std::vector<uint64_t> counters;
  for (uint64_t i = 1; i <= up_to; i *= 2) {
    const uint64_t n = own_first(first, t) + 8 * (i - 1);
    if (n > last) break;
    counters.push_back(n + static_cast<uint64_t>(t));
  }
  return counters;
}

// The whole small search, and its three slices one after another: each
// slice prints its first line, then exactly the whole search's progress
// lines of its keys, its own slice lines, and "all done".
TEST(FinishingSearch, ThreeSlicesPrintTheWholeSearchsLinesOfTheirKeys) {
  ProcessResult whole = finishing_search({});
  ASSERT_EQ(whole.exit_status, 0u);
  std::vector<std::string> whole_lines = split_lines(whole.out);
  ASSERT_FALSE(whole_lines.empty());
  EXPECT_EQ(whole_lines.front(), kFamilyLine);
  whole_lines.erase(whole_lines.begin());
  EXPECT_EQ(whole_lines.back(), "all done");
  std::map<int, std::vector<uint64_t>> whole_progress;  // per thread, the counters of its progress lines
  for (const std::string& line : whole_lines) {
    const LogLine l = parse_line(line);
    if (l.kind == LogLine::kProgress) whole_progress[l.thread].push_back(l.counter);
    else EXPECT_TRUE(l.kind == LogLine::kCollision || line == "all done") << line;
  }
  ASSERT_EQ(whole_progress.size(), 8u);
  for (const auto& [t, counters] : whole_progress) EXPECT_EQ(counters.size(), 17u) << "2^3 .. 2^19, thread " << t;

  const uint64_t bounds[] = {0, 253366, 506732, kSmallTotal};  // floor(k * 760098 / 3)
  std::map<int, std::vector<uint64_t>> joined_progress;
  for (int k = 0; k < 3; ++k) {
    const uint64_t first = bounds[k] + 1, last = bounds[k + 1];
    ProcessResult r = finishing_search({"--slice", std::to_string(k) + "/3"});
    EXPECT_EQ(r.exit_status, 0u);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), kFamilyLine);
    lines.erase(lines.begin());
    EXPECT_EQ(lines.front(), "slice " + std::to_string(k) + "/3 of finishing_search: keys " + std::to_string(first) +
                                 " to " + std::to_string(last) + " of 760098 (" + std::to_string(last - first + 1) +
                                 " keys)");
    EXPECT_EQ(lines.back(), "all done");
    std::map<int, std::vector<uint64_t>> slice_counters;
    std::map<int, uint64_t> last_counter;  // per thread: its lines come in key order
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      const LogLine l = parse_line(lines[i]);
      ASSERT_NE(l.kind, LogLine::kOther) << "not a searcher line: " << lines[i];
      EXPECT_EQ(l.counter % 8, 0u) << lines[i];
      EXPECT_GE(l.counter, first) << lines[i];
      EXPECT_LE(l.counter, last + 7) << lines[i];
      if (l.kind == LogLine::kCollision) continue;
      EXPECT_GE(l.counter, last_counter[l.thread]) << lines[i];
      last_counter[l.thread] = l.counter;
      if (l.kind == LogLine::kProgress) {
        joined_progress[l.thread].push_back(l.counter);
      } else {
        EXPECT_EQ(static_cast<size_t>(l.exponent), slice_counters[l.thread].size()) << lines[i];
        slice_counters[l.thread].push_back(l.counter);
      }
    }
    for (int t = 0; t < 8; ++t)
      EXPECT_EQ(slice_counters[t], expected_slice_counters(first, last, t)) << "slice " << k << ", thread " << t;
  }
  EXPECT_EQ(joined_progress, whole_progress);
}

}  // namespace
