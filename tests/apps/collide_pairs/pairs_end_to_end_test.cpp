// Real searches with --pairs, merged. The far-pairs test hash
// (testkit/plugins/far_pairs_plugin.h), whose colliding keys lie too far apart
// for the table, over one slice of 20 million keys, run once for the cases
// that read it: the table's lines show none of its collisions (nor does
// collide_report), the record file holds both keys of every designed pair
// of the slice, and collide_pairs names both keys of every designed pair
// that the file holds, with hash128's own line for each key. And
// finishing_search's slices, merged as its whole search. And a hash that is one
// constant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <utility>

#include "lib/keys/key_position.h"
#include "lib/keys/key_text.h"
#include "lib/pairs_merge/pairs_tally.h"
#include "lib/report_common/format.h"
#include "testkit/plugins/far_pairs_keys.h"
#include "testkit/support/sample_file.h"
#include "testkit/support/subprocess.h"

namespace {

const std::string kFarPairsLibrary = native_path(FAR_PAIRS_PLUGIN_PATH);

// collide_plugin --slice 0/N on the far-pairs hash with --pairs-bits 8, N
// such that the slice holds about 20 million keys; its log and record file
// in the build tree, for collide_report and collide_pairs.
class FarPairsSlice : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::filesystem::path(PAIRS_TEST_DIR) / "far_pairs_e2e";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const uint64_t total = family_key_count(kDefaultFamily);
    const uint64_t n = total / 20'000'000;
    slice_ = slice_range(0, n, total);
    search_ = run_program({native_path(COLLIDE_PLUGIN_PATH), "--hash", kFarPairsLibrary, "--slice",
                           "0/" + std::to_string(n), "--pairs", native_path(dir_.string()), "--pairs-bits", "8"});
    const std::string stem = "collide_plugin.slice-0-of-" + std::to_string(n);
    log_path_ = (dir_ / (stem + ".log")).string();
    pairs_path_ = (dir_ / (stem + ".pairs")).string();
    std::ofstream(log_path_, std::ios::binary) << search_.out;
    file_ = read_sample_file(native_path(pairs_path_));
  }
  void SetUp() override {
    ASSERT_EQ(search_.exit_status, 0u) << search_.err;
    ASSERT_TRUE(file_.read) << pairs_path_;
  }

  static inline std::filesystem::path dir_;
  static inline SliceRange slice_{};
  static inline ProcessResult search_;
  static inline std::string log_path_, pairs_path_;
  static inline SampleFile file_;
};

// Calls f(position, key) for every key of positions 1..last in the order of
// the walk, the key's set bits highest first; a plain recursion, apart from
// the searchers' walk.
template <typename F>
void each_leading_key(uint64_t last, F f) {
  KeyBits key{};
  uint64_t position = 0;
  const auto walk = [&](auto& self, int depth, uint32_t above) -> bool {
    for (uint32_t b = above; b-- > 0;) {
      key.bits[depth] = b;
      key.count = depth + 1;
      if (++position > last) return false;
      f(position, key);
      if (depth + 1 < kMaxSetBits && !self(self, depth + 1, b)) return false;
      key.count = depth + 1;
    }
    return true;
  };
  walk(walk, 0, static_cast<uint32_t>(kKeyBits));
}

// The table, with every key in one slot, reports none of the slice's
// collisions, and collide_report counts none in its log.
TEST_F(FarPairsSlice, TheTableSeesNoneOfItsCollisions) {
  EXPECT_EQ(split_lines(search_.out).back(), "all done");
  EXPECT_EQ(search_.out.find("Keys being hashed"), std::string::npos) << "the table saw a collision";
  const ProcessResult report = run_program({native_path(COLLIDE_REPORT_PATH), native_path(log_path_)});
  EXPECT_EQ(report.exit_status, 0u) << report.out << report.err;
  EXPECT_NE(report.out.find("\n  collisions          0\n"), std::string::npos) << report.out;
}

// The record file holds both keys of every designed pair of the slice, with
// the hash they share, at least kFarPairsKeptBit - kFarPairsAliasBit
// positions apart.
TEST_F(FarPairsSlice, TheRecordFileHoldsBothKeysOfEveryDesignedPair) {
  std::map<uint64_t, std::pair<uint64_t, uint64_t>> records;
  for (const SampleRecord& rec : file_.records)
    if (!is_sample_mark(rec)) records[rec.position] = {rec.h1, rec.h2};

  size_t pairs = 0, designed_keys = 0;
  uint64_t nearest = UINT64_MAX;
  each_leading_key(slice_.last, [&](uint64_t position, const KeyBits& key) {
    const bool kept = key_has_bit(key, kFarPairsKeptBit), alias = key_has_bit(key, kFarPairsAliasBit);
    if (kept == alias) return;
    ++designed_keys;
    const auto found = records.find(position);
    ASSERT_NE(found, records.end()) << "the designed key at " << position << " is not in the file";
    EXPECT_EQ(found->second.first, 0u) << position;
    if (!alias) return;  // each pair once, from its alias key
    const uint64_t at = far_pairs_partner_position(key);
    if (at < slice_.first || at > slice_.last) return;
    const auto other = records.find(at);
    ASSERT_NE(other, records.end()) << "the partner at " << at << " of the key at " << position;
    EXPECT_EQ(other->second, found->second) << "positions " << at << " and " << position;
    nearest = std::min(nearest, position > at ? position - at : at - position);
    ++pairs;
  });
  EXPECT_GT(pairs, 10'000u) << designed_keys << " designed keys";
  EXPECT_GE(nearest, uint64_t{kFarPairsKeptBit - kFarPairsAliasBit});
}

// collide_pairs names both keys of every designed pair that the file holds,
// and no other pair, each key with hash128's own line.
TEST_F(FarPairsSlice, TheMergeNamesEveryDesignedPair) {
  const ProcessResult merged = run_program({native_path(COLLIDE_PAIRS_PATH), native_path(pairs_path_)});
  EXPECT_EQ(merged.exit_status, 2u) << merged.err;
  EXPECT_NE(merged.out.find("hash under test     far_pairs, from the plug-in library "), std::string::npos) << merged.out.substr(0, 600);

  // The designed pairs the file holds: a key with the alias bit, and its
  // partner with the kept bit in its place, both sampled.
  std::set<uint64_t> positions;
  for (const SampleRecord& r : file_.records)
    if (!is_sample_mark(r)) positions.insert(r.position);
  std::set<std::pair<uint64_t, uint64_t>> designed;
  for (const uint64_t position : positions) {
    const KeyBits key = key_at_position(position, kDefaultFamily);
    if (!key_has_bit(key, kFarPairsAliasBit) || key_has_bit(key, kFarPairsKeptBit)) continue;
    const uint64_t partner = far_pairs_partner_position(key);
    if (positions.count(partner) != 0) designed.insert({std::min(partner, position), std::max(partner, position)});
  }
  ASSERT_GT(designed.size(), 10'000u);

  // Every full collision of the report, with its two keys' lines.
  const std::vector<std::string> lines = split_lines(merged.out);
  std::set<std::pair<uint64_t, uint64_t>> reported;
  size_t checked_with_hash128 = 0;
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    unsigned long long number = 0;
    if (std::sscanf(lines[i].c_str(), "full collision %llu:", &number) != 1) continue;
    std::pair<uint64_t, uint64_t> pair;
    std::string first = lines[i].substr(lines[i].find("keys ") + 5);
    std::erase(first, ',');
    unsigned long long a = 0, b = 0;
    ASSERT_EQ(std::sscanf(first.c_str(), "%llu and %llu", &a, &b), 2) << lines[i];
    pair = {a, b};
    EXPECT_TRUE(designed.count(pair) != 0) << lines[i];
    reported.insert(pair);
    // Both lines name one hash and the keys at the two positions.
    EXPECT_EQ(lines[i + 1].substr(0, 35), lines[i + 2].substr(0, 35));
    for (const auto& [line, position] : {std::pair{lines[i + 1], pair.first}, std::pair{lines[i + 2], pair.second}}) {
      const std::string bits = key_bits_text(key_at_position(position, kDefaultFamily));
      EXPECT_EQ(line.substr(35), "  key-bits=" + bits) << line;
      if (checked_with_hash128 < 4) {  // hash128 prints the very same line for the key
        const ProcessResult h = run_program({native_path(HASH128_PATH), "--hash-library", kFarPairsLibrary, "--key-bits", bits});
        EXPECT_EQ(h.exit_status, 0u) << h.err;
        EXPECT_EQ("  " + split_lines(h.out).at(0), line);
        ++checked_with_hash128;
      }
    }
  }
  EXPECT_EQ(reported.size(), designed.size());
  EXPECT_EQ(reported, designed);
}

// A plug-in whose hash is one constant, over a slice of 100,000 keys at
// D = 8: every key is sampled, and its g records make g (g - 1) / 2 pairs
// equal in all 128 bits. collide_pairs counts every one, lists a bounded
// number and fails the hash.
TEST(PairsEndToEnd, AConstantHashFailsWithEveryPairCounted) {
  const std::filesystem::path dir = std::filesystem::path(PAIRS_TEST_DIR) / "constant";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const uint64_t total = family_key_count(kDefaultFamily);
  const uint64_t n = total / 100'000;
  const SliceRange slice = slice_range(0, n, total);
  const ProcessResult search =
      run_program({native_path(COLLIDE_PLUGIN_PATH), "--hash", native_path(CONSTANT_PLUGIN_PATH), "--slice",
                   "0/" + std::to_string(n), "--pairs", native_path(dir.string()), "--pairs-bits", "8"});
  ASSERT_EQ(search.exit_status, 0u) << search.err;
  const std::string records = (dir / ("collide_plugin.slice-0-of-" + std::to_string(n) + ".pairs")).string();
  const ProcessResult merged = run_program({native_path(COLLIDE_PAIRS_PATH), native_path(records)});
  EXPECT_EQ(merged.exit_status, 2u) << merged.err;
  const uint64_t g = slice.last - slice.first + 1;
  const uint64_t pairs = g * (g - 1) / 2;
  EXPECT_NE(merged.out.find("\n  verdict             FAIL: " + group_digits(pairs) + " pairs of keys equal in all 128 bits"),
            std::string::npos)
      << merged.out.substr(0, 3000);
  EXPECT_NE(merged.out.find("\nfull collisions listed below: " + group_digits(kMaxListedPairs) + " of " +
                            group_digits(pairs) + ", of a hash that g keys share the g - 1 pairs of its first key with "
                            "the others (" + group_digits(pairs - (g - 1)) + " pairs left out), the first " +
                            group_digits(kMaxListedPairs) + " in the order of the hashes (" +
                            group_digits(g - 1 - kMaxListedPairs) + " more left out)\n"),
            std::string::npos)
      << merged.out.substr(0, 3000);
  size_t listed = 0;
  for (const std::string& line : split_lines(merged.out)) listed += line.starts_with("full collision ") ? 1 : 0;
  EXPECT_EQ(listed, kMaxListedPairs);
  EXPECT_NE(merged.out.find("full collision 65,536: keys 1 and 65,537 of the enumeration"), std::string::npos);
}

// The report's lines from "records merged" on: what the merge found, the
// same for a whole search and for its slices.
std::string merged_part(const std::string& report) {
  const size_t from = report.find("  records merged");
  const size_t verdict = report.find("  verdict");
  const size_t curve = report.find("birthday curve: pairs");
  if (from == std::string::npos || verdict == std::string::npos || curve == std::string::npos) return report;
  return report.substr(from, verdict - from) + report.substr(curve);
}

// finishing_search's whole search and its three slices, with --pairs: one
// merge of the slices' files finds what the whole search's file holds.
TEST(PairsEndToEnd, SlicesMergeAsTheWholeSearch) {
  const std::filesystem::path dir = std::filesystem::path(PAIRS_TEST_DIR) / "small_slices";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string out = native_path(dir.string());
  std::vector<std::string> slices = {native_path(COLLIDE_PAIRS_PATH)};
  for (const char* slice : {"", "0/3", "1/3", "2/3"}) {
    std::vector<std::string> args = {native_path(FINISHING_SEARCH_PATH), "--pairs", out, "--pairs-bits", "8"};
    if (slice[0] != '\0') args.insert(args.end(), {"--slice", slice});
    const ProcessResult r = run_program(args);
    ASSERT_EQ(r.exit_status, 0u) << r.err;
    if (slice[0] != '\0')
      slices.push_back(native_path((dir / ("finishing_search.slice-" + std::string(1, slice[0]) + "-of-3.pairs")).string()));
  }
  const ProcessResult whole = run_program({native_path(COLLIDE_PAIRS_PATH), native_path((dir / "finishing_search.pairs").string())});
  const ProcessResult merged = run_program(slices);
  EXPECT_EQ(whole.exit_status, 0u) << whole.out << whole.err;
  EXPECT_EQ(merged.exit_status, 0u) << merged.out << merged.err;
  EXPECT_NE(merged.out.find("  slices              3 complete, 0 cut short, 0 missing, of 3\n"), std::string::npos)
      << merged.out;
  EXPECT_EQ(merged_part(merged.out), merged_part(whole.out));
  EXPECT_NE(merged_part(whole.out).find("records merged"), std::string::npos) << whole.out;
}

}  // namespace
