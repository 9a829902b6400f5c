// Real searches with --pairs, merged. The far-pairs test hash
// (tests/plugin/far_pairs_plugin.h), whose colliding keys lie too far apart
// for the table, over a slice of 20 million keys: collide_report sees no
// collision in the log, collide_pairs names both keys of every designed pair
// that the record file holds, with hash128's own line for each key. And
// small_search's slices, merged as its whole search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "core/key_position.h"
#include "report/pairs_file.h"
#include "tests/plugin/far_pairs_plugin.h"
#include "tests/support/subprocess.h"
#include "tools/key_text.h"

namespace {

// The record file's sampled records, read by collide_pairs' own reader.
std::vector<PairsRecord> sampled_records(const std::string& path) {
  std::vector<PairsRecord> out;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return out;
  PairsHeader header;
  std::string error;
  EXPECT_TRUE(read_pairs_header(in, header, error)) << error;
  unsigned char bytes[kPairsRecordBytes];
  while (std::fread(bytes, 1, sizeof bytes, in) == sizeof bytes) {
    PairsRecord r;
    decode_pairs_records(bytes, 1, &r);
    if (r.position != 0) out.push_back(r);
  }
  std::fclose(in);
  return out;
}

bool has_bit(const KeyBits& key, uint32_t bit) { return std::find(key.bits, key.bits + key.count, bit) != key.bits + key.count; }

// The position of the key with `from` replaced by `to`.
uint64_t position_with(KeyBits key, uint32_t from, uint32_t to) {
  std::replace(key.bits, key.bits + key.count, from, to);
  for (int i = 1; i < key.count; ++i)  // back to highest first
    for (int j = i; j > 0 && key.bits[j] > key.bits[j - 1]; --j) std::swap(key.bits[j], key.bits[j - 1]);
  return position_of_key(key, kKeyBits);
}

TEST(PairsEndToEnd, FarPairsUnseenByTheTableAreNamedByTheMerge) {
  const std::filesystem::path dir = std::filesystem::path(PAIRS_TEST_DIR) / "far_pairs_e2e";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const uint64_t total = enumeration_key_count(kKeyBits);
  const uint64_t n = total / 20'000'000;
  const std::string slice = "0/" + std::to_string(n);
  const std::string library = native_path(FAR_PAIRS_PLUGIN_PATH);
  const ProcessResult search = run_program({native_path(COLLIDE_PLUGIN_PATH), "--hash", library, "--slice", slice,
                                            "--pairs", native_path(dir.string()), "--pairs-bits", "8"});
  ASSERT_EQ(search.exit_status, 0u) << search.err;
  const std::string stem = "collide_plugin.slice-0-of-" + std::to_string(n);
  std::ofstream(dir / (stem + ".log"), std::ios::binary) << search.out;

  const ProcessResult report = run_program({native_path(COLLIDE_REPORT_PATH), native_path((dir / (stem + ".log")).string())});
  EXPECT_EQ(report.exit_status, 0u) << report.out << report.err;
  EXPECT_NE(report.out.find("\n  collisions          0\n"), std::string::npos) << report.out;

  const std::string pairs_file = (dir / (stem + ".pairs")).string();
  const ProcessResult merged = run_program({native_path(COLLIDE_PAIRS_PATH), native_path(pairs_file)});
  EXPECT_EQ(merged.exit_status, 2u) << merged.err;
  EXPECT_NE(merged.out.find("hash under test     far_pairs, from the plug-in library "), std::string::npos) << merged.out.substr(0, 600);

  // The designed pairs the file holds: a key with the alias bit, and its
  // partner with the kept bit in its place, both sampled.
  const std::vector<PairsRecord> records = sampled_records(native_path(pairs_file));
  std::set<uint64_t> positions;
  for (const PairsRecord& r : records) positions.insert(r.position);
  std::set<std::pair<uint64_t, uint64_t>> designed;
  for (const PairsRecord& r : records) {
    const KeyBits key = key_at_position(r.position, kKeyBits);
    if (!has_bit(key, kFarPairsAliasBit) || has_bit(key, kFarPairsKeptBit)) continue;
    const uint64_t partner = position_with(key, kFarPairsAliasBit, kFarPairsKeptBit);
    if (positions.count(partner) != 0) designed.insert({std::min(partner, r.position), std::max(partner, r.position)});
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
      const std::string bits = key_bits_text(key_at_position(position, kKeyBits));
      EXPECT_EQ(line.substr(35), "  key-bits=" + bits) << line;
      if (checked_with_hash128 < 4) {  // hash128 prints the very same line for the key
        const ProcessResult h = run_program({native_path(HASH128_PATH), "--hash-library", library, "--key-bits", bits});
        EXPECT_EQ(h.exit_status, 0u) << h.err;
        EXPECT_EQ("  " + split_lines(h.out).at(0), line);
        ++checked_with_hash128;
      }
    }
  }
  EXPECT_EQ(reported.size(), designed.size());
  EXPECT_EQ(reported, designed);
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

// small_search's whole search and its three slices, with --pairs: one
// merge of the slices' files finds what the whole search's file holds.
TEST(PairsEndToEnd, SlicesMergeAsTheWholeSearch) {
  const std::filesystem::path dir = std::filesystem::path(PAIRS_TEST_DIR) / "small_slices";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string out = native_path(dir.string());
  std::vector<std::string> slices = {native_path(COLLIDE_PAIRS_PATH)};
  for (const char* slice : {"", "0/3", "1/3", "2/3"}) {
    std::vector<std::string> args = {native_path(SMALL_SEARCH_PATH), "--pairs", out, "--pairs-bits", "8"};
    if (slice[0] != '\0') args.insert(args.end(), {"--slice", slice});
    const ProcessResult r = run_program(args);
    ASSERT_EQ(r.exit_status, 0u) << r.err;
    if (slice[0] != '\0')
      slices.push_back(native_path((dir / ("small_search.slice-" + std::string(1, slice[0]) + "-of-3.pairs")).string()));
  }
  const ProcessResult whole = run_program({native_path(COLLIDE_PAIRS_PATH), native_path((dir / "small_search.pairs").string())});
  const ProcessResult merged = run_program(slices);
  EXPECT_EQ(whole.exit_status, 0u) << whole.out << whole.err;
  EXPECT_EQ(merged.exit_status, 0u) << merged.out << merged.err;
  EXPECT_NE(merged.out.find("  slices              3 complete, 0 cut short, 0 missing, of 3\n"), std::string::npos)
      << merged.out;
  EXPECT_EQ(merged_part(merged.out), merged_part(whole.out));
  EXPECT_NE(merged_part(whole.out).find("records merged"), std::string::npos) << whole.out;
}

}  // namespace
