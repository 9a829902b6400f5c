// Reading searcher output: what each line proves, and the faults a reader
// must refuse rather than count.
#include "lib/log_report/searcher_log.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lib/keys/key_position.h"

#include "testkit/logs/synthetic_log.h"

namespace {

// synthetic_log writes a line for each power of two from 2^3 to its end point for each of the
// eight workers, so ending at 2^10 gives 8 exponents times 8 workers, 64 lines. Worker 0 stands at
// key 1024 and worker 7 at 1017, and the furthest point is the largest of these.
TEST(SearcherLog, ProgressLinesGiveEachWorkersPoint) {
  // Worker t's counter is n + t at key n, so its line for 2^f is key 2^f - t.
  LogState state;
  ASSERT_TRUE(read_log_text(state, synthetic_log(1 << 10, {}))) << state.error;
  for (int t = 0; t < kThreadCount; ++t) {
    EXPECT_EQ(state.last_exponent[t], 10) << t;
    EXPECT_EQ(state.worker_point[t], (1u << 10) - t) << t;
  }
  EXPECT_EQ(state.furthest_point, 1u << 10);
  EXPECT_EQ(state.searcher_lines, 8u * 8u);
}

// One worker's lines are enough to let a collision through. Worker 7 has printed 2^5 and would
// print next at counter 64, so counters 56 and 40 may both come from it before that line. Its
// lines start at 2^3 because a worker's sequence may not begin later.
TEST(SearcherLog, CollisionLinesAndTheirNumbers) {
  LogState state;
  const std::string text = progress_line(3, 7) + "\n" + progress_line(4, 7) + "\n" + progress_line(5, 7) + "\n" +
                           collision_line(56, 2) + "\n" + collision_line(40, 1) + "\n";
  ASSERT_TRUE(read_log_text(state, text)) << state.error;
  ASSERT_EQ(state.collisions.size(), 2u);
  // Collisions stay in the order they were printed: counter 56 with number 2 comes before counter
  // 40 with number 1. Neither the counters nor the numbers have to rise from line to line.
  EXPECT_EQ(state.collisions[0].counter, 56u);
  EXPECT_EQ(state.collisions[0].number, 2u);
  EXPECT_EQ(state.collisions[1].counter, 40u);
  EXPECT_EQ(state.furthest_point, 56u);  // beyond worker 7's progress line at key 25
}

// "all done" is checked against the progress lines, not believed on its own. Once accepted, it
// moves the furthest point and the keys reached to the full key count, while keys_proven stays at
// the last power of two that the workers printed, 2^51.
TEST(SearcherLog, AllDoneOnlyWhereEveryWorkerFinished) {
  // Every worker's counter ends at the key count + t, past 2^51.
  const std::string finished = synthetic_log(kEnumerationKeys, {});
  LogState state;
  ASSERT_TRUE(read_log_text(state, finished + "all done\n")) << state.error;
  EXPECT_TRUE(state.all_done);
  EXPECT_EQ(state.furthest_point, kEnumerationKeys);
  EXPECT_EQ(keys_reached(state), kEnumerationKeys);
  EXPECT_EQ(keys_proven(state), uint64_t{1} << 51);  // from the progress lines, not from "all done"

  // Leaves out a single line of the whole log, thread 6's last one. The refusal must then name
  // thread 6, which shows that the check goes through the threads and does not stop at thread 0.
  std::string one_short;
  for (int f = 3; f <= 51; ++f)
    for (int t = 0; t < kThreadCount; ++t)
      if (f < 51 || t != 6) one_short += progress_line(f, t) + "\n";
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"all done\n", "thread 0's progress lines stop before they begin, short of 2^^51"},
      {synthetic_log(uint64_t{1} << 31, {}) + "all done\n", "thread 0's progress lines stop at 2^^31, short of 2^^51"},
      {one_short + "all done\n", "thread 6's progress lines stop at 2^^50, short of 2^^51"},
  };
  for (const Case& c : cases) {
    LogState refused;
    EXPECT_FALSE(read_log_text(refused, c.text));
    EXPECT_NE(refused.error.find(c.message), std::string::npos) << refused.error;
  }
}

// The same log is read whole, with Windows line ends, and one byte at a time. The three states
// must agree, so neither a carriage return nor the place where a read happens to end may change
// the result.
TEST(SearcherLog, WindowsLineEndsAndAnyChunkingReadAlike) {
  const std::vector<uint64_t> collisions = {1024, 4096};
  LogState unix_state, windows_state, bytewise_state;
  ASSERT_TRUE(read_log_text(unix_state, synthetic_log(1 << 13, collisions)));
  ASSERT_TRUE(read_log_text(windows_state, synthetic_log(1 << 13, collisions, "\r\n"))) << windows_state.error;
  const std::string text = synthetic_log(1 << 13, collisions);
  // The splitter carries an unfinished line from one feed to the next, so one splitter has to
  // serve the whole log.
  LineSplitter splitter;
  // The view points at the loop's own copy of the character, gone after the iteration, so whatever
  // the splitter holds over must be a copy of its own.
  for (char c : text) ASSERT_TRUE(feed_log_bytes(bytewise_state, splitter, std::string_view(&c, 1), false));
  // Feeding alone can't tell a pause from the end of the log. This call settles what is still
  // held; here the text ends with a line end, so no line counts as cut short.
  ASSERT_TRUE(end_log_bytes(bytewise_state, splitter, false));
  for (const LogState* s : {&windows_state, &bytewise_state}) {
    EXPECT_EQ(s->furthest_point, unix_state.furthest_point);
    EXPECT_EQ(s->collisions.size(), unix_state.collisions.size());
    EXPECT_EQ(s->searcher_lines, unix_state.searcher_lines);
    EXPECT_EQ(s->cut_short_line, 0u);
  }
}

// A valid start that each bad line below follows, as line 3.
const std::string kStart = progress_line(3, 0) + "\n" + progress_line(3, 1) + "\n";

// Two groups are kept apart: text that is no complete searcher line, which skipping may pass over,
// and lines of a known form whose numbers or place are wrong, which are refused even when
// skipping. The start has threads 0 and 1 at 2^3 and thread 2 with no line yet, so the next
// exponent due is 2^4 for the first two and 2^3 for thread 2.
TEST(SearcherLog, RefusesLinesNoSearcherPrints) {
  struct Case {
    // The numbers follow rules the cases break one at a time. A progress line for 2^f covers
    // 2^(2f-1) pairs, so 2^4 goes with 2^7 and not 2^8. A collision counter is a positive multiple
    // of 8, which rules out 12, 0 and -8. 99999999999999999999 does not fit 64 bits, and
    // 2791840427095848 is the first multiple of 8 above the key count plus 7, the highest counter
    // a worker can have.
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
      {"Keys being hashed 8; Number of Collisions: 0 ...", "a collision line with numbers no searcher prints", false},
      {"Keys being hashed 99999999999999999999; Number of Collisions: 1 ...",
       "a collision line with numbers no searcher prints", false},
      {"Keys being hashed 2791840427095848; Number of Collisions: 1 ...",
       "a collision line with numbers no searcher prints", false},
      // Numbers as printf never prints them.
      {"count 2^^+3, covered 2^^5 key pairs (thread 2)", "a progress line with numbers no searcher prints", false},
      {"count 2^^3, covered 2^^5 key pairs (thread -0)", "a progress line with numbers no searcher prints", false},
      {"count 2^^03, covered 2^^5 key pairs (thread 2)", "a progress line with numbers no searcher prints", false},
      {"Keys being hashed 08; Number of Collisions: 1 ...", "a collision line with numbers no searcher prints", false},
      {"Keys being hashed 8; Number of Collisions: 01 ...", "a collision line with numbers no searcher prints", false},
      // No worker's progress reaches 2^4 yet: worker t's counter 16 would come after its line for 2^4.
      {"Keys being hashed 16; Number of Collisions: 1 ...", "beyond what every thread's progress lines so far reach",
       false},
      {"Keys being hashed 1048576; Number of Collisions: 1 ...",
       "beyond what every thread's progress lines so far reach", false},
      // Lines of a slice's log in a whole search.
      {"slice count 2^^0, counter 8 (thread 0)", "a slice's progress line in a log that does not begin with a slice",
       false},
      {"slice 0/2 of collide_aes: keys 1 to 1395920213547920 of 2791840427095840 (1395920213547920 keys)",
       "a slice's first line in the middle of a log", false},
  };
  for (const Case& c : cases) {
    LogState state;
    EXPECT_FALSE(read_log_text(state, kStart + c.line + "\n" + progress_line(4, 0) + "\n")) << c.line;
    // rfind with position 0 matches only at the start of the string, so this asks that the error
    // begins with the line number.
    EXPECT_EQ(state.error.rfind("line 3: ", 0), 0u) << state.error;
    // Only 80 characters of the line go into the failure message, because one case is 5000
    // characters long.
    EXPECT_NE(state.error.find(c.message), std::string::npos) << c.line.substr(0, 80) << ": " << state.error;

    LogState skipping;
    EXPECT_EQ(read_log_text(skipping, kStart + c.line + "\n" + progress_line(4, 0) + "\n", true), c.skippable)
        << c.line << ": " << skipping.error;
    if (c.skippable) {
      EXPECT_EQ(skipping.skipped_lines, 1u);
      EXPECT_EQ(skipping.last_exponent[0], 4);  // the lines after it still count
    }
  }
}

// The added collision line is well formed with a counter in range, so its place after "all done"
// is what gets it refused.
TEST(SearcherLog, NothingAfterAllDone) {
  LogState state;
  const std::string finished = synthetic_log(kEnumerationKeys, {}) + "all done\n";
  EXPECT_FALSE(read_log_text(state, finished + collision_line(8, 1) + "\n"));
  // The count of line ends is also the number of the "all done" line, so the error must name the
  // line after it.
  const uint64_t lines = static_cast<uint64_t>(std::count(finished.begin(), finished.end(), '\n'));
  EXPECT_EQ(state.error, "line " + std::to_string(lines + 1) +
                             ": searcher output after \"all done\": is this more than one run?");
}

// A last line without its line end is noted by number and otherwise ignored, even when its text
// looks complete, since more characters might have followed. It is not a fault: reading succeeds
// and the state holds just what the two lines of the start gave.
TEST(SearcherLog, CutShortLastLineIsNotUsed) {
  struct Case {
    std::string last;
  } cases[] = {
      {"count 2^^4, covered 2^^7 key pa"},
      {"count 2^^4, covered 2^^7 key pairs (thread 0)"},  // reads whole, but its line end never came
      {collision_line(8, 1)},
      {"Keys being hashed 8"},
      {"al"},
      {"count 2^^4, covered 2^^7 key pairs (thread 0)\r"},
      {"all done"},  // complete only with its line end
  };
  for (const Case& c : cases) {
    LogState state;
    ASSERT_TRUE(read_log_text(state, kStart + c.last)) << c.last << ": " << state.error;
    EXPECT_EQ(state.cut_short_line, 3u) << c.last;
    EXPECT_EQ(state.searcher_lines, 2u) << c.last;
    EXPECT_TRUE(state.collisions.empty()) << c.last;
    // Several of the cut lines say 2^4 for thread 0; the exponent staying at 3 shows that they
    // were not applied.
    EXPECT_EQ(state.last_exponent[0], 3) << c.last;
    EXPECT_FALSE(state.all_done) << c.last;
  }
  // An unterminated last line that is no searcher line is still refused.
  LogState garbage;
  // Being cut short excuses only text that could be the beginning of a searcher line. "oops"
  // begins none, so the missing line end does not help it.
  EXPECT_FALSE(read_log_text(garbage, kStart + "oops"));
  EXPECT_EQ(garbage.error.rfind("line 3: not a line", 0), 0u) << garbage.error;
}

// A searcher that never started, or was stopped before its first line end,
// leaves a log that holds nothing: no fault, and no kind yet. Unknown lines
// alone are a fault even when skipped.
TEST(SearcherLog, EmptyAndSearcherlessLogs) {
  struct Case {
    std::string text;
    bool skip_unknown;
    const char* error;  // "" for a log that holds nothing
    uint64_t cut_short_line;
  } cases[] = {
      {"", false, "", 0},
      {"count 2^^3, cov", false, "", 1},
      {"slice 3/4 of finishing_search: keys 5", false, "", 1},
      {"hello\nworld\n", true, "the log holds no complete searcher line", 0},
  };
  for (const Case& c : cases) {
    LogState state;
    // Success is expected exactly where the case gives no error text, so one field serves both
    // checks.
    EXPECT_EQ(read_log_text(state, c.text, c.skip_unknown), *c.error == '\0') << c.text;
    EXPECT_EQ(state.error, c.error) << c.text;
    // The kind is settled by a complete searcher line. Even a cut line that begins with "slice
    // 3/4" leaves it undecided.
    EXPECT_EQ(state.kind, LogKind::undecided) << c.text;
    EXPECT_EQ(state.cut_short_line, c.cut_short_line) << c.text;
  }
}

}  // namespace

namespace {

// A small enumeration (40-bit keys) cut in four, as a test searcher runs it.
constexpr uint64_t kSmallTotal = 760098;
// Slices count from 0, so 1 of 4 is the second quarter. Its first key is 760098 / 4 rounded down
// plus 1, 190025, and its last is 2 * 760098 / 4, 380049.
const SliceRange kSlice1 = slice_range(1, 4, kSmallTotal);  // keys 190025 to 380049

// Takes the range and the key count separately instead of working them out, so that a test can
// write a line whose numbers disagree. The result already ends with a line end, unlike those of
// progress_line, collision_line and slice_count_line.
std::string header_line(const std::string& searcher, uint64_t k, uint64_t n, uint64_t first, uint64_t last,
                        uint64_t total, uint64_t count) {
  return "slice " + std::to_string(k) + "/" + std::to_string(n) + " of " + searcher + ": keys " +
         std::to_string(first) + " to " + std::to_string(last) + " of " + std::to_string(total) + " (" +
         std::to_string(count) + " keys)\n";
}

// A slice's log has two sets of progress lines: those at powers of two of each worker's own count
// within the slice, and those at global powers of two. This log stops at key 270025, inside the
// slice, and its collision counter 195024 is a multiple of 8.
TEST(SliceLog, FirstLineRangeAndEachWorkersCount) {
  const SyntheticSlice slice{"finishing_search", 1, 4, kSmallTotal, kSlice1.first + 80000, {kSlice1.first + 4999}};
  LogState state;
  ASSERT_TRUE(read_log_text(state, synthetic_slice_log(slice))) << state.error;
  EXPECT_EQ(state.kind, LogKind::slice);
  EXPECT_EQ(state.slice.searcher, "finishing_search");
  EXPECT_EQ(state.first_key, kSlice1.first);
  EXPECT_EQ(state.last_key, kSlice1.last);
  // Each worker hashes one key in eight: 10,000 of the first 80,001, so its
  // last slice line is 2^13.
  for (int t = 0; t < kThreadCount; ++t) {
    // slice_lines counts lines, not the last exponent: 2^0 to 2^13 makes 14.
    EXPECT_EQ(state.slice_lines[t], 14) << t;
    // The global power of two 2^18 = 262144 falls inside those keys.
    EXPECT_EQ(state.last_exponent[t], 18) << t;
  }
  // The global line of worker 0 gives the furthest point. Its last slice line is for its 8192nd
  // key, 190032 + 8 * 8191 = 255560, which is lower, and the real stop at 270025 printed nothing.
  EXPECT_EQ(state.furthest_point, 262144u);
  EXPECT_EQ(keys_reached(state), 262144u - kSlice1.first + 1);
  // Proof rests on the slice lines alone: eight workers with at least 8192 keys each give 65536,
  // fewer than the 72120 keys reached.
  EXPECT_EQ(keys_proven(state), 8u * 8192u);
  ASSERT_EQ(state.collisions.size(), 1u);
  EXPECT_FALSE(state.all_done);

  // Ending the synthetic slice at its own last key completes it, so the reader sees "all done" and
  // counts the whole range, 190025 keys, as reached.
  LogState done;
  ASSERT_TRUE(read_log_text(done, synthetic_slice_log({"finishing_search", 1, 4, kSmallTotal, kSlice1.last, {}})))
      << done.error;
  EXPECT_TRUE(done.all_done);
  EXPECT_EQ(keys_reached(done), kSlice1.last - kSlice1.first + 1);
}

// A slice line must carry the counter its place implies. Worker 0 starts at 190032 and moves by 8,
// so its second key has 190040; worker 1 starts at position 190031, whose counter is again 190032.
// Collision counters may go 7 past the last key, to 380056, because a counter is key plus worker
// number.
TEST(SliceLog, RefusesWhatNoSliceOfTheSearchPrints) {
  const std::string header = header_line("finishing_search", 1, 4, kSlice1.first, kSlice1.last, kSmallTotal,
                                         kSlice1.last - kSlice1.first + 1);
  // Worker 0's first key of the slice: position 190032, counter 190032.
  const std::string start = header + slice_count_line(0, 190032, 0) + "\n";
  // The "all done" cases need both sets of lines. Thread 0 hashes 23,753 keys of this slice, so
  // its slice lines should run to 2^14; having its only global line, 2^18, does not make up for
  // stopping at 2^0.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {header_line("finishing_search", 1, 4, kSlice1.first + 1, kSlice1.last, kSmallTotal, kSlice1.last - kSlice1.first),
       "slice 1/4 of 760098 keys is keys 190025 to 380049, not 190026 to 380049"},
      {header_line("finishing_search", 1, 4, kSlice1.first, kSlice1.last, kSmallTotal, 5), "first line with numbers"},
      {header_line("finishing_search", 4, 4, kSlice1.first, kSlice1.last, kSmallTotal, 5), "first line with numbers"},
      {header_line("finishing_search", 0, 0, 1, 1, kSmallTotal, 1), "first line with numbers"},
      {header_line("finishing_search", 01, 4, kSlice1.first, kSlice1.last, kSmallTotal, 1).replace(6, 1, "01"),
       "first line with numbers"},
      {header_line("collide_aes", 0, 1, 1, kSmallTotal, kSmallTotal, kSmallTotal),
       "collide_aes walks 2791840427095840 keys, not 760098"},
      {start + slice_count_line(1, 190048, 0) + "\n", "thread 0's key 2^^1 of this slice has counter 190040, not 190048"},
      {start + slice_count_line(2, 190064, 0) + "\n", "reaches slice count 2^^2 where its next would be 2^^1"},
      {start + slice_count_line(0, 190033, 1) + "\n", "thread 1's key 2^^0 of this slice has counter 190032, not 190033"},
      {start + progress_line(17, 0) + "\n", "a progress line at key 131072, outside the slice (keys 190025 to 380049)"},
      {start + collision_line(190016, 1) + "\n", "outside the slice's counters 190025 to 380056"},
      {start + collision_line(380064, 1) + "\n", "outside the slice's counters 190025 to 380056"},
      {start + collision_line(190048, 1) + "\n", "beyond what every thread's progress lines so far reach"},
      {start + "all done\n", "\"all done\", but thread 0's progress lines stop before they begin"},
      {header + progress_line(18, 0) + "\n" + slice_count_line(0, 190032, 0) + "\nall done\n",
       "\"all done\", but thread 0's slice count lines stop at 2^^0"},
      {start + header, "a slice's first line in the middle of a log"},
  };
  for (const Case& c : cases) {
    LogState state;
    EXPECT_FALSE(read_log_text(state, c.text)) << c.text;
    EXPECT_NE(state.error.find(c.message), std::string::npos) << state.error;
  }
  // The cases above fail for the reason they name: the start itself is good.
  LogState good;
  // Counter 190032 is allowed where 190048 above is not: thread 0's line for 2^1 is due at 190040,
  // so it would have to come before any later counter.
  EXPECT_TRUE(read_log_text(good, start + collision_line(190032, 1) + "\n")) << good.error;
}

// A log re-encoded on its way to a file reads as the plain one.
TEST(SearcherLog, ByteOrderMarksAndUtf16) {
  const std::string plain = synthetic_log(1 << 12, {1024}, "\r\n");
  // Puts the byte order mark first and widens each character with a zero byte, after it for little
  // endian and before it for big endian. That is right for ASCII text only, which these logs are.
  auto utf16 = [](const std::string& text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : text) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
  };
  LogState expected;
  ASSERT_TRUE(read_log_text(expected, plain));
  for (const std::string& text : {"\xEF\xBB\xBF" + plain, utf16(plain, true), utf16(plain, false)}) {
    // Pieces of one byte split the mark and every two-byte unit; pieces of three split units at
    // changing places. The decoder must therefore keep its half-read bytes between calls.
    for (size_t piece : {size_t{1}, size_t{3}, text.size()}) {
      LogState state;
      LineSplitter splitter;
      for (size_t at = 0; at < text.size(); at += piece)
        ASSERT_TRUE(feed_log_bytes(state, splitter, std::string_view(text).substr(at, piece), false)) << state.error;
      ASSERT_TRUE(end_log_bytes(state, splitter, false)) << state.error;
      EXPECT_EQ(state.line_count, expected.line_count);
      EXPECT_EQ(state.furthest_point, expected.furthest_point);
      EXPECT_EQ(state.collisions.size(), 1u);
    }
  }
  // Beyond ASCII: a surrogate pair becomes one four-byte character; a lone
  // half of one, U+FFFD.
  LogDecoder decoder;
  std::string out;
  // The length 12 is given because the text holds zero bytes, at which a plain literal would end.
  // After the mark come E9, the pair D83D DE00, the lone half D800, and A. The A must survive: it
  // shows that D800 is wrong but is not itself part of the broken pair.
  decode_log_bytes(decoder, std::string("\xFF\xFE\xE9\x00\x3D\xD8\x00\xDE\x00\xD8\x41\x00", 12), out);
  finish_log_decoding(decoder, out);
  EXPECT_EQ(out, "\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD" "A");
  // A UTF-16 log stopped at any byte of its last line, the middle of a
  // character included, is cut short there.
  const std::string whole = synthetic_log(1 << 12, {1024});
  // Thread 0 already stands at 2^12, so this line would be refused if it were read as complete.
  // That each cut log is accepted shows that the line was not used.
  const std::string last = "count 2^^5, covered 2^^9 key pairs (thread 0)";
  for (bool little : {true, false}) {
    const std::string text = as_utf16(whole + last + "\n", little);
    const size_t last_start = as_utf16(whole, little).size();
    // The first cut leaves nothing of the last line, so no line is cut short there. The last one
    // leaves half of the line end's two bytes, which does not end the line.
    for (size_t cut = last_start; cut < text.size(); ++cut) {
      LogState state;
      ASSERT_TRUE(read_log_text(state, text.substr(0, cut))) << cut << ": " << state.error;
      EXPECT_EQ(state.line_count, expected.line_count + (cut > last_start ? 1 : 0)) << cut;
      EXPECT_EQ(state.cut_short_line, cut > last_start ? expected.line_count + 1 : 0) << cut;
    }
  }
  // A mark that never completes is text.
  LogState short_log;
  // These are the first two of the three bytes of the UTF-8 mark. They are held back until the log
  // ends, and must then be judged as a line, not dropped.
  EXPECT_FALSE(read_log_text(short_log, "\xEF\xBB"));
  EXPECT_NE(short_log.error.find("not a line that a searcher prints"), std::string::npos) << short_log.error;
}

// What `timer` appends when the search it ran is stopped (apps/timer/time_report.cpp).
TEST(SearcherLog, TrailingTimerReportIsLeftOut) {
  const std::string run = synthetic_log(1 << 10, {512});
  // The run ends with a line end, so its line count is the offset for the line numbers in the
  // tables below.
  const uint64_t r = static_cast<uint64_t>(std::count(run.begin(), run.end(), '\n'));
  const std::string times =
      "\n\nKernel  Time =     0.250 =    4%\nUser    Time =    46.719 =  806%\n"
      "Process Time =    46.969 =  810%    Virtual  Memory =   1552 MB\n"
      "Global  Time =     5.795 =  100%    Physical Memory =   1545 MB\n";
  struct Case {
    std::string tail;
    uint64_t time_report_line, cut_short_line;  // after the run's lines; 0: none
  } cases[] = {
      {"\nExit code: 130\n" + times, 1, 0},
      {"\nExit code: -1073741510\n" + times, 1, 0},
      {"\nGetExitCodeProcess error\n" + times, 1, 0},
      {times, 1, 0},
      {"\n\nGlobal Time  =     5.795 =  100%\n", 1, 0},
      // Stopped in the middle of a line: the timer's first line end ends it.
      {"count 2^^11, cov\nExit code: 130\n" + times, 2, 1},
      {"Keys being hashed 10" + times, 2, 1},
      // Stopped in the middle of the timer's own report.
      {"\nExit code: 130\n\n\nKernel  Time =     0.2", 1, 0},
  };
  for (const Case& c : cases) {
    LogState state;
    ASSERT_TRUE(read_log_text(state, run + c.tail)) << state.error << "\n" << c.tail;
    EXPECT_EQ(state.time_report_line, r + c.time_report_line) << c.tail;
    // 0 means that no line was cut, so it is compared as it is, without the offset.
    EXPECT_EQ(state.cut_short_line, c.cut_short_line == 0 ? 0 : r + c.cut_short_line) << c.tail;
    EXPECT_EQ(state.collisions.size(), 1u);
    EXPECT_EQ(state.furthest_point, 1u << 10);
  }
  // The first tail puts a progress line after the report: two lines up to the exit code, two blank
  // ones and four of times make it the ninth. That line for 2^11 would be the right next one for
  // thread 0, so its place alone is at fault.
  struct Refused {
    std::string tail;
    uint64_t line;  // after the run's lines
    const char* message;
  } refused[] = {
      {"\nExit code: 130\n" + times + progress_line(11, 0) + "\n", 9,
       "a line after the timer's report that begins at line "},
      {"\n" + progress_line(11, 0) + "\n", 1, "not a line that a searcher prints"},
      {"\n", 1, "not a line that a searcher prints"},
      {"\nExit code: 1x\n" + times, 1, "not a line that a searcher prints"},
      {"Keys being hashed 10\n" + progress_line(11, 0) + "\n", 1, "an incomplete searcher line"},
      {"Keys being hashed 10\n", 1, "an incomplete searcher line"},
  };
  for (const Refused& c : refused) {
    LogState state;
    EXPECT_FALSE(read_log_text(state, run + c.tail));
    // The error must name the blank or broken line itself, even where the reader has to see the
    // next line before it can refuse it.
    EXPECT_EQ(state.error.rfind("line " + std::to_string(r + c.line) + ": " + c.message, 0), 0u) << state.error;
  }
}

}  // namespace
