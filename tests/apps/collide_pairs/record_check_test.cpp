// collide_pairs --check, as the slice scripts run it: one line a record
// file, in the order given, from its header and its last record alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/keys/key_position.h"
#include "testkit/support/sample_records.h"
#include "testkit/support/subprocess.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Runs the real collide_pairs program on small synthetic record files and compares its output byte
// for byte. One test writes a file for each state, from complete to unreadable, builds the
// expected text from the same table as the arguments, and checks both in one call. The other
// covers what must be refused, where standard output has to stay empty. Each test creates its
// folder before writing, because an output stream makes no directories.
const std::string kProgram = native_path(COLLIDE_PAIRS_PATH);
// A folder for each test: CTest runs them side by side, and the first
// empties its own.
const std::string kDir = std::string(PAIRS_TEST_DIR) + "/record_check";
const std::string kOptionsDir = std::string(PAIRS_TEST_DIR) + "/record_check_options";

// Checks only that the program started. The exit status is left to the caller, since the tests
// expect 0, 1 and 64.
ProcessResult check(std::vector<std::string> args) {
  args.insert(args.begin(), {kProgram, "--check"});
  ProcessResult r = run_program(args);
  EXPECT_TRUE(r.started) << r.err;
  return r;
}

std::string write(const std::string& name, const std::string& bytes, const std::string& dir = kDir) {
  std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  return native_path(dir + "/" + name);
}

TEST(RecordCheck, EachFilesStateFromItsHeaderAndItsLastRecord) {
  std::filesystem::remove_all(kDir);
  std::filesystem::create_directories(kDir + "/a_directory");
  constexpr uint64_t kSlices = 4;
  constexpr int kBits = 12;
  constexpr KeyFamily kFamily = {8, 5};
  const uint64_t total = family_key_count(kFamily);
  const SliceRange range = slice_range(1, kSlices, total);
  TestRandom random{7};
  const SyntheticSampleFile whole = ideal_like_file(1, kSlices, kFamily, kBits, range.last, 1 << kBits, random);
  SyntheticSampleFile stopped = ideal_like_file(1, kSlices, kFamily, kBits, range.last - 1000, 1 << kBits, random);
  SyntheticSampleFile torn = whole;
  // Every record is still whole here; three stray bytes after the last one are enough to make the
  // expected state short.
  torn.tail = "abc";
  SyntheticSampleFile early_end = whole;  // an end mark, but not at the range's end
  early_end.records.back() = end_mark(range.last - 1);
  const std::string bytes = sample_file_bytes(whole);
  // A state is a word and the bits read from the header, 12 here from kBits, or a dash where no
  // complete header can be read.
  const struct {
    std::string path;
    std::string state;
  } rows[] = {
      {write("whole.pairs", bytes), "complete 12"},
      {write("stopped.pairs", sample_file_bytes(stopped)), "short 12"},
      {write("torn.pairs", sample_file_bytes(torn)), "short 12"},
      {write("early_end.pairs", sample_file_bytes(early_end)), "short 12"},
      {write("header_only.pairs", sample_header_text(whole)), "short 12"},
      {write("cut_in_header.pairs", bytes.substr(0, 30)), "short -"},
      {write("garbage.pairs", "not a record file\n"), "none -"},
      {native_path(kDir + "/no_such.pairs"), "none -"},
      {native_path(kDir + "/a_directory"), "none -"},
  };
  std::vector<std::string> args;
  std::string expected;
  for (const auto& row : rows) {
    args.push_back(row.path);
    expected += row.state + " " + row.path + "\n";
  }
#ifndef _WIN32
  // A named pipe is not opened: nothing would ever come through it.
  const std::string fifo = kDir + "/fifo.pairs";
  // The folder was emptied at the start of the test, so a pipe left by an earlier run cannot make
  // this fail.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  args.push_back(fifo);
  expected += "none - " + fifo + "\n";
#endif
  const ProcessResult r = check(args);
  // Short and unreadable files do not change the status; only the printed lines tell them apart.
  EXPECT_EQ(r.exit_status, 0u) << r.err;
  EXPECT_EQ(r.out, expected);
}

TEST(RecordCheck, TakesNoOtherOptionAndNoNameItCannotPutOnOneLine) {
  std::filesystem::create_directories(kOptionsDir);
  const std::string file = write("any.pairs", "x", kOptionsDir);
  // The first element spells out its type because the bare brace lists after it give nothing to
  // deduce one from.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--svg", native_path(kOptionsDir + "/plot.svg")}, {"--sum"}, {"--memory", "1G"}, {"--force"}}) {
    std::vector<std::string> args = extra;
    args.push_back(file);
    const ProcessResult r = check(args);
    EXPECT_EQ(r.exit_status, 64u) << extra.front();
    EXPECT_NE(r.err.find("--check only says each record file's state"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The good file comes first, yet nothing may be printed for it: one bad name refuses the whole
  // call.
  const ProcessResult r = check({file, native_path(kOptionsDir + "/two\nlines.pairs")});
  EXPECT_EQ(r.exit_status, 1u);
  EXPECT_NE(r.err.find("a file name with a line end"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
