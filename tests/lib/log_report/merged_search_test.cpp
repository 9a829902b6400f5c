// Many slice logs as one search: the sums the verdict rests on, the slices
// that are complete, cut short or missing, and the sets of logs that are
// not one search.
#include "lib/log_report/merged_search.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "lib/keys/key_position.h"
#include "lib/log_report/log_report_text.h"
#include "lib/report_common/format.h"
#include "testkit/logs/synthetic_log.h"

namespace {

constexpr uint64_t kSmallTotal = 760098;  // keys of a 40-bit enumeration
constexpr uint64_t kN = 8;

SliceRange range(uint64_t k) { return slice_range(k, kN, kSmallTotal); }

std::string slice_log(uint64_t k, uint64_t end, std::vector<uint64_t> collisions = {},
                      const std::string& searcher = "finishing_search", uint64_t n = kN, uint64_t total = kSmallTotal) {
  return synthetic_slice_log({searcher, k, n, total, end, std::move(collisions)});
}

// A multiple of 8 near the given key of slice k.
uint64_t counter_in(uint64_t k, uint64_t offset) { return (range(k).first + offset) / 8 * 8 + 8; }

TEST(MergedSearch, SumsOverTheSlices) {
  // Slices 0 and 1 finished, 3 cut short after 20,001 keys, 6 after none;
  // 2, 4, 5 and 7 missing.
  const uint64_t end3 = range(3).first + 20000;
  const ReadSearch s = read_search({slice_log(3, end3, {counter_in(3, 100), counter_in(3, 15000)}),
                                    slice_log(0, range(0).last, {counter_in(0, 5000)}),
                                    slice_log(1, range(1).last, {counter_in(1, 50000)}),
                                    slice_log(6, 0)});
  ASSERT_TRUE(s.summary.sliced);
  EXPECT_EQ(s.summary.searcher, "finishing_search");
  EXPECT_EQ(s.summary.slice_count, kN);
  ASSERT_EQ(s.summary.slices.size(), 4u);
  EXPECT_EQ(s.summary.slices[0].k, 0u);  // in slice order, whatever the order of the logs
  EXPECT_EQ(s.summary.slices[3].k, 6u);
  EXPECT_EQ(s.summary.slices[3].keys_hashed, 0u);
  // Slice 3 is keys 285,037 to 380,049; its furthest line is worker 4's
  // 2^11-th key: counter 285,048 + 8 * 2047, key 301,420.
  ASSERT_EQ(range(3).first, 285037u);
  const uint64_t keys3 = s.summary.slices[2].keys_hashed;
  EXPECT_EQ(keys3, 301420u - 285037u + 1);
  const uint64_t keys = range(1).last + keys3;
  EXPECT_EQ(s.judgement.keys_hashed, keys);
  EXPECT_EQ(s.judgement.collisions, 4u);
  EXPECT_DOUBLE_EQ(s.judgement.expected, std::ldexp(static_cast<double>(keys), -48));
  // P(X >= 4) for a tiny lambda is lambda^4 / 4! to first order.
  EXPECT_NEAR(s.judgement.log_chance, 4 * std::log(s.judgement.expected) - std::log(24.0), 1e-6);
  EXPECT_EQ(outcome_of(s.summary, s.judgement), Outcome::excess);
  // Collisions on one axis: slice 3's come after both finished slices.
  ASSERT_EQ(s.summary.collisions.size(), 4u);
  EXPECT_EQ(s.summary.collisions[2].point, range(1).last + counter_in(3, 100) - range(3).first + 1);
  EXPECT_EQ(format_runs(complete_slices(s.summary)), "0-1");
  EXPECT_EQ(format_runs(missing_slices(s.summary)), "2, 4-5, 7");

  const std::string report = format_log_report("finishing_search", s.logs, s.summary, s.judgement);
  for (const std::string& part :
       {std::string("  logs                4 slice logs of finishing_search ("),
        std::string("  slices              2 complete, 2 cut short, 4 missing, of 8\n"),
        "  keys hashed         " + group_digits(keys) + " (",
        std::string("  collisions          4\n"), std::string("complete: slices 0-1\n"),
        "cut short: slice 3 (log0) reached key " + group_digits(range(3).first + keys3 - 1) + " of keys " +
            group_digits(range(3).first) + " to " + group_digits(range(3).last) + ": " + group_digits(keys3) +
            " of " + group_digits(range(3).last - range(3).first + 1) + " keys (",
        std::string("cut short: slice 6 (log3) hashed nothing of keys"), std::string("missing: slices 2, 4-5, 7\n"),
        std::string("significant from "), std::string(" collision in slice and key order (numbered ")})
    EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
}

TEST(MergedSearch, MissingSlicesOfAMillionAsRuns) {
  const uint64_t n = 1000000;
  auto header_only = [&](uint64_t k) { return slice_log(k, 0, {}, "collide_aes", n, kEnumerationKeys); };
  const ReadSearch s = read_search({header_only(0), header_only(999999), header_only(5), header_only(6)});
  EXPECT_EQ(format_runs(missing_slices(s.summary)), "1-4, 7-999998");
  EXPECT_EQ(outcome_of(s.summary, s.judgement), Outcome::no_verdict);  // no key hashed
}

TEST(MergedSearch, RefusesLogsThatAreNotOneSearch) {
  const std::string whole = synthetic_log(1 << 20, {});
  struct Case {
    std::vector<std::string> logs;
    const char* message;
  } cases[] = {
      {{slice_log(2, 100), slice_log(1, 100), slice_log(2, range(2).last)},
       "log0 and log2 are both slice 2/8: give each slice's log once"},
      {{slice_log(1, 100), slice_log(2, 100, {}, "far_from_ideal_search")},
       "log0 is a slice of finishing_search, log1 of far_from_ideal_search"},
      {{slice_log(1, 100), slice_log(2, 100, {}, "finishing_search", 9)}, "log0 is slice 1/8, log1 slice 2/9"},
      {{slice_log(1, 100), slice_log(2, 100, {}, "finishing_search", 8, 760099)},
       "log0 counts 760098 keys in the whole search, log1 760099"},
      {{slice_log(1, 100), whole}, "log0 is a slice's log, log1 the log of a whole search"},
      {{whole, slice_log(1, 100)}, "log1 is a slice's log, log0 the log of a whole search"},
      {{whole, whole}, "log0 and log1 are both logs of a whole search"},
  };
  for (const Case& c : cases) {
    const std::string error = merge_refusal(c.logs);
    EXPECT_NE(error, "") << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// A slice that could not set up says nothing about the hash, and the sums
// then lack its keys: no verdict, and the report says which log.
TEST(MergedSearch, AFailedSliceGivesNoVerdict) {
  for (const char* failure : {"could not malloc", "could not start thread"}) {
    const ReadSearch s = read_search({slice_log(0, range(0).last), slice_log(1, 0) + failure + "\n"});
    EXPECT_EQ(outcome_of(s.summary, s.judgement), Outcome::no_verdict) << failure;
    const std::string report = format_log_report("t", s.logs, s.summary, s.judgement);
    EXPECT_NE(report.find("  verdict             no verdict: a slice's searcher could not"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string("note: the searcher printed \"") + failure + "\" 1 time in log1\n"),
              std::string::npos)
        << report;
  }
}

TEST(MergedSearch, OneWholeSearch) {
  const ReadSearch s = read_search({synthetic_log(1 << 20, {4096, 65536})});
  EXPECT_FALSE(s.summary.sliced);
  EXPECT_EQ(s.summary.total, kEnumerationKeys);
  EXPECT_EQ(s.judgement.keys_hashed, 1u << 20);
  ASSERT_EQ(s.summary.collisions.size(), 2u);
  EXPECT_EQ(s.summary.collisions[1].point, 65536u);
}

TEST(LogReportText, LabelColumnFitsTheLongestLabel) {
  // A million collisions: "chance of >= 1,000,000" is longer than the other labels.
  SearchSummary summary;
  summary.total = kEnumerationKeys;
  summary.keys_hashed = uint64_t{1} << 40;
  for (uint64_t i = 1; i <= 1000000; ++i) summary.collisions.push_back({i * 8, i * 8, i, 0});
  LogInput log;
  log.source = "run.log";
  const Judgement j = judge_search(summary);
  const std::string report = format_log_report("t", {log}, summary, j);
  const size_t chance = report.find("\n  chance of >= 1,000,000 ");
  ASSERT_NE(chance, std::string::npos) << report;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(report[chance + 26]))) << report;
  EXPECT_NE(report.find("\n  collisions" + std::string(13, ' ') + "1,000,000\n"), std::string::npos) << report;
}

TEST(LogReportText, Ordinals) {
  const std::pair<uint64_t, const char*> cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},    {4, "4th"},
                                                    {11, "11th"}, {12, "12th"}, {13, "13th"},  {21, "21st"},
                                                    {102, "102nd"}, {111, "111th"}, {1000, "1,000th"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(ordinal(n), text);
}

}  // namespace
