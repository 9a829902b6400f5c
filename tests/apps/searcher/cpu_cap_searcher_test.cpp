// The built-in searchers under COLLIDE128_CPU_CAP: under each cap that
// takes something from this processor, a slice with its sampled-pairs file
// prints the same lines and samples the same records, hashes and all, as
// without a cap; a value that names no level is refused before anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "lib/hashes/searcher_names.h"
#include "lib/kernels/cpu_cap_levels.h"
#include "lib/kernels/cpu_features.h"
#include "testkit/support/sample_file.h"
#include "testkit/support/subprocess.h"

namespace {

// About 280,000 keys, and a record for one in 2^8 of them.
const std::string kSlice = "3/10000000000";
const std::string kRecordFile = ".slice-3-of-10000000000.pairs";

// Sets the variable for the programs this test starts; null unsets it.
void set_cap(const char* level) {
#ifdef _WIN32
  _putenv_s(kCpuCapVariable, level != nullptr ? level : "");
#else
  if (level != nullptr) setenv(kCpuCapVariable, level, 1);
  else unsetenv(kCpuCapVariable);
#endif
}

std::string searcher_path(const std::string& name) {
  return native_path(std::string(SEARCHER_DIR) + "/" + name + EXECUTABLE_SUFFIX);
}

// What a run leaves that does not depend on the order in which its eight
// workers happened to print and write: its lines and its records, sorted.
struct SliceRun {
  unsigned exit_status = 0;
  std::string err;
  std::vector<std::string> lines;
  std::vector<std::string> header;
  std::vector<SampleRecord> records;
};

SliceRun run_slice(const std::string& searcher, const char* cap) {
  const std::string dir = std::string(CAP_TEST_DIR) + "/" + searcher + "." + (cap != nullptr ? cap : "uncapped");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  set_cap(cap);
  const ProcessResult r =
      run_program({searcher_path(searcher), "--slice", kSlice, "--pairs", native_path(dir), "--pairs-bits", "8"});
  set_cap(nullptr);
  EXPECT_TRUE(r.started) << r.err;
  SliceRun run{r.exit_status, r.err, split_lines(r.out), {}, {}};
  std::sort(run.lines.begin(), run.lines.end());
  const SampleFile file = read_sample_file(dir + "/" + searcher + kRecordFile);
  EXPECT_TRUE(file.read) << dir;
  run.header = file.header;
  run.records = file.records;
  std::sort(run.records.begin(), run.records.end(), [](const SampleRecord& a, const SampleRecord& b) {
    return std::tie(a.position, a.h1, a.h2) < std::tie(b.position, b.h1, b.h2);
  });
  return run;
}

class CappedSearcher : public ::testing::TestWithParam<const char*> {};

TEST_P(CappedSearcher, EveryCapBelowTheProcessorsGivesTheUncappedLinesAndRecords) {
  const SliceRun uncapped = run_slice(GetParam(), nullptr);
  ASSERT_EQ(uncapped.exit_status, 0u) << uncapped.err;
  EXPECT_EQ(uncapped.err, "");
  ASSERT_FALSE(uncapped.lines.empty());
  ASSERT_GT(uncapped.records.size(), 500u) << "a slice samples one key in 2^8";

  for (const CpuCapLevel& level : kCpuCapLevels) {
    if ((cpu_features() & level.allows) == cpu_features()) continue;  // takes nothing from this processor
    const SliceRun capped = run_slice(GetParam(), level.name);
    EXPECT_EQ(capped.exit_status, 0u) << level.name << ": " << capped.err;
    EXPECT_EQ(capped.err, "") << level.name;
    EXPECT_EQ(capped.lines, uncapped.lines) << level.name;
    EXPECT_EQ(capped.header, uncapped.header) << level.name;
    ASSERT_EQ(capped.records.size(), uncapped.records.size()) << level.name;
    for (size_t i = 0; i < capped.records.size(); ++i) {
      const SampleRecord &c = capped.records[i], &u = uncapped.records[i];
      ASSERT_TRUE(c.position == u.position && c.h1 == u.h1 && c.h2 == u.h2)
          << level.name << ": record " << i << " at position " << u.position << " differs";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Registered, CappedSearcher, ::testing::ValuesIn(kRegisteredSearcherNames),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// Whatever the command line, a searcher refuses the value before it reads its
// arguments or allocates its table: status 1, nothing on standard output.
// Without arguments it would search at once; on Linux it runs under a 400 MB
// address-space limit, so that a searcher that went on past the cap would
// say "could not malloc" and end instead of searching.
TEST(CappedSearcher, AValueThatNamesNoLevelIsRefusedBeforeAnything) {
  std::vector<std::vector<std::string>> commands = {{searcher_path("collide_spooky"), "--slices", "2"},
                                                    {searcher_path("collide_aes"), "--version"}};
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
  commands.push_back({"/bin/sh", "-c", "ulimit -v 400000 && exec \"$0\"", searcher_path("collide_xxh3")});
#endif
  set_cap("avx3");
  for (const std::vector<std::string>& command : commands) {
    ProcessResult r = run_program(command);
    ASSERT_TRUE(r.started) << r.err;
    std::erase(r.err, '\r');  // standard error stays a text stream on Windows
    EXPECT_EQ(r.exit_status, 1u) << command.back();
    EXPECT_EQ(r.out, "") << command.back();
    EXPECT_EQ(r.err,
              "COLLIDE128_CPU_CAP is 'avx3', which names no instruction-set level: use one of portable, avx2, "
              "vaes, avx512, or leave it unset\n")
        << command.back();
  }
  set_cap(nullptr);
}

}  // namespace
