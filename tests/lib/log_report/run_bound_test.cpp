// What a run rules out: the bound on the collision rate in the judgement and
// the report, the too-small verdict with the keys it needs, and the run's
// speed from its times files or its timer's report.
#include <cmath>
#include <gtest/gtest.h>

#include "lib/keys/key_position.h"
#include "lib/log_report/log_report_text.h"
#include "lib/log_report/run_speed.h"
#include "lib/log_report/time_report_lines.h"
#include "lib/log_report/verdict.h"
#include "lib/report_common/format.h"
#include "testkit/logs/synthetic_log.h"

namespace {

constexpr double k2to48 = 0x1p48;

// Textbook 99 % one-sided upper limits, chi^2(0.99, 2n + 2) / 2, for n = 0, 1, 9, 10.
constexpr double kUpper0 = 4.60517, kUpper1 = 6.63835, kUpper9 = 18.7831, kUpper10 = 20.1447;

std::string whole_run_with(uint64_t collisions) {
  std::string text = synthetic_log(kEnumerationKeys, {});
  for (uint64_t i = 1; i <= collisions; ++i) text += collision_line(uint64_t{1} << (40 + i), i) + "\n";
  return text + "all done\n";
}

TEST(RunBound, TheJudgementsBoundAndWhetherTheRunIsTooSmall) {
  struct Case {
    const char* name;
    std::string text;
    double upper;  // the limit on the mean
    bool too_small;
  } cases[] = {
      {"nothing in 2^40 keys", synthetic_log(uint64_t{1} << 40, {}), kUpper0, true},
      {"one in 2^32 keys", synthetic_log(uint64_t{1} << 32, {uint64_t{1} << 31}), kUpper1, true},
      // A whole search expects 9.92: nine collisions rule twice ideal out, ten do not.
      {"nine in the whole search", whole_run_with(9), kUpper9, false},
      {"ten in the whole search", whole_run_with(10), kUpper10, true},
  };
  for (const Case& c : cases) {
    const ReadSearch s = read_search({c.text});
    const Judgement& j = s.judgement;
    ASSERT_TRUE(j.bound.known) << c.name;
    EXPECT_FALSE(j.bound.interval) << c.name;
    EXPECT_NEAR(j.bound.high_mean, c.upper, 1e-4) << c.name;
    EXPECT_NEAR(j.bound.high_ratio, c.upper / j.expected, 1e-4 / j.expected) << c.name;
    // log2(K / U), at most 48.
    EXPECT_NEAR(j.bound.fewest_bits, std::min(48.0, std::log2(static_cast<double>(j.keys_hashed) / c.upper)), 1e-4)
        << c.name;
    EXPECT_EQ(j.too_small, c.too_small) << c.name;
    const std::string verdict = verdict_text(s.logs, s.summary, j);
    EXPECT_EQ(verdict.starts_with("like an ideal hash so far; this run is too small to rule out rates below "),
              c.too_small)
        << verdict;
    EXPECT_TRUE(verdict.starts_with("like an ideal hash")) << verdict;
  }
  // An ideal run's count is at least 8 when it shows U(7) = chi^2(0.99, 16) / 2 = 16.000 below twice the
  // expectation: about 8 * 2^48 keys.
  const ReadSearch any = read_search({synthetic_log(1 << 20, {})});
  EXPECT_NEAR(static_cast<double>(any.judgement.keys_needed) / k2to48, 8.0, 1e-3);
}

TEST(RunBound, AnExcessGetsTheInterval) {
  // Twenty collisions just after 2^48 keys, where 2 are expected.
  std::vector<uint64_t> counters = {uint64_t{1} << 46};
  for (uint64_t i = 2; i <= 21; ++i) counters.push_back((uint64_t{1} << 48) + 8 * (i - 1));
  const ReadSearch s = read_search({synthetic_log(uint64_t{1} << 49, counters)});
  const Judgement& j = s.judgement;
  ASSERT_EQ(outcome_of(s.summary, j), Outcome::excess);
  ASSERT_TRUE(j.bound.interval);
  EXPECT_FALSE(j.too_small);
  // 21 events: the central 99 % limits, chi^2(0.005, 42) / 2 and chi^2(0.995, 44) / 2.
  EXPECT_NEAR(j.bound.low_mean, 11.0692, 1e-4);
  EXPECT_NEAR(j.bound.high_mean, 35.9463, 1e-4);
  EXPECT_EQ(bound_label(j), "interval (99 %)");
  EXPECT_EQ(bound_text(j).substr(0, 10), "5.53 to 18");
}

// Slice k of 4 of a whole search, cut short after `keys` keys.
std::string cut_slice(uint64_t k, uint64_t keys) {
  const SliceRange range = slice_range(k, 4, kEnumerationKeys);
  return synthetic_slice_log({"collide_spooky", k, 4, kEnumerationKeys, range.first + keys - 1, {}});
}

TEST(RunBound, TheTimeToRuleOutTwiceIdealAtTheRunsSpeed) {
  ReadSearch s = read_search({cut_slice(0, uint64_t{1} << 34), cut_slice(1, uint64_t{1} << 35)});
  const uint64_t hashed = s.judgement.keys_hashed;
  // No times: the verdict says so.
  EXPECT_NE(verdict_text(s.logs, s.summary, s.judgement).find("(no times file beside the logs"), std::string::npos);
  // Slices of 100 s and 50 s side by side, from one start: their keys over 100 s.
  std::vector<SliceTimes> times(2);
  times[s.summary.slices[0].log] = {true, true, 1000, 1100};
  times[s.summary.slices[1].log] = {true, true, 1000, 1050};
  s.judgement.speed = log_run_speed(s.logs, s.summary, times);
  EXPECT_EQ(s.judgement.speed.source, SpeedSource::times_files);
  EXPECT_DOUBLE_EQ(s.judgement.speed.keys_per_second, static_cast<double>(hashed) / 100);
  const std::string verdict = verdict_text(s.logs, s.summary, s.judgement);
  EXPECT_NE(verdict.find(" keys per second, from the times files of 2 ended slices)"), std::string::npos) << verdict;
  const double seconds = (static_cast<double>(s.judgement.keys_needed) - static_cast<double>(hashed)) /
                         (static_cast<double>(hashed) / 100);
  EXPECT_NE(verdict.find(": about " + format_duration(seconds) + " at this run's speed ("), std::string::npos)
      << verdict;
  // One slice still running: the ended one alone.
  times[s.summary.slices[1].log] = {true, false, 1000, 0};
  EXPECT_DOUBLE_EQ(log_run_speed(s.logs, s.summary, times).keys_per_second, static_cast<double>(1ull << 34) / 100);
}

TEST(RunBound, TheSpeedFromATimersReport) {
  // `timer collide_aes > log`, stopped after 16 s at 2^32 keys.
  const std::string log = synthetic_log(uint64_t{1} << 32, {}) +
                          "\nExit code: 130\n\n\nKernel  Time =     0.250 =    1%\nUser    Time =    96.719 =  604%\n"
                          "Process Time =    96.969 =  606%    Virtual  Memory =   1552 MB\n"
                          "Global  Time =    16.000 =  100%    Physical Memory =   1545 MB\n";
  ReadSearch s = read_search({log});
  s.judgement.speed = log_run_speed(s.logs, s.summary, std::vector<SliceTimes>(1));
  EXPECT_EQ(s.judgement.speed.source, SpeedSource::timer_reports);
  EXPECT_DOUBLE_EQ(s.judgement.speed.keys_per_second, 0x1p32 / 16);
  const std::string verdict = verdict_text(s.logs, s.summary, s.judgement);
  EXPECT_NE(verdict.find("(2.68e+08 keys per second, from the timer's report at the end of the log)"),
            std::string::npos)
      << verdict;
  double seconds = 0;
  EXPECT_TRUE(timer_wall_seconds("Global Time  =  1234.567 =  100%", seconds));
  EXPECT_DOUBLE_EQ(seconds, 1234.567);
  EXPECT_FALSE(timer_wall_seconds("User    Time =    96.719 =  604%", seconds));
}

TEST(RunBound, AFamilyTooSmallForTheKeysNeeded) {
  // finishing_search's 760,098 keys can never rule out twice the ideal rate.
  const std::string slice = synthetic_slice_log({"finishing_search", 0, 1, 760098, 760098, {}});
  const ReadSearch s = read_search({slice});
  EXPECT_NE(verdict_text(s.logs, s.summary, s.judgement).find(", more than the 760,098 of the whole enumeration"),
            std::string::npos);
}

}  // namespace
