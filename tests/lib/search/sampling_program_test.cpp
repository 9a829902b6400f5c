// The sampled-pairs file of finishing_search (the searchers' driver and command
// line on 5-byte keys with the real SpookyHash), against what it must hold,
// computed here key by key: exactly the keys of its range whose hash has
// the sampled bits zero, each with its position and hash, and every
// worker's marks where its log's progress lines say it had come.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/formats/log_lines.h"
#include "lib/hashes/spooky.h"
#include "lib/keys/key_position.h"
#include "testkit/support/sample_file.h"
#include "testkit/support/subprocess.h"

namespace {

constexpr KeyFamily kSmallFamily = {5, 5};
constexpr uint64_t kSmallTotal = 760'098;
const std::string kDir = PAIRS_TEST_DIR;

using Records = std::map<uint64_t, std::pair<uint64_t, uint64_t>>;  // position -> (h1, h2)

// The keys of first..last whose hash has its top `bits` bits of h1 zero,
// from the enumeration's positions and the hash alone: no walk.
Records expected_records(uint64_t first, uint64_t last, int bits) {
  static std::vector<Hash128> hashes;  // of every key, computed once
  if (hashes.empty()) {
    for (uint64_t p = 1; p <= kSmallTotal; ++p) {
      const KeyBits key = key_at_position(p, kSmallFamily);
      uint8_t bytes[kSmallFamily.key_bytes] = {};
      for (int i = 0; i < key.count; ++i) bytes[key.bits[i] / 8] ^= static_cast<uint8_t>(1u << (key.bits[i] % 8));
      Hash128 h{0, 0};
      spooky_hash128(bytes, sizeof bytes, &h.h1, &h.h2);
      hashes.push_back(h);
    }
  }
  Records out;
  const uint64_t mask = ~uint64_t{0} << (64 - bits);
  for (uint64_t p = first; p <= last; ++p)
    if ((hashes[p - 1].h1 & mask) == 0) out[p] = {hashes[p - 1].h1, hashes[p - 1].h2};
  return out;
}

int worker_of(uint64_t position) { return static_cast<int>((kThreadCount - position % kThreadCount) % kThreadCount); }

ProcessResult finishing_search(std::vector<std::string> args) {
  args.insert(args.begin(), native_path(FINISHING_SEARCH_PATH));
  ProcessResult r = run_program(args);
  EXPECT_TRUE(r.started) << r.err;
  return r;
}

std::string fresh_dir(const std::string& name) {
  const std::string dir = kDir + "/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The worker marks the log proves: one before each progress line, covering
// every key before that line's key (one for both lines of a slice's mark key).
std::set<std::pair<int, uint64_t>> marks_of_log(const std::string& out) {
  std::set<std::pair<int, uint64_t>> marks;
  for (const std::string& line : split_lines(out)) {
    LogLineFields f;
    uint64_t counter = 0;
    int t = 0;
    if (match_log_line(kProgressLinePattern, line, f) == LogLineMatch::full) {
      counter = uint64_t{1} << f.value[0];
      t = static_cast<int>(f.value[2]);
    } else if (match_log_line(kSliceCountLinePattern, line, f) == LogLineMatch::full) {
      counter = f.value[1];
      t = static_cast<int>(f.value[2]);
    } else {
      continue;
    }
    marks.insert({t, counter - static_cast<uint64_t>(t) - 1});
  }
  return marks;
}

// Checks one run's file against its log and against the expected records of
// its range; returns the file's records.
Records check_run(const std::string& path, const ProcessResult& log, const std::vector<std::string>& header,
                  uint64_t first, uint64_t last, int bits) {
  EXPECT_EQ(log.exit_status, 0u) << log.err;
  EXPECT_NE(log.out.find("all done\n"), std::string::npos);
  const SampleFile file = read_sample_file(path);
  EXPECT_TRUE(file.read) << path;
  EXPECT_EQ(file.header, header);
  EXPECT_EQ(file.torn_bytes, 0u);
  const Records expected = expected_records(first, last, bits);

  Records got;
  std::set<std::pair<int, uint64_t>> marks;
  std::vector<uint64_t> last_mark(kThreadCount, 0);
  size_t end_marks = 0;
  for (size_t i = 0; i < file.records.size(); ++i) {
    const SampleRecord& r = file.records[i];
    if (!is_sample_mark(r)) {
      EXPECT_TRUE(got.insert({r.position, {r.h1, r.h2}}).second) << "position " << r.position << " twice";
      EXPECT_EQ(end_marks, 0u) << "a record after the end mark";
      continue;
    }
    if (sample_mark_kind(r) == kSampleEndMark) {
      ++end_marks;
      EXPECT_EQ(r.h2, last);
      EXPECT_EQ(i, file.records.size() - 1) << "the end mark is the last record";
      continue;
    }
    EXPECT_EQ(sample_mark_kind(r), kSampleWorkerMark) << "record " << i;
    const int t = sample_mark_worker(r);
    if (t < 0 || t >= kThreadCount) {
      ADD_FAILURE() << "a mark of worker " << t;
      continue;
    }
    EXPECT_GE(r.h2, last_mark[t]) << "worker " << t << "'s marks go forward";
    last_mark[t] = r.h2;
    marks.insert({t, r.h2});
    // Every sampled key of worker t up to the mark is in the file before it.
    for (auto it = expected.lower_bound(first); it != expected.end() && it->first <= r.h2; ++it)
      if (worker_of(it->first) == t) {
        EXPECT_EQ(got.count(it->first), 1u) << "position " << it->first << " after the mark " << r.h2;
      }
  }
  EXPECT_EQ(end_marks, 1u);
  EXPECT_EQ(marks, marks_of_log(log.out)) << "one mark before each progress line of the log";
  EXPECT_EQ(got, expected) << path;
  return got;
}

std::vector<std::string> header_of(const std::string& slice, int bits) {
  return {"collide128 pairs 1", "searcher finishing_search", "key family: 5-byte keys with 1 to 5 bits set, 760098 keys",
          slice, "bits " + std::to_string(bits), "records"};
}

TEST(SampleFile, TheWholeSearchKeepsExactlyItsSampledKeys) {
  const struct {
    std::vector<std::string> bits_args;
    int bits;
  } rows[] = {{{"--pairs-bits", "8"}, 8}, {{"--pairs-bits=13"}, 13}, {{}, kPairsDefaultBits}};
  for (const auto& row : rows) {
    const std::string dir = fresh_dir("whole");
    std::vector<std::string> args = {"--pairs", dir};
    args.insert(args.end(), row.bits_args.begin(), row.bits_args.end());
    const ProcessResult r = finishing_search(args);
    const Records got = check_run(dir + "/finishing_search.pairs", r, header_of("slice 0/1 keys 1 to 760098 of 760098", row.bits),
                                  1, kSmallTotal, row.bits);
    if (row.bits == 8) {
      EXPECT_GT(got.size(), 2500u) << "one key in 256 of 760098";
    }
  }
}

// N slices: each file holds its own range's sampled keys, together the
// whole search's; a slice run again starts its file over.
TEST(SampleFile, SlicesTogetherHoldTheWholeSearchsRecords) {
  const std::string dir = fresh_dir("slices");
  constexpr uint64_t kSlices = 3;
  Records all;
  for (uint64_t k = 0; k < kSlices; ++k) {
    const SliceRange range = slice_range(k, kSlices, kSmallTotal);
    const std::string slice = std::to_string(k) + "/" + std::to_string(kSlices);
    const std::string path = dir + "/finishing_search.slice-" + std::to_string(k) + "-of-3.pairs";
    const std::vector<std::string> header =
        header_of("slice " + slice + " keys " + std::to_string(range.first) + " to " + std::to_string(range.last) +
                      " of 760098",
                  8);
    const int runs = k == 1 ? 2 : 1;
    for (int run = 0; run < runs; ++run) {
      const ProcessResult r = finishing_search({"--slice", slice, "--pairs", dir, "--pairs-bits", "8"});
      const Records got = check_run(path, r, header, range.first, range.last, 8);
      if (run == 0) all.insert(got.begin(), got.end());
    }
  }
  EXPECT_EQ(all, expected_records(1, kSmallTotal, 8));
}

// A search stopped while writing leaves at most its last record torn: cut
// anywhere in the last record, the file still reads as every record before it.
TEST(SampleFile, ATornLastRecordIsDroppedAlone) {
  const std::string dir = fresh_dir("torn");
  ASSERT_EQ(finishing_search({"--slice", "2/3", "--pairs", dir, "--pairs-bits", "8"}).exit_status, 0u);
  const std::string bytes = read_file_bytes(dir + "/finishing_search.slice-2-of-3.pairs");
  const SampleFile whole = parse_sample_bytes(bytes);
  ASSERT_TRUE(whole.read);
  ASSERT_GT(whole.records.size(), 100u);
  for (size_t cut = 1; cut < kSampleRecordBytes; ++cut) {
    const SampleFile torn = parse_sample_bytes(bytes.substr(0, bytes.size() - cut));
    ASSERT_TRUE(torn.read) << cut;
    EXPECT_EQ(torn.torn_bytes, kSampleRecordBytes - cut);
    ASSERT_EQ(torn.records.size(), whole.records.size() - 1) << cut;
    EXPECT_EQ(std::memcmp(torn.records.data(), whole.records.data(), torn.records.size() * kSampleRecordBytes), 0);
  }
}

// Bad options: the usage's status, nothing printed, no file made.
TEST(PairsCommandLine, BadOptionsAreRefusedBeforeAnything) {
  const std::string dir = fresh_dir("refused");
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } rows[] = {
      {{"--pairs-bits", "8"}, "--pairs-bits needs --pairs DIR"},
      {{"--slice", "0/2", "--pairs-bits", "8"}, "--pairs-bits needs --pairs DIR"},
      {{"--pairs", dir, "--pairs-bits", "7"}, "--pairs-bits 7: D must be a decimal number from 8 to 36"},
      {{"--pairs", dir, "--pairs-bits", "37"}, "--pairs-bits 37: D must be a decimal number from 8 to 36"},
      {{"--pairs", dir, "--pairs-bits", "08"}, "--pairs-bits 08: D must be a decimal number from 8 to 36"},
      {{"--pairs", dir, "--pairs-bits"}, "--pairs-bits needs a value (D)"},
      {{"--pairs"}, "--pairs needs a value (DIR)"},
      {{"--pairs="}, "--pairs needs a value (DIR)"},
      {{"--pairs", dir, "--pairs", dir}, "--pairs is given twice"},
      {{"--pairs", dir, "--slices", "4"}, "--pairs goes with a search only (the whole search or --slice K/N)"},
      {{"--slice", "0/4", "--plan", "--pairs", dir}, "--pairs goes with a search only (the whole search or --slice K/N)"},
      {{"--pairs", dir, "--slice", "4/4"}, "--slice 4/4: K must be less than N (slices are numbered 0 to N - 1)"},
  };
  for (const auto& row : rows) {
    std::string shown;
    for (const std::string& a : row.args) shown += " '" + a + "'";
    ProcessResult r = finishing_search(row.args);
    EXPECT_EQ(r.exit_status, 64u) << shown;
    EXPECT_EQ(r.out, "") << shown;
    std::erase(r.err, '\r');  // standard error stays a text stream on Windows
    EXPECT_EQ(r.err, std::string("finishing_search: ") + row.reason + "\nTry 'finishing_search --help'.\n") << shown;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A record file that cannot be created: why on standard error, status 1,
// nothing on standard output (no first line, no table).
TEST(PairsCommandLine, ARecordFileThatCannotBeCreatedStopsTheSearchFirst) {
  const std::string dir = fresh_dir("uncreatable");
  const std::string not_a_dir = dir + "/a_file";
  std::ofstream(not_a_dir) << "a file, not a folder\n";
  for (const std::string& folder : {dir + "/missing", not_a_dir}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--pairs", native_path(folder)}, {"--slice", "1/2", "--pairs", native_path(folder)}}) {
      const ProcessResult r = finishing_search(args);
      EXPECT_EQ(r.exit_status, 1u) << folder;
      EXPECT_EQ(r.out, "") << folder;
      EXPECT_EQ(r.err.rfind("finishing_search: the record file of --pairs: cannot create " + native_path(folder) + "/finishing_search.", 0), 0u)
          << r.err;
    }
  }
}

#ifndef _WIN32
// A record file that fills up during the search (here a file-size limit of
// 4 KiB, its signal ignored so the write fails): a message on standard error
// and status 3, as for standard output, and no "all done".
TEST(SampleFile, AWriteThatFailsStopsTheSearch) {
  const std::string dir = fresh_dir("full");
  const ProcessResult r = run_program({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 8 && exec \"$0\" --pairs \"$1\" --pairs-bits 8",
                                       FINISHING_SEARCH_PATH, dir});
  EXPECT_EQ(r.exit_status, 3u) << r.err;
  EXPECT_EQ(r.out.find("all done"), std::string::npos);
  EXPECT_EQ(r.err.rfind("finishing_search: could not write the record file " + dir + "/finishing_search.pairs (", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("): search stopped\n"), std::string::npos) << r.err;
}
#endif

}  // namespace
