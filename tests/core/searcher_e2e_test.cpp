// The shipped searchers, run for a few seconds and stopped: what a user sees
// in the first seconds of a real search.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "tests/support/subprocess.h"

namespace {

// Long enough to allocate and clear 1.5 GiB and start eight workers, on a
// slow machine and under Wine too.
constexpr int kRunMilliseconds = 6000;

struct Program {
  const char* name;
  const char* path;
};

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

class Searcher : public ::testing::TestWithParam<Program> {};

TEST_P(Searcher, FirstSecondsPrintWellFormedProgressFromEveryWorker) {
  ProcessResult r = run_for({native_path(GetParam().path)}, kRunMilliseconds);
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

INSTANTIATE_TEST_SUITE_P(Programs, Searcher,
                         ::testing::Values(Program{"collide_spooky", COLLIDE_SPOOKY_PATH},
                                           Program{"collide_spooky_xxh3", COLLIDE_SPOOKY_XXH3_PATH},
                                           Program{"collide_aes", COLLIDE_AES_PATH}),
                         [](const ::testing::TestParamInfo<Program>& p) { return std::string(p.param.name); });

}  // namespace
