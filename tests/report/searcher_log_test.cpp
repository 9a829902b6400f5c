// Reading searcher output: what each line proves, and the faults a reader
// must refuse rather than count.
#include "report/searcher_log.h"

#include <gtest/gtest.h>

#include "tests/report/synthetic_log.h"

namespace {

TEST(SearcherLog, ProgressLinesGiveEachWorkersPoint) {
  // Worker t's counter is n + t at key n, so its line for 2^f is key 2^f - t.
  LogState state;
  ASSERT_TRUE(read_log_text(state, synthetic_log(1 << 10, {}))) << state.error;
  // With the log ending at 2^10, worker 3's last line stands for key 1024 - 3 = 1021, and worker
  // 0's for key 1024, which is the furthest point.
  for (int t = 0; t < kWorkerCount; ++t) {
    EXPECT_EQ(state.last_exponent[t], 10) << t;
    EXPECT_EQ(state.worker_point[t], (1u << 10) - t) << t;
  }
  EXPECT_EQ(state.furthest_point, 1u << 10);
  // Eight workers each print one line for every exponent from 3 to 10, eight lines apiece.
  EXPECT_EQ(state.searcher_lines, 8u * 8u);
}

// Points and numbers are kept in the order of the lines, unsorted: number 2 at 64 may come before
// number 1 at 40.
TEST(SearcherLog, CollisionLinesAndTheirNumbers) {
  LogState state;
  const std::string text = progress_line(3, 7) + "\n" + collision_line(64, 2) + "\n" + collision_line(40, 1) + "\n";
  ASSERT_TRUE(read_log_text(state, text)) << state.error;
  EXPECT_EQ(state.collision_points, (std::vector<uint64_t>{64, 40}));
  EXPECT_EQ(state.collision_numbers, (std::vector<uint64_t>{2, 1}));
  EXPECT_EQ(state.furthest_point, 64u);  // beyond worker 7's progress line at key 1
}

// The one progress line proves only key 8; "all done" moves the furthest point to the end of the
// enumeration.
TEST(SearcherLog, AllDoneMeansTheWholeEnumeration) {
  LogState state;
  ASSERT_TRUE(read_log_text(state, progress_line(3, 0) + "\nall done\n")) << state.error;
  EXPECT_TRUE(state.all_done);
  EXPECT_EQ(state.furthest_point, kEnumerationKeys);
}

TEST(SearcherLog, WindowsLineEndsAndAnyChunkingReadAlike) {
  const std::vector<uint64_t> collisions = {1024, 4096};
  LogState unix_state, windows_state, bytewise_state;
  ASSERT_TRUE(read_log_text(unix_state, synthetic_log(1 << 13, collisions)));
  ASSERT_TRUE(read_log_text(windows_state, synthetic_log(1 << 13, collisions, "\r\n"))) << windows_state.error;
  const std::string text = synthetic_log(1 << 13, collisions);
  // The splitter carries an unfinished line from one call to the next, so one splitter must serve
  // the whole log. Single bytes are the smallest chunks, splitting every line at every place, and
  // end_log_bytes must follow the last of them.
  LineSplitter splitter;
  for (char c : text) ASSERT_TRUE(feed_log_bytes(bytewise_state, splitter, std::string_view(&c, 1), false));
  ASSERT_TRUE(end_log_bytes(bytewise_state, splitter, false));
  for (const LogState* s : {&windows_state, &bytewise_state}) {
    EXPECT_EQ(s->furthest_point, unix_state.furthest_point);
    EXPECT_EQ(s->collision_points, unix_state.collision_points);
    EXPECT_EQ(s->searcher_lines, unix_state.searcher_lines);
    // Lines count from 1, so 0 means that no line was cut short.
    EXPECT_EQ(s->cut_short_line, 0u);
  }
}

// A valid start that each bad line below follows, as line 3.
const std::string kStart = progress_line(3, 0) + "\n" + progress_line(3, 1) + "\n";

// A progress line must agree with itself and with its worker's earlier lines. 2^4 keys cover 2^7
// pairs, so 2^8 is refused, and threads run from 0 to 7. After kStart, worker 0 must go on with
// 2^4, so 2^5 is a gap; worker 1's second 2^3 is a repeat; worker 2, silent so far, must begin
// with 2^3.
TEST(SearcherLog, RefusesLinesNoSearcherPrints) {
  struct Case {
    std::string line;
    const char* message;
    bool skippable;  // an unknown line, which --skip-unknown passes over
  } cases[] = {
      {"hello", "not a line that a searcher prints", true},
      {"", "not a line that a searcher prints", true},
      {"count 2^^3, covered 2^^5 key pairs (thread 0) ", "not a line that a searcher prints", true},
      {std::string(5000, 'c'), "not a line that a searcher prints", true},
      {"count 2^^3, covered", "an incomplete searcher line", true},
      {"count 2^^3, covered 2^^5 key pairs (thread 8)", "a progress line with numbers no searcher prints", false},
      {"count 2^^4, covered 2^^8 key pairs (thread 0)", "a progress line with numbers no searcher prints", false},
      {"count 2^^52, covered 2^^80 key pairs (thread 2)", "a progress line with numbers no searcher prints", false},
      {"count 2^^5, covered 2^^9 key pairs (thread 0)", "its next progress line would be 2^^4", false},
      {"count 2^^3, covered 2^^5 key pairs (thread 1)", "its next progress line would be 2^^4", false},
      {"count 2^^4, covered 2^^7 key pairs (thread 2)", "its next progress line would be 2^^3", false},
      {"Keys being hashed 12; Number of Collisions: 1 ...", "a collision line with numbers no searcher prints", false},
      {"Keys being hashed 0; Number of Collisions: 1 ...", "a collision line with numbers no searcher prints", false},
      {"Keys being hashed -8; Number of Collisions: 1 ...", "a collision line with numbers no searcher prints", false},
      {"Keys being hashed 16; Number of Collisions: 0 ...", "a collision line with numbers no searcher prints", false},
      {"Keys being hashed 99999999999999999999; Number of Collisions: 1 ...",
       "a collision line with numbers no searcher prints", false},
      {"Keys being hashed 2791840427095848; Number of Collisions: 1 ...",
       "a collision line with numbers no searcher prints", false},
  };
  for (const Case& c : cases) {
    LogState state;
    EXPECT_FALSE(read_log_text(state, kStart + c.line + "\n" + progress_line(4, 0) + "\n")) << c.line;
    EXPECT_EQ(state.error.rfind("line 3: ", 0), 0u) << state.error;
    EXPECT_NE(state.error.find(c.message), std::string::npos) << c.line.substr(0, 80) << ": " << state.error;

    LogState skipping;
    // Skipping covers only text that does not read as a full searcher line. A line of the right
    // form with impossible numbers is refused even then.
    EXPECT_EQ(read_log_text(skipping, kStart + c.line + "\n" + progress_line(4, 0) + "\n", true), c.skippable)
        << c.line << ": " << skipping.error;
    if (c.skippable) {
      EXPECT_EQ(skipping.skipped_lines, 1u);
      EXPECT_EQ(skipping.last_exponent[0], 4);  // the lines after it still count
    }
  }
}

TEST(SearcherLog, NothingAfterAllDone) {
  LogState state;
  EXPECT_FALSE(read_log_text(state, kStart + "all done\n" + progress_line(4, 0) + "\n"));
  EXPECT_EQ(state.error.rfind("line 4: ", 0), 0u) << state.error;
}

// A last line without its "\n" may have lost characters, so it is noted by number and adds
// nothing: the state stays as kStart left it, with two lines and worker 0 at 2^3. A lone "\r" does
// not end a line, and "al" passes as the start of "all done".
TEST(SearcherLog, CutShortLastLineIsNotUsed) {
  struct Case {
    std::string last;
  } cases[] = {
      {"count 2^^4, covered 2^^7 key pa"},
      {"count 2^^4, covered 2^^7 key pairs (thread 0)"},  // reads whole, but its line end never came
      {collision_line(16, 1)},
      {"Keys being hashed 16"},
      {"al"},
      {"count 2^^4, covered 2^^7 key pairs (thread 0)\r"},
  };
  for (const Case& c : cases) {
    LogState state;
    ASSERT_TRUE(read_log_text(state, kStart + c.last)) << c.last << ": " << state.error;
    EXPECT_EQ(state.cut_short_line, 3u) << c.last;
    EXPECT_EQ(state.searcher_lines, 2u) << c.last;
    EXPECT_TRUE(state.collision_points.empty()) << c.last;
    EXPECT_EQ(state.last_exponent[0], 3) << c.last;
  }
  // An unterminated last line that is no searcher line is still refused.
  LogState garbage;
  // "oops" begins no searcher line, so it cannot be one cut short.
  EXPECT_FALSE(read_log_text(garbage, kStart + "oops"));
  EXPECT_EQ(garbage.error.rfind("line 3: not a line", 0), 0u) << garbage.error;
}

// These faults concern the log as a whole, so their messages carry no "line N: " prefix. Skipping
// every line, or having just one cut-short line, leaves nothing to report on.
TEST(SearcherLog, EmptyAndSearcherlessLogs) {
  struct Case {
    std::string text;
    bool skip_unknown;
    const char* error;
  } cases[] = {
      {"", false, "the log is empty"},
      {"hello\nworld\n", true, "the log holds no complete searcher line"},
      {"count 2^^3, cov", false, "the log holds no complete searcher line"},
  };
  for (const Case& c : cases) {
    LogState state;
    EXPECT_FALSE(read_log_text(state, c.text, c.skip_unknown));
    EXPECT_EQ(state.error, c.error);
  }
}

}  // namespace
