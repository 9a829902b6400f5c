// Logs of another family than the searchers' own: the family's line gives
// the search its keys, it stands first (after a plug-in's line), its
// numbers are a family's, and logs of different families are never one
// search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/keys/family_line.h"
#include "lib/keys/key_position.h"
#include "lib/log_report/keys_commands.h"
#include "lib/log_report/merged_search.h"
#include "lib/log_report/searcher_log.h"
#include "testkit/logs/synthetic_log.h"

namespace {

// 16 bits with 1 to 5 of them set: 16 + 120 + 560 + 1820 + 4368 = 6884 keys, few enough that the
// refused lines below can miss the count by one.
constexpr KeyFamily kTwoBytes = {2, 5};  // 6,884 keys
const std::string kTwoBytesLine = family_line(kTwoBytes) + "\n";

TEST(FamilyLog, AWholeSearchOfAFamilyEndsAtItsLastKey) {
  const uint64_t total = family_key_count(kTwoBytes);
  // The same text is read twice, with the family's line before it and without, so that line alone
  // decides whether "all done" at key 6884 is the end of a search.
  const std::string run = synthetic_log(total, {16, 4096});
  LogState state;
  ASSERT_TRUE(read_log_text(state, kTwoBytesLine + run + "all done\n")) << state.error;
  EXPECT_TRUE(state.has_family);
  EXPECT_EQ(state.family, kTwoBytes);
  EXPECT_EQ(state.last_key, total);
  EXPECT_TRUE(state.all_done);
  EXPECT_EQ(keys_reached(state), total);
  // Without the line it is a log of the searchers' own keys, short of their end.
  LogState own;
  EXPECT_FALSE(read_log_text(own, run + "all done\n"));
  EXPECT_NE(own.error.find("short of 2^^51"), std::string::npos) << own.error;
}

TEST(FamilyLog, RefusesAFamilysLineOutOfPlaceOrWithNumbersNoSearcherPrints) {
  const std::string plugin =
      "plugin hash weak, XXH3-128 of the library file 0123456789abcdef0123456789abcdef, library ./weak.so\n";
  // Any line of a search will do here: once it has been read, a family's line comes too late.
  const std::string progress = progress_line(3, 7) + "\n";
  // Misplaced lines come first, then numbers that are refused: 6885 is one key too many, 17 bits
  // do not fit in 16, and 400-byte keys with up to 8 bits pass the key limit. The 400-byte line
  // with 5 bits has the right count and is refused even so, because the searchers' own family goes
  // without a line; "02" is refused for its leading zero alone. The slice lines then give a total
  // that is not that of the family in force, which is the searchers' own when no line names
  // another.
  const struct {
    std::string text, error;
  } cases[] = {
      {progress + kTwoBytesLine, "line 2: the line that names a family of keys in the middle of a log"},
      {kTwoBytesLine + kTwoBytesLine, "line 2: the line that names a family of keys in the middle of a log"},
      {kTwoBytesLine + plugin, "line 2: the line that names a plug-in library in the middle of a log"},
      {"key family: 2-byte keys with 1 to 5 bits set, 6885 keys\n", "line 1: a family's line with numbers"},
      {"key family: 400-byte keys with 1 to 5 bits set, 2791840427095840 keys\n", "a family's line with numbers"},
      {"key family: 2-byte keys with 1 to 17 bits set, 65535 keys\n", "a family's line with numbers"},
      {"key family: 400-byte keys with 1 to 8 bits set, 1 keys\n", "a family's line with numbers"},
      {"key family: 02-byte keys with 1 to 5 bits set, 6884 keys\n", "a family's line with numbers"},
      {kTwoBytesLine + "slice 0/2 of collide_spooky: keys 1 to 3442 of 6885 (3442 keys)\n",
       "line 2: the 2-byte keys with 1 to 5 bits set are 6884 keys, not 6885"},
      {kTwoBytesLine + "slice 0/2 of collide_spooky: keys 1 to 1395920213547920 of 2791840427095840 "
                       "(1395920213547920 keys)\n",
       "line 2: the 2-byte keys with 1 to 5 bits set are 6884 keys, not 2791840427095840"},
      {"slice 0/2 of collide_spooky: keys 1 to 3442 of 6884 (3442 keys)\n",
       "collide_spooky walks 2791840427095840 keys, not 6884 (a search of another family begins with the family's line)"},
  };
  for (const auto& c : cases) {
    LogState state;
    EXPECT_FALSE(read_log_text(state, c.text)) << c.text;
    EXPECT_NE(state.error.find(c.error), std::string::npos) << c.text << "\n" << state.error;
  }
  // After a plug-in's line the family's comes second.
  LogState state;
  // The reverse order is refused among the cases above, so the two lines have one valid order.
  EXPECT_TRUE(read_log_text(state, plugin + kTwoBytesLine + progress)) << state.error;
  EXPECT_TRUE(state.has_plugin && state.has_family);
}

// The log of slice k of n, ending at the slice's last key: for two slices of the 6884 keys, 1 to
// 3442 and 3443 to 6884. Pass with_line as false for the searchers' own family, whose logs carry
// no such line.
std::string family_slice(const KeyFamily& family, uint64_t k, uint64_t n, bool with_line = true) {
  const uint64_t total = family_key_count(family);
  const SliceRange range = slice_range(k, n, total);
  return (with_line ? family_line(family) + "\n" : std::string()) +
         synthetic_slice_log({"collide_spooky", k, n, total, range.last, {}});
}

// Each pair is slice 0 and slice 1 of 2, which would fit together by number, so the families are
// what sets them apart.
TEST(FamilyLog, SlicesOfDifferentFamiliesAreNotOneSearch) {
  const struct {
    std::vector<std::string> logs;
    std::string error;
  } cases[] = {
      {{family_slice(kTwoBytes, 0, 2), family_slice({3, 4}, 1, 2)},
       "log0 is a search of the 2-byte keys with 1 to 5 bits set, log1 of the 3-byte keys with 1 to 4 bits set: one "
       "search is the logs of one family"},
      {{family_slice(kTwoBytes, 0, 2), family_slice(kDefaultFamily, 1, 2, false)},
       "log0 is a search of the 2-byte keys with 1 to 5 bits set, log1 of the searchers' own keys (no family line)"},
  };
  for (const auto& c : cases) {
    const std::string error = merge_refusal(c.logs);
    EXPECT_NE(error, "") << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Both slices of one family are one search of its keys.
  const ReadSearch s = read_search({family_slice(kTwoBytes, 0, 2), family_slice(kTwoBytes, 1, 2)});
  EXPECT_TRUE(s.summary.has_family);
  EXPECT_EQ(s.summary.family, kTwoBytes);
  EXPECT_EQ(s.summary.total, family_key_count(kTwoBytes));
  // The halves add up, 3442 + 3442 = 6884, with no key missing or counted twice.
  EXPECT_EQ(s.summary.keys_hashed, family_key_count(kTwoBytes));
}

// A position means a key only within its family: position 1 is {15} among the two-byte keys and
// {3199} in the searchers' own walk. The printed command therefore has to carry both of the
// family's numbers.
TEST(FamilyLog, KeysCommandsNameTheFamily) {
  LogState state;
  ASSERT_TRUE(read_log_text(state, kTwoBytesLine + synthetic_log(1024, {512}))) << state.error;
  const std::string commands = format_keys_commands({log_input("log", state)}, "collide_spooky");
  // The leading spaces and the newline are part of the match, so an option added at the end of the
  // command fails here too.
  EXPECT_NE(commands.find("  collide_keys collide_spooky 512 --key-bytes 2 --max-bits 5\n"), std::string::npos)
      << commands;
}

}  // namespace
