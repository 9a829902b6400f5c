// The status page's parts: the times files, the slice map and its grouping,
// the speed and time left, and the dates and durations it prints; on a page,
// the cells' shares complete, the time left of a run that has stopped, the
// script allowed by its digest, and collide_pairs' verdict beside the
// table's (read back from either report's verdict).
#include <gtest/gtest.h>

#include <numeric>
#include <regex>

#include "lib/log_report/log_report_text.h"
#include "lib/log_report/slice_times.h"
#include "lib/log_report/status_page.h"
#include "lib/pairs_merge/pairs_report.h"
#include "lib/report_common/format.h"
#include "lib/report_common/sha256.h"
#include "testkit/logs/synthetic_log.h"

namespace {

constexpr uint64_t kTotal = 1'000'000;

// Slice k of n ended at `end_point` (its last key or beyond: complete).
std::string slice_log(uint64_t k, uint64_t n, uint64_t end_point, uint64_t total = kTotal) {
  return synthetic_slice_log({"test_search", k, n, total, end_point, {}});
}
uint64_t slice_last(uint64_t k, uint64_t n) { return (k + 1) * kTotal / n; }
std::string header_only(uint64_t k, uint64_t n) {
  const std::string log = slice_log(k, n, 0);
  return log.substr(0, log.find('\n') + 1);
}

SliceTimes ran(int64_t start, int64_t end) { return {true, true, start, end}; }
SliceTimes running(int64_t start) { return {true, false, start, 0}; }

TEST(SliceTimes, Format) {
  struct Case {
    const char* text;
    bool reads, has_end;
    int64_t start, end;
  };
  const Case cases[] = {
      {"start 1766610000\n", true, false, 1766610000, 0},
      {"start 1766610000\nend 1766613600\n", true, true, 1766610000, 1766613600},
      {"start 1766610000\nend 1766610000\n", true, true, 1766610000, 1766610000},
      {"start 1766613600\nend 1766610000\n", false, false, 0, 0},  // ends before it starts
      {"start 1766610000", false, false, 0, 0},                    // no newline: cut short while written
      {"start 1766610000\nend 1766613600", false, false, 0, 0},
      {"start 1766610000\nend 1766613600\nend 1766613601\n", false, false, 0, 0},
      {"start -1766610000\n", false, false, 0, 0},
      {"start 1766610000\r\n", false, false, 0, 0},
      {"end 1766613600\n", false, false, 0, 0},
      {"", false, false, 0, 0},
      {"start 1234567890123456789\n", false, false, 0, 0},  // beyond 18 digits
      // A clock never set, and times no clock gives: from 2000 to 9999 only.
      {"start 0\n", false, false, 0, 0},
      {"start 0\nend 1766613600\n", false, false, 0, 0},
      {"start 946684799\n", false, false, 0, 0},
      {"start 946684800\n", true, false, 946684800, 0},
      {"start 1766610000\nend 253402300799\n", true, true, 1766610000, 253402300799},
      {"start 1766610000\nend 253402300800\n", false, false, 0, 0},
      {"start 999999999999999999\n", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SliceTimes t;
    EXPECT_EQ(parse_slice_times(c.text, t), c.reads) << c.text;
    EXPECT_EQ(t.known, c.reads) << c.text;
    EXPECT_EQ(t.has_end, c.has_end) << c.text;
    EXPECT_EQ(t.start, c.start) << c.text;
    EXPECT_EQ(t.end, c.end) << c.text;
  }
  EXPECT_EQ(times_path_for("dir/collide_aes.slice-3-of-8.log"), "dir/collide_aes.slice-3-of-8.times");
  EXPECT_EQ(times_path_for("collide_aes.txt"), "");
  EXPECT_EQ(times_path_for(".log"), "");
}

// Every state, and how the times decide between a slice that runs and one
// that failed to start.
TEST(SliceMap, StatesOfOneSlicePerCell) {
  const uint64_t n = 7;
  ReadSearch r = read_search({slice_log(0, n, kTotal), slice_log(1, n, slice_last(1, n) - 5000), header_only(2, n),
                              header_only(3, n), slice_log(5, n, kTotal), header_only(6, n) + "could not malloc\n"});
  const std::vector<SliceTimes> times = {ran(0, 10), ran(0, 5), running(8), ran(3, 4), {}, running(9)};
  const std::vector<MapCell> cells = slice_map(r.logs, r.summary, times);
  const SliceState expected[] = {SliceState::complete, SliceState::cut, SliceState::cut, SliceState::failed,
                                 SliceState::missing, SliceState::complete, SliceState::failed};
  ASSERT_EQ(cells.size(), n);
  for (uint64_t k = 0; k < n; ++k) {
    EXPECT_EQ(cells[k].first, k);
    EXPECT_EQ(cells[k].last, k);
    EXPECT_EQ(cells[k].worst, expected[k]) << "slice " << k;
    EXPECT_EQ(cells[k].count[static_cast<int>(expected[k])], 1u) << "slice " << k;
  }
  EXPECT_TRUE(cells[2].running);   // started, not ended, nothing hashed yet
  EXPECT_FALSE(cells[3].running);  // ended having hashed nothing
  EXPECT_FALSE(cells[6].running);  // its searcher failed, whatever the times say
}

TEST(SliceMap, GroupsNeighboursIntoAtMostTenThousandCells) {
  struct Case {
    uint64_t n, cells, per_cell;
  };
  for (const Case c : {Case{10000, 10000, 1}, Case{10001, 5001, 2}, Case{25000, 8334, 3}, Case{1000000, 10000, 100}}) {
    // Slices 0 and n-1 present: 0 cut, n-1 complete; 100 keys a slice at least.
    const uint64_t total = 100'000'000;
    ReadSearch r = read_search({slice_log(0, c.n, 10, total), slice_log(c.n - 1, c.n, total, total)});
    const std::vector<MapCell> cells = slice_map(r.logs, r.summary, {SliceTimes{}, SliceTimes{}});
    ASSERT_EQ(cells.size(), c.cells) << c.n;
    uint64_t next = 0, held[kSliceStateCount] = {};
    for (const MapCell& cell : cells) {
      ASSERT_EQ(cell.first, next) << c.n;
      EXPECT_LE(cell.last - cell.first + 1, c.per_cell);
      const uint64_t sum = std::accumulate(std::begin(cell.count), std::end(cell.count), uint64_t{0});
      EXPECT_EQ(sum, cell.last - cell.first + 1);
      for (int s = 0; s < kSliceStateCount; ++s) held[s] += cell.count[s];
      next = cell.last + 1;
    }
    EXPECT_EQ(next, c.n);
    EXPECT_EQ(cells.front().last - cells.front().first + 1, c.per_cell);
    EXPECT_EQ(held[static_cast<int>(SliceState::cut)], 1u);
    EXPECT_EQ(held[static_cast<int>(SliceState::complete)], 1u);
    EXPECT_EQ(held[static_cast<int>(SliceState::missing)], c.n - 2);
    // A cell takes the worst it holds: cut beats missing, missing beats complete.
    EXPECT_EQ(cells.front().worst, SliceState::cut);
    EXPECT_EQ(cells.back().worst,
              cells.back().first == cells.back().last ? SliceState::complete : SliceState::missing);
  }
}

TEST(SpeedFigures, RatesAndTimeLeftFromTheTimesAlone) {
  const uint64_t n = 10;
  // Slices 0-2 complete, side by side in pairs; 3 cut short and ended; 4 runs; 5 has no times.
  ReadSearch r = read_search({slice_log(0, n, kTotal), slice_log(1, n, kTotal), slice_log(2, n, kTotal),
                              slice_log(3, n, slice_last(3, n) - 50000), slice_log(4, n, slice_last(4, n) - 90000),
                              slice_log(5, n, kTotal)});
  const std::vector<SliceTimes> times = {ran(1000, 1100), ran(1000, 1110), ran(1100, 1200), ran(1110, 1130),
                                         running(1130), {}};
  const SpeedFigures f = speed_figures(r.logs, r.summary, times);
  EXPECT_EQ(f.timed, 5u);
  EXPECT_EQ(f.ended, 4u);
  EXPECT_EQ(f.running, 1u);
  EXPECT_EQ(f.span_start, 1000);
  EXPECT_EQ(f.span_end, 1200);
  EXPECT_EQ(f.latest, 1200);
  const uint64_t ended_keys = r.summary.slices[0].keys_hashed + r.summary.slices[1].keys_hashed +
                              r.summary.slices[2].keys_hashed + r.summary.slices[3].keys_hashed;
  EXPECT_EQ(f.ended_keys, ended_keys);
  EXPECT_DOUBLE_EQ(f.keys_per_second, static_cast<double>(ended_keys) / 200.0);
  EXPECT_DOUBLE_EQ(f.slices_per_hour, 3.0 / 200.0 * 3600.0);
  // The chart spreads every ended slice's keys over its own time: none lost or made up.
  ASSERT_EQ(f.rate.size(), static_cast<size_t>(kRateBins));
  const double charted = std::accumulate(f.rate.begin(), f.rate.end(), 0.0) * 200.0 / kRateBins;
  EXPECT_NEAR(charted, static_cast<double>(ended_keys), 1e-6 * static_cast<double>(ended_keys));
  // Completions at 1100, 1110, 1200: two gaps in 100 s. Four slices are
  // complete (slice 5, untimed, too): six left.
  ASSERT_TRUE(f.time_left_known);
  EXPECT_DOUBLE_EQ(f.recent_per_second, 2.0 / 100.0);
  EXPECT_DOUBLE_EQ(f.seconds_left, 6.0 / (2.0 / 100.0));

  // One completion alone gives its own pace; none gives no time left.
  const SpeedFigures one = speed_figures(r.logs, r.summary, {ran(0, 40), {}, {}, {}, {}, {}});
  EXPECT_DOUBLE_EQ(one.recent_per_second, 1.0 / 40.0);
  const SpeedFigures none = speed_figures(r.logs, r.summary, {{}, {}, {}, ran(0, 40), running(50), {}});
  EXPECT_FALSE(none.time_left_known);
  EXPECT_EQ(none.ended, 1u);
  EXPECT_EQ(speed_figures(r.logs, r.summary, std::vector<SliceTimes>(6)).timed, 0u);
}

std::string page_of(const ReadSearch& r, const std::vector<SliceTimes>& times, const std::string& pairs_report = "") {
  StatusPage page{"a title", &r.logs, &r.summary, &r.judgement, "the report", "<svg></svg>", times, 0, pairs_report};
  return render_status_page(page);
}

TEST(StatusPage, CellsOfManySlicesShowTheirShareComplete) {
  // 20,000 slices, two a cell: slice 1 complete beside a missing slice 0,
  // slices 2 and 3 both complete, slice 5 cut short beside a missing 4.
  const uint64_t n = 20000, total = 100'000'000;
  ReadSearch r = read_search({slice_log(1, n, total, total), slice_log(2, n, total, total),
                              slice_log(3, n, total, total), slice_log(5, n, 5 * total / n + 10, total)});
  const std::string page = page_of(r, std::vector<SliceTimes>(4));
  EXPECT_NE(page.find("<span class=\"s-missing q5\" data-first=\"0\" data-last=\"1\""), std::string::npos);
  EXPECT_NE(page.find("<span class=\"s-complete\" data-first=\"2\" data-last=\"3\""), std::string::npos);
  EXPECT_NE(page.find("<span class=\"s-cut\" data-first=\"4\" data-last=\"5\""), std::string::npos);
  EXPECT_NE(page.find("3 of 20,000 slices complete (0.015 %)"), std::string::npos);
  // The bar gives each state its share, the few complete slices at least kBarLeast.
  EXPECT_NE(page.find("width=\"8\" height=\"14\" fill=\"#0072b2\" data-share=\"complete\""), std::string::npos) << page;
}

TEST(StatusPage, TimeLeftOfARunWithNoSliceRunningHasNoDate) {
  const uint64_t n = 10;
  ReadSearch r = read_search({slice_log(0, n, kTotal), slice_log(1, n, kTotal), slice_log(2, n, 10)});
  const std::string stopped = page_of(r, {ran(1000, 1100), ran(1000, 1200), ran(1100, 1300)});
  EXPECT_NE(stopped.find("no slice is running now; the 8 slices not complete would take about"), std::string::npos);
  EXPECT_EQ(stopped.find("done about"), std::string::npos);
  const std::string running_page = page_of(r, {ran(1000, 1100), ran(1000, 1200), running(1100)});
  EXPECT_NE(running_page.find("done about"), std::string::npos);
  EXPECT_EQ(running_page.find("no slice is running now"), std::string::npos);
}

TEST(StatusPage, TheScriptIsAllowedByItsDigestAlone) {
  ReadSearch r = read_search({slice_log(0, 2, kTotal)});
  const std::string page = page_of(r, {SliceTimes{}});
  const size_t open = page.find("<script>") + std::string("<script>").size(), close = page.find("</script>");
  ASSERT_LT(open, close);
  const Sha256Digest digest = sha256(std::string_view(page).substr(open, close - open));
  EXPECT_NE(page.find("script-src 'sha256-" + base64(digest.data(), digest.size()) + "';"), std::string::npos);
  EXPECT_EQ(page.find("script-src 'unsafe-inline'"), std::string::npos);
  EXPECT_EQ(page.find("<script", close), std::string::npos) << "one script";
  EXPECT_TRUE(is_collide_report_status_page(page));
}

// Both reports' verdict texts read back as the outcome their writer meant,
// and the page shows collide_pairs' beside the table's.
TEST(StatusPage, CollidePairsVerdictBesideTheTables) {
  PairsResult pairs;
  pairs.searcher = "test_search";
  pairs.n = 2;
  pairs.total = kTotal;
  pairs.bits = 8;
  PairsJudgement j = judge_pairs(pairs);
  EXPECT_EQ(outcome_of_verdict_text(pairs_verdict_text(pairs, j)), Outcome::no_verdict);
  j.keys_covered = 1000;
  EXPECT_EQ(outcome_of_verdict_text(pairs_verdict_text(pairs, j)), Outcome::like_ideal);
  j.full.excess = true;
  EXPECT_EQ(outcome_of_verdict_text(pairs_verdict_text(pairs, j)), Outcome::excess);
  ReadSearch r = read_search({slice_log(0, 2, kTotal)});
  EXPECT_EQ(outcome_of_verdict_text(verdict_text(r.logs, r.summary, r.judgement)), outcome_of(r.summary, r.judgement));

  pairs.files.push_back({"test_search.slice-0-of-2.pairs", 0, 1, kTotal / 2, {}});
  const std::string report = format_pairs_report("test_search", pairs, j);
  EXPECT_EQ(field_of_report(report, "verdict"), pairs_verdict_text(pairs, j));
  const std::string page = page_of(r, {SliceTimes{}}, report);
  EXPECT_NE(page.find("<p id=\"pairs-verdict\" class=\"v-excess\" data-outcome=\"excess\">"), std::string::npos);
  EXPECT_NE(page.find("<section id=\"pairs\">"), std::string::npos);
  EXPECT_EQ(page_of(r, {SliceTimes{}}).find("id=\"pairs-verdict\""), std::string::npos);
}

TEST(StatusPageFormats, DatesAndDurations) {
  const std::pair<int64_t, const char*> dates[] = {
      {0, "1970-01-01 00:00:00 UTC"},          {-1, "1969-12-31 23:59:59 UTC"},
      {951782400, "2000-02-29 00:00:00 UTC"},  {1766610000, "2025-12-24 21:00:00 UTC"},
      {4107542399, "2100-02-28 23:59:59 UTC"}, {4107542400, "2100-03-01 00:00:00 UTC"}};
  for (const auto& [seconds, text] : dates) EXPECT_EQ(format_utc(seconds), text) << seconds;
  const std::pair<double, const char*> durations[] = {{0, "0 s"},          {59.4, "59 s"},       {60, "1 min"},
                                                      {3599, "60 min"},    {3600, "1 h 00 min"}, {7322, "2 h 02 min"},
                                                      {172799, "47 h 59 min"}, {183600, "2 d 3 h"}, {-5, "0 s"}};
  for (const auto& [seconds, text] : durations) EXPECT_EQ(format_duration(seconds), text) << seconds;
}

}  // namespace
