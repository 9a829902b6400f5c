// The program end to end, as a user runs it: a log file or standard input,
// the report, the exit status, the plot file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/report/synthetic_log.h"
#include "tests/support/subprocess.h"

namespace {

const std::string kProgram = native_path(COLLIDE_REPORT_PATH);

// Both the files the test writes and the paths it passes to the program come from here, so the two
// sides name the same file.
std::string test_file(const std::string& name) { return native_path(std::string(REPORT_TEST_DIR) + "/" + name); }

// Paths are UTF-8; std::filesystem opens them as such on Windows too.
std::filesystem::path as_path(const std::string& utf8) {
  // A path built from char8_t text is read as UTF-8; built from a plain std::string, it would go
  // through the narrow code page on Windows.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void write_text(const std::string& path, const std::string& text) {
  // Binary mode keeps "\n" and "\r\n" exactly as the text has them, whatever the platform.
  std::ofstream(as_path(path), std::ios::binary) << text;
}

std::string read_text(const std::string& path) {
  std::ifstream in(as_path(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One collision at 2^31 in a run to 2^32 gets exit status 0; three by 2^20 in a run of the same
// length, as in the failing log, get status 2.
const std::string kIdealLog = synthetic_log(uint64_t{1} << 32, {uint64_t{1} << 31});
const std::string kFailingLog = synthetic_log(uint64_t{1} << 32, {64, 1 << 12, 1 << 20});

// Status 0 goes with a passing report, 2 with a failing verdict and 1 with no report at all. An
// empty in_out or in_err matches whatever was printed, since find("") returns 0.
TEST(CollideReport, RunsOnFilesAndStandardInput) {
  const std::string xxh3_log = test_file("night_collide_spooky_xxh3.log");
  const std::string svg = test_file("night.svg");
  write_text(xxh3_log, kIdealLog);
  // A plot left by an earlier run would otherwise satisfy the checks after the loop.
  std::remove(svg.c_str());
  struct Case {
    std::vector<std::string> args;
    std::string input;
    unsigned status;
    std::string in_out;  // expected in standard output ("" for none)
    std::string in_err;  // expected in standard error
  } cases[] = {
      {{xxh3_log, "--svg", svg}, "", 0, "Collision search report: collide_spooky_xxh3\n", ""},
      {{"--title", "my hash", xxh3_log}, "", 0, "Collision search report: my hash\n", ""},
      {{}, kFailingLog, 2, "Collision search report: 128-bit hash collision search\n", ""},
      {{"-"}, kFailingLog, 2, "FAIL: far more collisions than an ideal hash", ""},
      {{}, "", 1, "", "standard input: the log is empty"},
      {{}, progress_line(3, 0) + "\nnonsense\n", 1, "", "line 2: not a line that a searcher prints"},
      {{"--skip-unknown"}, progress_line(3, 0) + "\r\nnonsense\r\n", 0, "1 unknown lines skipped", ""},
      {{"--frobnicate"}, "", 1, "", "Usage: collide_report"},
      {{test_file("no such log")}, "", 1, "", "cannot open"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {kProgram};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = run_program(args, c.input);
    ASSERT_TRUE(r.started);
    std::erase(r.out, '\r');  // line ends are not what this case checks
    EXPECT_EQ(r.exit_status, c.status) << c.in_out << c.in_err << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    // When no report can be made, the reason goes to standard error alone, and standard output
    // stays empty.
    if (c.status == 1) {
      EXPECT_EQ(r.out, "");
    }
  }
  // The first case wrote this plot, the only one with --svg; without --title, its title comes from
  // the log's file name.
  const std::string plot = read_text(svg);
  EXPECT_NE(plot.find("<title>collide_spooky_xxh3</title>"), std::string::npos);
  EXPECT_NE(plot.find("id=\"observed\""), std::string::npos);
  EXPECT_EQ(plot.substr(plot.size() - 7), "</svg>\n");
}

TEST(CollideReport, FileNamesBeyondAscii) {
  // On Windows such a name reaches the program only through the wide command line.
  const std::string log = test_file("nuit \xc3\xa9t\xc3\xa9 collide_aes.log");
  const std::string svg = test_file("trac\xc3\xa9.svg");
  write_text(log, kFailingLog);
  // std::filesystem takes the UTF-8 name through as_path, where std::remove would read it in the
  // narrow code page on Windows.
  std::filesystem::remove(as_path(svg));
  const ProcessResult r = run_program({kProgram, log, "--svg", svg, "--title", "\xc3\xa9t\xc3\xa9"});
  EXPECT_EQ(r.exit_status, 2u) << r.out << r.err;
  EXPECT_NE(r.out.find("  collisions          3"), std::string::npos) << r.out;
  EXPECT_NE(read_text(svg).find("<title>\xc3\xa9t\xc3\xa9</title>"), std::string::npos);
  // Without --title the name is taken from the file: the words before "collide_" and the ".log"
  // are dropped.
  const ProcessResult named = run_program({kProgram, log});
  EXPECT_NE(named.out.find("Collision search report: collide_aes"), std::string::npos) << named.out;
}

// The log is the ideal one, read from standard input, so status 1 can come only from the plot's
// missing folder.
TEST(CollideReport, AnUnwritablePlotIsAFailure) {
  const ProcessResult r =
      run_program({kProgram, "--svg", test_file("no such folder/plot.svg")}, kIdealLog);
  EXPECT_EQ(r.exit_status, 1u);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

}  // namespace
