// collide_report's command line: every option in both forms, and a reason
// for each command line that is not one.
#include "lib/log_report/options.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "testkit/logs/synthetic_log.h"

namespace {

TEST(Options, BothFormsOfEveryOption) {
  const std::vector<std::string> spaced = {"collide_report", "--svg", "p.svg", "--title", "my hash", "--keys",
                                           "--skip-unknown", "--log-list", "l.txt", "a.log", "-", "b.log"};
  const std::vector<std::string> joined = {"collide_report", "--svg=p.svg", "a.log", "--title=my hash", "--keys",
                                           "-", "--log-list=l.txt", "--skip-unknown", "--", "b.log"};
  for (const auto& args : {spaced, joined}) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse_options(args, o, error)) << error;
    EXPECT_EQ(o.svg_path, "p.svg");
    EXPECT_EQ(o.title, "my hash");
    EXPECT_EQ(o.log_list, "l.txt");
    EXPECT_TRUE(o.keys);
    EXPECT_TRUE(o.skip_unknown);
    EXPECT_EQ(o.logs, (std::vector<std::string>{"a.log", "-", "b.log"}));
  }
  Options dashes;
  std::string error;
  ASSERT_TRUE(parse_options({"collide_report", "--", "--keys", "--title=x"}, dashes, error)) << error;
  EXPECT_EQ(dashes.logs, (std::vector<std::string>{"--keys", "--title=x"}));
  EXPECT_FALSE(dashes.keys);
}

TEST(Options, ReasonsForBadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--title"}, "--title needs a value"},
      {{"a.log", "--svg"}, "--svg needs a value"},
      {{"--svg="}, "--svg needs a value, not an empty one"},
      {{"--title", "a", "--title=b"}, "--title is given twice"},
      {{"--keys", "--keys"}, "--keys is given twice"},
      {{"--keys=yes"}, "--keys takes no value"},
      {{"--frobnicate"}, "unknown option '--frobnicate' (see --help)"},
      {{"-x"}, "unknown option '-x' (see --help)"},
      {{"-", "a.log", "-"}, "standard input (-) is given twice"},
      {{""}, "an empty log name"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"collide_report"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Options o;
    std::string error;
    EXPECT_FALSE(parse_options(args, o, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// A list of logs in a file: its paths after those of the command line, line
// ends of either system, and a reason for each list that is not one.
TEST(Options, LogListFile) {
  const std::string path = (std::filesystem::temp_directory_path() / "collide_report_log_list.txt").string();
  struct Case {
    std::string text;
    std::vector<std::string> logs;  // empty: refused with `error`
    std::string error;
  } cases[] = {
      {"s.slice-0-of-2.log\ndir/s.slice-1-of-2.log\n", {"a.log", "s.slice-0-of-2.log", "dir/s.slice-1-of-2.log"}, ""},
      {"x y.log\r\nlast.log", {"a.log", "x y.log", "last.log"}, ""},
      // What an editor or PowerShell's `>` writes: a byte-order mark, UTF-16.
      {"\xEF\xBB\xBFs.slice-0-of-2.log\r\n", {"a.log", "s.slice-0-of-2.log"}, ""},
      {as_utf16("nuit \xC3\xA9t\xC3\xA9.log\nb.log\n"), {"a.log", "nuit \xC3\xA9t\xC3\xA9.log", "b.log"}, ""},
      {as_utf16("s.slice-0-of-2.log\n", false, false), {"a.log", "s.slice-0-of-2.log"}, ""},
      {"", {}, "the log list " + path + " names no log"},
      {"a.log\n\nb.log\n", {}, "the log list " + path + ", line 2: an empty line"},
      {"-\n", {}, "the log list " + path + ", line 1: standard input (-) cannot be listed"},
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary) << c.text;
    Options o;
    o.logs = {"a.log"};
    std::string error;
    EXPECT_EQ(read_log_list(path, o, error), !c.logs.empty()) << c.text;
    if (c.logs.empty()) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_EQ(o.logs, c.logs);
    }
  }
  std::filesystem::remove(path);
  Options o;
  std::string error;
  EXPECT_FALSE(read_log_list(path, o, error));
  EXPECT_EQ(error.rfind("cannot open the log list " + path + ": ", 0), 0u) << error;
  // A directory: Linux opens it, Windows does not; both give the same reason.
  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(read_log_list(folder, o, error));
  EXPECT_EQ(error, "cannot open the log list " + folder + ": a directory, not a file");
}

}  // namespace
