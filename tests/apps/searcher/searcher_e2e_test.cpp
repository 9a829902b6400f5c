// The built-in searchers, run until their first lines are in and stopped:
// what a user sees in the first seconds of a real search.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lib/hashes/searcher_names.h"
#include "testkit/support/subprocess.h"

namespace {

// A run stops as soon as the lines that a test checks are in; a busy machine,
// a sanitizer build or Wine may take far longer to set up the 1.5 GiB table
// and start eight workers than a quiet one, up to this.
constexpr int kLongestRunMilliseconds = 48000;

// Lines ending in "(thread t)" for each of the eight workers t.
bool every_worker_printed(const std::string& out, const std::string& line_start, size_t lines_each) {
  for (int t = 0; t < 8; ++t) {
    const std::string needle = "(thread " + std::to_string(t) + ")\n";
    size_t count = 0;
    for (size_t at = out.find(needle); at != std::string::npos; at = out.find(needle, at + 1)) {
      const size_t line_begin = out.rfind('\n', at);
      const size_t begin = line_begin == std::string::npos ? 0 : line_begin + 1;
      if (out.compare(begin, line_start.size(), line_start) == 0) ++count;
    }
    if (count < lines_each) return false;
  }
  return true;
}

// Every searcher of the registry, as built beside collide_spooky.
struct Program {
  std::string name;
  std::string path;
};

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

std::vector<Program> registered_programs() {
  std::vector<Program> programs;
  for (const char* name : kRegisteredSearcherNames)
    programs.push_back({name, std::string(SEARCHER_DIR) + "/" + name + EXECUTABLE_SUFFIX});
  return programs;
}

class Searcher : public ::testing::TestWithParam<Program> {};

TEST_P(Searcher, FirstSecondsPrintWellFormedProgressFromEveryWorker) {
  ProcessResult r = run_until({native_path(GetParam().path)}, kLongestRunMilliseconds,
                              [](const std::string& out) { return every_worker_printed(out, "count 2^^", 1); });
  ASSERT_TRUE(r.started) << GetParam().path;
  EXPECT_TRUE(r.err.empty()) << r.err;

  // A stop may cut the last line short; every whole line must be a progress line.
  std::string whole = r.out.substr(0, r.out.rfind('\n') + 1);
  const std::regex progress(R"(count 2\^\^(\d+), covered 2\^\^(\d+) key pairs \(thread (\d)\))");
  std::map<int, std::vector<int>> exponents;
  std::istringstream in(whole);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, progress)) << "not a progress line: " << line;
    int f = std::stoi(m[1]), g = std::stoi(m[2]);
    EXPECT_EQ(g, f > 28 ? f + 28 : 2 * f - 1) << line;
    exponents[std::stoi(m[3])].push_back(f);
  }
  ASSERT_EQ(exponents.size(), 8u) << "every worker prints its 2^3 line at once:\n" << whole;
  for (const auto& [thread, fs] : exponents) {
    EXPECT_EQ(fs.front(), 3) << "thread " << thread;
    for (size_t i = 1; i < fs.size(); ++i) EXPECT_EQ(fs[i], fs[i - 1] + 1) << "thread " << thread;
  }
}

// Slice 52859 of 2^20, cut short: keys 140737431655750 to 140740094162260;
// the key at 2^47 - t, 56,699,578 keys in, is where each worker t prints its
// 2^47 line.
constexpr uint64_t kSliceFirst = 140737431655750, kSliceLast = 140740094162260;

TEST_P(Searcher, ASliceStartsAtItsFirstKeyAndCountsInsideIt) {
  // Each worker's 2^9-th key of the slice, the least that the checks below ask
  // for, and its 2^47 line, whose place among the slice's lines they check.
  ProcessResult r = run_until({native_path(GetParam().path), "--slice", "52859/1048576"}, kLongestRunMilliseconds,
                              [](const std::string& out) {
                                return every_worker_printed(out, "slice count 2^^", 10) &&
                                       every_worker_printed(out, "count 2^^47, ", 1);
                              });
  ASSERT_TRUE(r.started) << GetParam().path;
  EXPECT_TRUE(r.err.empty()) << r.err;
  std::istringstream in(r.out.substr(0, r.out.rfind('\n') + 1));
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, std::string("slice 52859/1048576 of ") + GetParam().name +
                      ": keys 140737431655750 to 140740094162260 of 2791840427095840 (2662506511 keys)");

  const std::regex progress(R"(count 2\^\^47, covered 2\^\^75 key pairs \(thread (\d)\))");
  const std::regex slice(R"(slice count 2\^\^(\d+), counter (\d+) \(thread (\d)\))");
  const std::regex collision(R"(Keys being hashed (\d+); Number of Collisions: \d+ \.\.\.)");
  std::map<int, std::vector<uint64_t>> slice_counters;  // per thread, in order
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, slice)) {
      const int t = std::stoi(m[3]);
      EXPECT_EQ(std::stoul(m[1]), slice_counters[t].size()) << line;
      slice_counters[t].push_back(std::stoull(m[2]));
    } else if (std::regex_match(line, m, progress)) {
      // The 2^47 line comes after the worker's 2^22-th key of the slice and before its 2^23-th.
      EXPECT_EQ(slice_counters[std::stoi(m[1])].size(), 23u) << line;
    } else if (std::regex_match(line, m, collision)) {
      const uint64_t c = std::stoull(m[1]);
      EXPECT_EQ(c % 8, 0u) << line;
      EXPECT_TRUE(c >= kSliceFirst && c <= kSliceLast + 7) << line;
    } else {
      ADD_FAILURE() << "not a line of a slice: " << line;
    }
  }
  ASSERT_EQ(slice_counters.size(), 8u) << r.out;
  for (const auto& [t, counters] : slice_counters) {
    // Worker t's first key is the first position n >= kSliceFirst with n + t a
    // multiple of 8; its 2^k-th is 8 * (2^k - 1) keys on.
    const uint64_t own_first = kSliceFirst + (8 - (kSliceFirst + static_cast<uint64_t>(t)) % 8) % 8;
    EXPECT_GE(counters.size(), 10u) << "thread " << t << " hashed 2^9 keys at least";
    for (size_t k = 0; k < counters.size(); ++k)
      EXPECT_EQ(counters[k], own_first + static_cast<uint64_t>(t) + 8 * ((uint64_t{1} << k) - 1))
          << "thread " << t << ", 2^" << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Searcher, ::testing::ValuesIn(registered_programs()),
                         [](const ::testing::TestParamInfo<Program>& p) { return p.param.name; });

}  // namespace
