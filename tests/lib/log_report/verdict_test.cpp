// The verdict on synthetic runs: the count the log shows against an ideal
// hash's, and where an excess began.
#include "lib/log_report/verdict.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "lib/log_report/log_report_text.h"
#include "testkit/logs/synthetic_log.h"

namespace {

constexpr uint64_t k2to48 = uint64_t{1} << 48;

Judgement judge_text(const std::string& text, ReadSearch& search) {
  search = read_search({text});
  return search.judgement;
}

// Collision i (from 2 on) at key 2^48 + 8 (i - 1): about one expected, then a
// burst. P(X >= 9 | 1) = 1.13e-6 is not below 1e-6, P(X >= 10 | 1) = 1.01e-7
// is, so the excess is significant from the tenth collision on.
std::vector<uint64_t> burst_after(uint64_t first) {
  std::vector<uint64_t> counters = {first};
  for (uint64_t i = 2; i <= 21; ++i) counters.push_back(k2to48 + 8 * (i - 1));
  return counters;
}

TEST(Verdict, SyntheticRuns) {
  struct Case {
    const char* name;
    uint64_t end;
    std::vector<uint64_t> collisions;
    Outcome outcome;
    uint64_t onset_collision;
  } cases[] = {
      {"no collisions", uint64_t{1} << 40, {}, Outcome::like_ideal, 0},
      {"one where 1/256 are expected", uint64_t{1} << 40, {uint64_t{1} << 39}, Outcome::like_ideal, 0},
      // Alone, this collision's chance (4e-9) is far below the threshold; a
      // verdict that scanned every collision would call it a failure, but
      // the final count's chance over 2^40 keys is 0.4 %.
      {"one early collision, then none", uint64_t{1} << 40, {uint64_t{1} << 20}, Outcome::like_ideal, 0},
      {"about the expected ten", kEnumerationKeys, {}, Outcome::like_ideal, 0},
      {"a burst after an ordinary start", uint64_t{1} << 49, burst_after(uint64_t{1} << 46), Outcome::excess, 10},
      // The early collision is significant on its own, but not as a start
      // from which the excess holds: the count falls back into the ideal
      // range before the burst.
      {"a burst after an early collision", uint64_t{1} << 49, burst_after(uint64_t{1} << 20), Outcome::excess, 10},
      {"colliding from the start", uint64_t{1} << 30, {64, 128, 256, 1024}, Outcome::excess, 1},
  };
  for (const Case& c : cases) {
    ReadSearch state;
    std::string text = synthetic_log(c.end, c.collisions);
    if (c.end == kEnumerationKeys) {
      for (int i = 1; i <= 10; ++i) text += collision_line(uint64_t{1} << (40 + i), static_cast<uint64_t>(i)) + "\n";
      text += "all done\n";
    }
    const Judgement j = judge_text(text, state);
    EXPECT_EQ(outcome_of(state.summary, j), c.outcome) << c.name;
    EXPECT_EQ(j.onset_collision, c.onset_collision) << c.name;
    if (c.onset_collision > 0) {
      EXPECT_EQ(j.onset_point, state.summary.collisions[c.onset_collision - 1].point) << c.name;
    }
  }
}

TEST(Verdict, CountsAndChanceOfTheFinalPoint) {
  ReadSearch state;
  const Judgement j = judge_text(synthetic_log(uint64_t{1} << 44, {uint64_t{1} << 42, 3 * (uint64_t{1} << 42)}), state);
  EXPECT_EQ(j.keys_hashed, uint64_t{1} << 44);
  EXPECT_EQ(j.collisions, 2u);
  EXPECT_DOUBLE_EQ(j.expected, 1.0 / 16);
  // P(X >= 2) = 1 - e^-l (1 + l) for l = 1/16.
  EXPECT_NEAR(std::exp(j.log_chance), 1 - std::exp(-1.0 / 16) * (1 + 1.0 / 16), 1e-15);
  EXPECT_TRUE(state.summary.broken_numbering.empty());
}

TEST(Verdict, KeysProvenByEachWorkersLines) {
  // All eight at 2^20: every key up to 2^20, one eighth by each worker.
  ReadSearch level;
  EXPECT_EQ(judge_text(synthetic_log(1 << 20, {}), level).proven_hashed, 1u << 20);
  // Worker 3 stopped one line short: it proves only its keys up to 2^19 - 3.
  ReadSearch lagging;
  std::string text;
  for (int f = 3; f <= 20; ++f)
    for (int t = 0; t < kThreadCount; ++t)
      if (f < 20 || t != 3) text += progress_line(f, t) + "\n";
  const Judgement j = judge_text(text, lagging);
  EXPECT_EQ(j.keys_hashed, 1u << 20);
  EXPECT_EQ(j.proven_hashed, 7 * (1u << 17) + (1u << 16));
}

TEST(Verdict, NoVerdictWithoutATableOrWorkers) {
  struct Case {
    std::string text;
    const char* verdict;
  } cases[] = {
      {"could not malloc\n" + progress_line(3, 7) + "\n", "no verdict: the searcher could not allocate its table"},
      // Some workers ran before one could not be started: their lines alone
      // would read as a clean run.
      {synthetic_log(1 << 20, {}) + "could not start thread\n",
       "no verdict: the searcher could not start its worker threads"},
      {"could not start thread\n", "no verdict: the searcher could not start its worker threads"},
  };
  for (const Case& c : cases) {
    ReadSearch state;
    const Judgement j = judge_text(c.text, state);
    EXPECT_EQ(outcome_of(state.summary, j), Outcome::no_verdict);
    const std::string report = format_log_report("t", state.logs, state.summary, j);
    EXPECT_NE(report.find(c.verdict), std::string::npos) << report;
  }
}

TEST(Verdict, BrokenNumberingIsReported) {
  struct Case {
    std::vector<uint64_t> numbers;
    bool broken;
  } cases[] = {{{2, 1, 3}, false}, {{1, 1}, true}, {{1, 3}, true}};
  for (const Case& c : cases) {
    std::string text = synthetic_log(1 << 6, {});
    for (size_t i = 0; i < c.numbers.size(); ++i) text += collision_line(8 * (i + 1), c.numbers[i]) + "\n";
    ReadSearch state;
    const Judgement j = judge_text(text, state);
    EXPECT_EQ(!state.summary.broken_numbering.empty(), c.broken);
    EXPECT_EQ(format_log_report("t", state.logs, state.summary, j).find("collision lines are missing or repeated") !=
                  std::string::npos,
              c.broken);
  }
}

TEST(Verdict, ReportOfAFailingRun) {
  ReadSearch state;
  const std::string text = synthetic_log(uint64_t{1} << 49, burst_after(uint64_t{1} << 46)) + "count 2^^5";
  const Judgement j = judge_text(text, state);
  state.logs[0].source = "run.log";
  const std::string report = format_log_report("collide_aes", state.logs, state.summary, j);
  std::string cut_note = "note: line ";
  cut_note += std::to_string(std::count(text.begin(), text.end(), '\n') + 1);
  cut_note += " is cut short";
  const std::vector<std::string> parts = {"Collision search report: collide_aes\n",
                           "  collisions          21\n",
                           "  expected (ideal)    2 (keys hashed / 2^48)\n",
                           "  furthest point      key 562,949,953,421,312 (2^49.00) of 2,791,840,427,095,840\n",
                           "  log                 run.log (",
                           "FAIL: far more collisions than an ideal hash (chance below 1e-06); significant from key "
                           "281,474,976,710,728 (2^48.00) on, from the 10th collision in key order (numbered 10 in "
                           "the log)\n",
                           cut_note};
  for (const std::string& part : parts)
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
}

}  // namespace
