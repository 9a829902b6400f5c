// Whole searches over a 24-bit key, run as programs: the real driver with the
// full 1.5 GiB table, eight workers, a hash that collides often.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/subprocess.h"

namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST(Driver, WholeSearchRunsToAllDone) {
  ProcessResult r = run_program({native_path(TINY_SEARCH_PATH)});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 0u);
  ASSERT_FALSE(r.out.empty());
  ASSERT_EQ(r.out.back(), '\n');
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "all done");
  EXPECT_NE(lines.front(), "all done") << "the first line is a worker's";

  const std::regex progress(R"(count 2\^\^(\d+), covered 2\^\^(\d+) key pairs \(thread (\d)\))");
  const std::regex collision(R"(Keys being hashed (\d+); Number of Collisions: (\d+) \.\.\.)");
  std::map<int, std::vector<int>> exponents;  // per thread, in output order
  std::set<long long> numbers;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, progress)) {
      exponents[std::stoi(m[3])].push_back(std::stoi(m[1]));
    } else if (std::regex_match(lines[i], m, collision)) {
      EXPECT_EQ(std::stoll(m[1]) % 8, 0) << lines[i];
      EXPECT_TRUE(numbers.insert(std::stoll(m[2])).second) << "collision number repeated: " << lines[i];
    } else {
      ADD_FAILURE() << "line " << i << " is not a searcher line: " << lines[i];
    }
  }
  // Every worker counts 55,454 keys from its index: lines for 2^3 .. 2^15.
  ASSERT_EQ(exponents.size(), 8u);
  for (const auto& [thread, fs] : exponents) {
    std::vector<int> expected;
    for (int f = 3; f <= 15; ++f) expected.push_back(f);
    EXPECT_EQ(fs, expected) << "thread " << thread;
  }
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), static_cast<long long>(numbers.size())) << "no collision number left out";
}

TEST(Driver, FailedBlockAllocationsAreReportedAndNoWorkerRuns) {
  ProcessResult r = run_program({native_path(TINY_FAILING_ALLOCATION_PATH)});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.out, "could not malloc\ncould not malloc\n");
  EXPECT_EQ(r.exit_status, 1u);
}

}  // namespace
