// Logs of collide_plugin: the line naming the library comes first and is
// kept, the report says what was tested, and slices of different libraries
// are not one search.
#include <gtest/gtest.h>

#include "lib/formats/log_lines.h"
#include "lib/keys/key_position.h"
#include "lib/log_report/keys_commands.h"
#include "lib/log_report/merged_search.h"
#include "lib/log_report/log_report_text.h"
#include "testkit/logs/synthetic_log.h"

namespace {

constexpr uint64_t kSmallTotal = 760098;  // keys of a 40-bit enumeration
const std::string kDigest = "0123456789abcdef0123456789abcdef";

std::string plugin_slice(uint64_t k, const std::string& name, const std::string& digest,
                         std::vector<uint64_t> collisions = {}) {
  const SliceRange range = slice_range(k, 4, kSmallTotal);
  return plugin_line_text(name, digest, "/home/u/my hash.so") + "\n" +
         synthetic_slice_log({"collide_plugin", k, 4, kSmallTotal, range.last, std::move(collisions)});
}

bool merges(const std::vector<std::string>& texts, std::string& error) {
  std::vector<LogInput> logs;
  for (size_t i = 0; i < texts.size(); ++i) {
    LogState state;
    if (!read_log_text(state, texts[i])) {
      error = state.error;
      return false;
    }
    logs.push_back(log_input("log" + std::to_string(i), state));
  }
  SearchSummary summary;
  return merge_logs(logs, summary, error);
}

TEST(PluginLog, SlicesOfOneLibraryAreOneSearchThatNamesIt) {
  const uint64_t counter = slice_range(1, 4, kSmallTotal).first / 8 * 8 + 64;
  const ReadSearch s = read_search({plugin_slice(0, "mine", kDigest), plugin_slice(1, "mine", kDigest, {counter})});
  ASSERT_TRUE(s.summary.plugin);
  EXPECT_EQ(s.summary.plugin->name, "mine");
  EXPECT_EQ(s.summary.plugin->path, "/home/u/my hash.so");
  EXPECT_EQ(s.summary.searcher, "collide_plugin");
  const ReportFields fields = log_report_fields(s.logs, s.summary, s.judgement);
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields.front().first, "hash under test");
  EXPECT_EQ(fields.front().second, "mine, from the plug-in library /home/u/my hash.so (XXH3-128 of the file " +
                                       kDigest + ")");
  EXPECT_NE(format_keys_commands(s.logs, "collide_plugin")
                .find("  collide_keys --hash-library '/home/u/my hash.so' " + std::to_string(counter) + "\n"),
            std::string::npos)
      << format_keys_commands(s.logs, "collide_plugin");
}

// A slice stopped before its first key prints the library's line alone, or
// nothing: placed by its file name, it is a slice that hashed nothing.
TEST(PluginLog, ASliceThatHashedNothingFitsItsLibrarysSearch) {
  for (const std::string& text : {plugin_line_text("mine", kDigest, "/home/u/my hash.so") + "\n", std::string()}) {
    std::vector<LogInput> logs;
    for (const auto& [source, log] : {std::pair<std::string, std::string>{"collide_plugin.slice-0-of-4.log",
                                                                          plugin_slice(0, "mine", kDigest)},
                                      {"collide_plugin.slice-2-of-4.log", text}}) {
      LogState state;
      read_log_text(state, log);
      logs.push_back(log_input(source, state));
    }
    place_empty_logs(logs);
    SearchSummary summary;
    std::string error;
    EXPECT_TRUE(merge_logs(logs, summary, error)) << error;
    ASSERT_TRUE(summary.plugin);
    EXPECT_EQ(summary.plugin->name, "mine");
  }
}

TEST(PluginLog, SlicesOfDifferentLibrariesOrOfABuiltInHashAreRefused) {
  const std::string other_digest = "f" + kDigest.substr(1);
  const std::string built_in = synthetic_slice_log(
      {"finishing_search", 1, 4, kSmallTotal, slice_range(1, 4, kSmallTotal).last, {}});
  // The naming line again after the slice's first line.
  std::string twice_named = plugin_slice(0, "mine", kDigest);
  const size_t second_line = twice_named.find('\n', twice_named.find('\n') + 1) + 1;
  twice_named.insert(second_line, plugin_line_text("mine", kDigest, "/x.so") + "\n");
  const struct {
    std::vector<std::string> logs;
    std::string reason;
  } cases[] = {
      {{plugin_slice(0, "mine", kDigest), plugin_slice(1, "mine", other_digest)}, "one search is the slices of one library"},
      {{plugin_slice(0, "mine", kDigest), plugin_slice(1, "theirs", kDigest)}, "one search is the slices of one library"},
      {{plugin_slice(0, "mine", kDigest), built_in}, "log1 a built-in hash: one search is the slices of one library"},
      {{twice_named}, "names a plug-in library in the middle of a log"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(merges(c.logs, error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// The record reader's rule too: a slice log holds the plug-in's line when,
// and only when, its searcher is collide_plugin; one stopped after that line
// alone is placed by its name, which must then be collide_plugin's.
TEST(PluginLog, APluginLineBelongsToCollidePluginsLogsAlone) {
  const SliceRange range = slice_range(1, 4, kSmallTotal);
  const std::string line = plugin_line_text("mine", kDigest, "/home/u/my hash.so") + "\n";
  const std::string foreign = line + synthetic_slice_log({"finishing_search", 1, 4, kSmallTotal, range.last, {}});
  const std::string unnamed = synthetic_slice_log({"collide_plugin", 1, 4, kSmallTotal, range.last, {}});
  for (const auto& [text, reason] : {std::pair<std::string, std::string>{
                                         foreign, "line 2: collide_plugin's line naming the plug-in's library, in a "
                                                  "file of finishing_search: no other searcher prints it"},
                                     {unnamed, "line 1: a file of collide_plugin without collide_plugin's line "
                                               "naming the plug-in's library"}}) {
    LogState state;
    EXPECT_FALSE(read_log_text(state, text));
    EXPECT_EQ(state.error, reason);
  }
  std::vector<LogInput> logs;
  for (const auto& [source, text] : {std::pair<std::string, std::string>{"collide_spooky.slice-0-of-2.log", line},
                                     {"collide_plugin.slice-1-of-2.log", ""}}) {
    LogState state;
    EXPECT_TRUE(read_log_text(state, text));
    logs.push_back(log_input(source, state));
  }
  place_empty_logs(logs);
  SearchSummary summary;
  std::string error;
  EXPECT_FALSE(merge_logs(logs, summary, error));
  EXPECT_EQ(error, "collide_spooky.slice-0-of-2.log: collide_plugin's line naming the plug-in's library, in a file "
                   "of collide_spooky: no other searcher prints it");
  // The empty log of collide_plugin alone is a slice that hashed nothing.
  logs.erase(logs.begin());
  EXPECT_TRUE(merge_logs(logs, summary, error)) << error;
}

// A plug-in runs in its search's process: what it prints lands in the log.
// The refusal of such a line says so where the log names a plug-in, and
// only there.
TEST(PluginLog, ALineNoSearcherPrintsIsPutDownToThePluginOnlyInAPluginsLog) {
  std::string search = synthetic_log(1 << 10, {});
  search.insert(search.find('\n') + 1, "hashing key 17\n");
  for (const bool named : {true, false}) {
    LogState state;
    EXPECT_FALSE(read_log_text(state, named ? plugin_line_text("mine", kDigest, "/x.so") + "\n" + search : search));
    EXPECT_NE(state.error.find(": not a line that a searcher prints"), std::string::npos) << state.error;
    EXPECT_EQ(state.error.find("the plug-in library of this log may have printed it") != std::string::npos, named)
        << state.error;
  }
}

}  // namespace
