// Every program's command line through the same cases: -h, --help,
// --version, an unknown option, an option without its value, and "--",
// after which an option is an operand. The installed programs and the test
// programs built on the same frames (the searchers', collide_plugin's and
// collide_keys') answer alike; timer alone takes no option at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/hashes/hash_list.h"
#include "project_version.h"
#include "testkit/support/subprocess.h"

namespace {

constexpr unsigned kUsageStatus = 64;

struct Program {
  std::string name;  // as it names itself in what it prints
  std::string path;
  std::string value_option;  // an option that takes a value
  std::string value_name;
  // `-- --help`: "--help" is an operand, with what that gives the program.
  unsigned operand_status;
  std::string operand_error;  // the first line on standard error
};

std::string built_program(const char* name) { return std::string(BIN_DIR) + "/" + name + EXECUTABLE_SUFFIX; }

std::vector<Program> programs() {
  std::vector<Program> list;
  const std::string no_searcher_operand = "unexpected argument '--help'";
#define COLLIDE128_SEARCHER_ROW(hash) \
  list.push_back({"collide_" #hash, built_program("collide_" #hash), "--slice", "K/N", kUsageStatus, no_searcher_operand});
  COLLIDE128_FOR_EACH_HASH(COLLIDE128_SEARCHER_ROW)
#undef COLLIDE128_SEARCHER_ROW
  list.push_back({"finishing_search", FINISHING_SEARCH_PATH, "--pairs", "DIR", kUsageStatus, no_searcher_operand});
  list.push_back({"far_from_ideal_search", FAR_FROM_IDEAL_SEARCH_PATH, "--slices", "N", kUsageStatus, no_searcher_operand});
  list.push_back({"collide_plugin", built_program("collide_plugin"), "--hash", "LIBRARY", kUsageStatus,
                  no_searcher_operand});
  list.push_back({"collide_plugin", FINISHING_PLUGIN_SEARCH_PATH, "--pairs-bits", "D", kUsageStatus, no_searcher_operand});
  list.push_back({"hash128", built_program("hash128"), "--hash", "NAME", 1, "'--help': "});
  list.push_back({"collide_keys", built_program("collide_keys"), "--window", "KEYS", kUsageStatus,
                  "needs a searcher and a counter N"});
  list.push_back({"collide_keys", COLLIDE_KEYS_TEST_SEARCHERS_PATH, "--window", "KEYS", kUsageStatus,
                  "needs a searcher and a counter N"});
  list.push_back({"collide_report", built_program("collide_report"), "--title", "TEXT", 1, "cannot open --help: "});
  list.push_back({"collide_pairs", built_program("collide_pairs"), "--svg", "FILE", 1, "cannot open --help: "});
  return list;
}

ProcessResult run(const Program& program, const std::vector<std::string>& args) {
  std::vector<std::string> command = {native_path(program.path)};
  command.insert(command.end(), args.begin(), args.end());
  ProcessResult r = run_program(command);
  std::erase(r.err, '\r');  // standard error stays a text stream on Windows
  return r;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(ProgramCommandLines, HelpIsTheUsageOnStandardOutput) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.path);
    const ProcessResult help = run(p, {"--help"});
    EXPECT_EQ(help.exit_status, 0u);
    EXPECT_EQ(help.out.rfind("Usage: " + p.name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("64"), std::string::npos) << "the usage's exit statuses: " << help.out;
    EXPECT_EQ(help.err, "");
    const ProcessResult h = run(p, {"-h"});
    EXPECT_EQ(h.exit_status, 0u);
    EXPECT_EQ(h.out, help.out);
    EXPECT_EQ(h.err, "");
  }
}

TEST(ProgramCommandLines, VersionIsTheNameAndVersion) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.path);
    const ProcessResult r = run(p, {"--version"});
    EXPECT_EQ(r.exit_status, 0u);
    EXPECT_EQ(r.out, p.name + " " + kProjectVersion + "\n");
    EXPECT_EQ(r.err, "");
  }
}

// A bad command line: the reason and a one-line hint on standard error,
// nothing on standard output, status 64.
TEST(ProgramCommandLines, ABadCommandLineGetsItsReasonAndAHint) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.path);
    const std::string hint = "Try '" + p.name + " --help'.\n";
    const struct {
      std::vector<std::string> args;
      std::string reason;
    } cases[] = {
        {{"--no-such-option"}, "unknown option '--no-such-option'"},
        {{"-x"}, "unknown option '-x'"},
        {{p.value_option}, p.value_option + " needs a value (" + p.value_name + ")"},
        {{p.value_option + "="}, p.value_option + " needs a value (" + p.value_name + ")"},
        {{"--version=1"}, "--version takes no value"},
        // A help asked for beside a bad option does not hide it.
        {{"--help", "--no-such-option"}, "unknown option '--no-such-option'"},
    };
    for (const auto& c : cases) {
      const ProcessResult r = run(p, c.args);
      EXPECT_EQ(r.exit_status, kUsageStatus) << c.reason;
      EXPECT_EQ(r.out, "") << c.reason;
      EXPECT_EQ(r.err, p.name + ": " + c.reason + "\n" + hint);
    }
  }
}

// After "--", "--help" is no option: an operand, which each program takes
// as what its operands are (a searcher has none).
TEST(ProgramCommandLines, DoubleDashEndsTheOptions) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.path);
    const ProcessResult r = run(p, {"--", "--help"});
    EXPECT_EQ(r.exit_status, p.operand_status);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(first_line(r.err).find(p.operand_error), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind(p.name + ": ", 0), 0u) << r.err;
  }
}

// timer's command line is its child's: every case above is a program for
// it to start, and none is found.
TEST(ProgramCommandLines, TimerTakesNoOption) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"--version"}, {"--no-such-option"}, {"--", "--help"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ProcessResult r = run({"timer", TIMER_PATH, "", "", 0, ""}, args);
#ifdef _WIN32
    EXPECT_EQ(r.exit_status, 999u);
#else
    EXPECT_EQ(r.exit_status, 999u & 0xff);  // what a Linux exit status keeps of it
#endif
    EXPECT_NE(r.out.find("\nCan't find program. Error code = "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Usage"), std::string::npos) << r.out;
  }
}

}  // namespace
