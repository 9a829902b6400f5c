// The log's lines: each text form read back by the parser gives its
// numbers, cut-short and malformed lines are told apart, and the worker
// arithmetic agrees with a direct count over positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/formats/log_lines.h"

namespace {

// values holds the numbers expected at the front of LogLineFields::value, in the order the pattern
// reads them; name stays empty in the rows whose line carries no name.
struct RoundTrip {
  std::string text;
  std::string_view pattern;
  std::vector<uint64_t> values;
  std::string name;
};

// A progress line is written from a key count but read back as exponents: 8 keys give 3 and 2 * 3
// - 1 = 5, and 2^29 keys give 29 and 29 + 28 = 57. The slice's first line reads back six numbers
// from five numeric arguments, the last one, 10, being added by the writer.
TEST(LogLines, EveryTextFormReadsBackToItsNumbers) {
  const RoundTrip cases[] = {
      {progress_line_text(8, 7), kProgressLinePattern, {3, 5, 7}, ""},
      {progress_line_text(uint64_t{1} << 29, 0), kProgressLinePattern, {29, 57, 0}, ""},
      {collision_line_text(2791840427095840, 12), kCollisionLinePattern, {2791840427095840, 12}, ""},
      {slice_count_line_text(4, 140737431655752, 2), kSliceCountLinePattern, {4, 140737431655752, 2}, ""},
      {slice_first_line_text(3, 8, "collide_xxh3", 11, 20, 80), kSliceFirstLinePattern, {3, 8, 11, 20, 80, 10},
       "collide_xxh3"},
  };
  for (const RoundTrip& c : cases) {
    LogLineFields fields;
    ASSERT_EQ(match_log_line(c.pattern, c.text, fields), LogLineMatch::full) << c.text;
    EXPECT_FALSE(fields.bad_number) << c.text;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(fields.value[i], c.values[i]) << c.text << ", field " << i;
    EXPECT_EQ(std::string(fields.name), c.name) << c.text;
  }
  // The round trip would still pass if a writer and its pattern changed together, so the exact
  // wording is pinned here too.
  EXPECT_EQ(progress_line_text(16, 3), "count 2^^4, covered 2^^7 key pairs (thread 3)");
  EXPECT_EQ(collision_line_text(24, 1), "Keys being hashed 24; Number of Collisions: 1 ...");
}

// A malformed number does not make a line foreign: a leading zero, a sign or a value beyond 64
// bits still matches in full, with bad_number set. Text after the end of the pattern gives none,
// not full.
TEST(LogLines, CutShortBadAndForeignLinesAreToldApart) {
  struct Case {
    std::string_view line;
    LogLineMatch match;
    bool bad_number;
  } const cases[] = {
      {"Keys being hashed 24; Number of Coll", LogLineMatch::prefix, false},
      {"Keys being hashed 24", LogLineMatch::prefix, false},  // more digits may follow
      {"Keys being hashed 024; Number of Collisions: 1 ...", LogLineMatch::full, true},
      {"Keys being hashed -24; Number of Collisions: 1 ...", LogLineMatch::full, true},
      {"Keys being hashed 99999999999999999999; Number of Collisions: 1 ...", LogLineMatch::full, true},
      {"Keys being hashed 24; Number of Collisions: 1 ... and more", LogLineMatch::none, false},
      {"Keys hashed 24", LogLineMatch::none, false},
  };
  for (const Case& c : cases) {
    LogLineFields fields;
    EXPECT_EQ(match_log_line(kCollisionLinePattern, c.line, fields), c.match) << c.line;
    // bad_number is compared only for a full match; its value after a prefix or no match is left
    // unchecked.
    if (c.match == LogLineMatch::full) {
      EXPECT_EQ(fields.bad_number, c.bad_number) << c.line;
    }
  }
}

// Against the rule itself: worker t hashes position n when n + t is a
// multiple of kThreadCount.
TEST(LogLines, WorkerArithmeticMatchesACountOverPositions) {
  for (uint64_t first : {1, 2, 7, 8, 9, 100}) {
    for (int t = 0; t < kThreadCount; ++t) {
      std::vector<uint64_t> own;
      for (uint64_t n = first; n < first + 200; ++n)
        if ((n + static_cast<uint64_t>(t)) % kThreadCount == 0) own.push_back(n);
      EXPECT_EQ(worker_first_position(first, t), own[0]) << first << " " << t;
      EXPECT_EQ(worker_first_counter(first, t), own[0] + static_cast<uint64_t>(t));
      // Mark e is the worker's 2^e-th key, counted from the start of the range: mark 0 is own[0]
      // and mark 3 is the eighth key, own[7].
      EXPECT_EQ(worker_mark_position(first, t, 0), own[0]);
      EXPECT_EQ(worker_mark_position(first, t, 3), own[7]);
      EXPECT_EQ(worker_key_count(first, first + 199, t), own.size()) << first << " " << t;
      // A range of one position holds one key for the worker that owns it and none for the others.
      EXPECT_EQ(worker_key_count(first, first, t), own[0] == first ? 1u : 0u);
    }
  }
}

}  // namespace
