// Lists of paths in a file, as collide_report --log-list and collide_pairs
// --list read them.
#include "lib/log_report/path_list.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "testkit/logs/synthetic_log.h"

namespace {

constexpr PathListWords kLogList = {"log list", "log"};

// A list of logs in a file: its paths after those of the command line, line
// ends of either system, and a reason for each list that is not one.
TEST(PathList, LogListFile) {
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
    std::vector<std::string> logs = {"a.log"};
    std::string error;
    EXPECT_EQ(read_path_list(path, kLogList, logs, error), !c.logs.empty()) << c.text;
    if (c.logs.empty()) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_EQ(logs, c.logs);
    }
  }
  std::filesystem::remove(path);
  std::vector<std::string> logs;
  std::string error;
  EXPECT_FALSE(read_path_list(path, kLogList, logs, error));
  EXPECT_EQ(error.rfind("cannot open the log list " + path + ": ", 0), 0u) << error;
  // A directory: Linux opens it, Windows does not; both give the same reason.
  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(read_path_list(folder, kLogList, logs, error));
  EXPECT_EQ(error, "cannot open the log list " + folder + ": a directory, not a file");
}

}  // namespace
