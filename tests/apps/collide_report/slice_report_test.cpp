// collide_report over real slice logs: finishing_search's slices, which finish,
// and a slice of a real searcher, stopped once it has shown progress.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "lib/report_common/format.h"
#include "testkit/support/subprocess.h"

namespace {

const std::string kReport = native_path(COLLIDE_REPORT_PATH);
// The comma closes the exponent, so a longer number that starts with 10 does not match.
constexpr const char* kProgressShown = "slice count 2^^10,";
constexpr int kLongestRun = 64000;

// Binary mode keeps the captured bytes as they were. The unnamed stream is destroyed at the end of
// its statement, which flushes and closes the file before a report is run on it.
std::string write_log(const std::string& name, const std::string& text) {
  const std::string path = std::string(REPORT_TEST_DIR) + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return native_path(path);
}

// Takes the key count from the slice's own header. A header that does not match fails the test
// without ending it, and 0 is returned so that the caller can go on to its other checks.
uint64_t slice_key_count(const std::string& log) {
  std::smatch m;
  static const std::regex header(R"(^key family: 5-byte keys with 1 to 5 bits set, 760098 keys\n)"
                                 R"(slice \d+/\d+ of finishing_search: keys \d+ to \d+ of 760098 \((\d+) keys\)\n)");
  EXPECT_TRUE(std::regex_search(log, m, header)) << log.substr(0, 200);
  return m.empty() ? 0 : std::stoull(m[1]);
}

TEST(SliceReport, FinishedSlicesOfTheFinishingSearch) {
  std::vector<std::string> args = {kReport};
  uint64_t keys = 0;
  // The slices are given out of order and without slice 2, so the report has to sort them into
  // "0-1, 3" and name the gap itself.
  for (int k : {3, 0, 1}) {
    const ProcessResult run = run_program({native_path(FINISHING_SEARCH_PATH), "--slice", std::to_string(k) + "/4"});
    ASSERT_EQ(run.exit_status, 0u) << run.err;
    // The expected total is added up from the logs, so the test need not know how 760098 keys are
    // divided among four slices.
    keys += slice_key_count(run.out);
    args.push_back(write_log("finishing_search.slice-" + std::to_string(k) + "-of-4.log", run.out));
  }
  ProcessResult report = run_program(args);
  // A text stream on Windows ends lines with CR LF; without the CRs the expected parts, which
  // contain bare newlines, match there as well.
  std::erase(report.out, '\r');
  EXPECT_EQ(report.exit_status, 0u) << report.out << report.err;
  for (const std::string& part : {std::string("Collision search report: finishing_search\n"),
                                  std::string("  key family          5-byte keys with 1 to 5 bits set (760,098 keys)\n"),
                                  std::string("  slices              3 complete, 0 cut short, 1 missing, of 4\n"),
                                  "  keys hashed         " + group_digits(keys) + " (",
                                  std::string("complete: slices 0-1, 3\nmissing: slice 2\n")})
    EXPECT_NE(report.out.find(part), std::string::npos) << part << "\n" << report.out;
}

TEST(SliceReport, ARealSearchersSliceCutShort) {
  // Stopped once a worker's 2^10th key of the slice shows, later on a loaded
  // machine.
  const ProcessResult run =
      run_until({native_path(COLLIDE_SPOOKY_PATH), "--slice", "500000/1000000"}, kLongestRun,
                [](const std::string& out) { return out.find(kProgressShown) != std::string::npos; });
  ASSERT_TRUE(run.started);
  // The exit status is not checked, since the search is stopped instead of ending by itself. The
  // progress text is what tells a useful log from a run that reached the time limit or died early.
  ASSERT_NE(run.out.find(kProgressShown), std::string::npos) << run.out.substr(0, 2000);
  const std::string log = write_log("collide_spooky.slice-500000-of-1000000.log", run.out);
  ProcessResult report = run_program({kReport, log});
  std::erase(report.out, '\r');
  EXPECT_EQ(report.exit_status, 0u) << report.out << report.err;
  // One slice of 1,000,000 was run, so 999,999 are missing, in one range on each side of 500000.
  // The "cut short" part ends at the parenthesis, which leaves the text after it unchecked.
  for (const char* part : {"  slices              0 complete, 1 cut short, 999,999 missing, of 1,000,000\n",
                           "cut short: slice 500000 (", "missing: slices 0-499999, 500001-999999\n"})
    EXPECT_NE(report.out.find(part), std::string::npos) << part << "\n" << report.out;
}

}  // namespace
