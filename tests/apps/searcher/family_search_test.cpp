// Searches of small families run to their end, as a user runs them: the
// built-in searchers with --key-bytes L --max-bits S, whole, print the
// family's line first and "all done" last, and collide_report judges the
// log complete with every key of the family hashed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "lib/hashes/searcher_names.h"
#include "lib/keys/key_family.h"
#include "lib/report_common/format.h"
#include "testkit/support/subprocess.h"

namespace {

struct Row {
  const char* searcher;
  KeyFamily family;
};

// Every searcher on two-byte keys with 1 to 5 bits set (6,884 keys); the
// 11,017,632 keys of 16 bytes with 1 to 4 bits; one bit set, with no batch
// (every key of 400 bytes queued by itself); every key of two bytes (more
// keys between two batches than the probe queue's half holds).
std::vector<Row> rows() {
  std::vector<Row> all;
  for (const char* name : kRegisteredSearcherNames) all.push_back({name, {2, 5}});
  all.push_back({"collide_aes", {16, 4}});
  all.push_back({"collide_spooky", {400, 1}});
  all.push_back({"collide_xxh3", {2, 16}});
  return all;
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.searcher << " " << family_text(row.family); }

class FamilySearch : public ::testing::TestWithParam<Row> {};

TEST_P(FamilySearch, RunsToItsEndAndIsReportedComplete) {
  const Row& row = GetParam();
  const uint64_t keys = family_key_count(row.family);
  const ProcessResult r =
      run_program({native_path(std::string(SEARCHER_DIR) + "/" + row.searcher + EXECUTABLE_SUFFIX), "--key-bytes",
                   std::to_string(row.family.key_bytes), "--max-bits", std::to_string(row.family.max_bits)});
  ASSERT_TRUE(r.started) << r.err;
  ASSERT_EQ(r.exit_status, 0u) << r.err;
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "key family: " + std::to_string(row.family.key_bytes) + "-byte keys with 1 to " +
                               std::to_string(row.family.max_bits) + " bits set, " + std::to_string(keys) + " keys");
  EXPECT_EQ(lines.back(), "all done");
  // Each worker's progress lines, 2^3 up to the last power of two its
  // counter reaches (the family's size plus its index).
  for (int t = 0; t < 8; ++t) {
    int lines_of_t = 0;
    for (const std::string& line : lines)
      if (line.ends_with("(thread " + std::to_string(t) + ")")) ++lines_of_t;
    int last = 2;
    while ((uint64_t{1} << (last + 1)) <= keys + static_cast<uint64_t>(t)) ++last;
    EXPECT_EQ(lines_of_t, last - 2) << "thread " << t;
  }

  const std::string log = std::string(FAMILY_TEST_DIR) + "/" + row.searcher + ".log";
  std::ofstream(log, std::ios::binary) << r.out;
  ProcessResult report = run_program({native_path(COLLIDE_REPORT_PATH), native_path(log)});
  std::erase(report.out, '\r');
  EXPECT_EQ(report.exit_status, 0u) << report.out << report.err;
  for (const std::string& part :
       {"  key family          " + family_text(row.family) + " (" + group_digits(keys) + " keys)\n",
        "of " + group_digits(keys) + ": all done\n", "  keys hashed         " + group_digits(keys) + " ("})
    EXPECT_NE(report.out.find(part), std::string::npos) << part << "\n" << report.out;
}

INSTANTIATE_TEST_SUITE_P(Searchers, FamilySearch, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& p) {
                           return std::string(p.param.searcher) + "_" + std::to_string(p.param.family.key_bytes) +
                                  "_bytes_" + std::to_string(p.param.family.max_bits) + "_bits";
                         });

}  // namespace
