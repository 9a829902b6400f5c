// Every built-in searcher with --pairs over a slice of 28 million keys, to
// its end: the record file's header names it and its slice, its records
// are its own keys with the sampled bits zero, about one in 2^D of them,
// and the hash of sampled records is hash128's for the key at the position.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "lib/hashes/searcher_names.h"
#include "lib/keys/key_position.h"
#include "testkit/support/sample_file.h"
#include "testkit/support/subprocess.h"

namespace {

constexpr uint64_t kSlices = 100'000'000;
constexpr uint64_t kSlice = 7;
constexpr int kBits = 8;
constexpr size_t kCheckedRecords = 6;

std::string hex_pair(uint64_t h1, uint64_t h2) {
  char text[40];
  std::snprintf(text, sizeof text, "%016" PRIx64 " %016" PRIx64, h1, h2);
  return text;
}

class SamplingSearcher : public ::testing::TestWithParam<const char*> {};

TEST_P(SamplingSearcher, ASlicesRecordsAreItsSampledKeysWithHash128sHashes) {
  const std::string name = GetParam();
  const std::string dir = std::string(PAIRS_TEST_DIR) + "/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string slice = std::to_string(kSlice) + "/" + std::to_string(kSlices);
  const ProcessResult r = run_program({native_path(std::string(SEARCHER_DIR) + "/" + name + EXECUTABLE_SUFFIX),
                                       "--slice", slice, "--pairs", native_path(dir), "--pairs-bits",
                                       std::to_string(kBits)});
  ASSERT_TRUE(r.started) << r.err;
  ASSERT_EQ(r.exit_status, 0u) << r.err;
  ASSERT_EQ(split_lines(r.out).back(), "all done");

  const uint64_t total = family_key_count(kDefaultFamily);
  const SliceRange range = slice_range(kSlice, kSlices, total);
  const SampleFile file = read_sample_file(dir + "/" + name + ".slice-7-of-100000000.pairs");
  ASSERT_TRUE(file.read);
  EXPECT_EQ(file.header, (std::vector<std::string>{"collide128 pairs 1", "searcher " + name,
                                                    "slice " + slice + " keys " + std::to_string(range.first) +
                                                        " to " + std::to_string(range.last) + " of " +
                                                        std::to_string(total),
                                                    "bits 8", "records"}));
  EXPECT_EQ(file.torn_bytes, 0u);
  ASSERT_FALSE(file.records.empty());
  EXPECT_EQ(file.records.back().position, 0u);
  EXPECT_EQ(file.records.back().h1, kSampleEndMark);
  EXPECT_EQ(file.records.back().h2, range.last);

  std::vector<SampleRecord> sampled;
  std::vector<uint64_t> last_of_worker(kThreadCount, 0);
  const uint64_t mask = sample_mask(kBits);
  for (const SampleRecord& rec : file.records) {
    if (is_sample_mark(rec)) continue;
    ASSERT_GE(rec.position, range.first);
    ASSERT_LE(rec.position, range.last);
    ASSERT_EQ(rec.h1 & mask, 0u) << rec.position;
    const int t = static_cast<int>((kThreadCount - rec.position % kThreadCount) % kThreadCount);
    ASSERT_GT(rec.position, last_of_worker[t]) << "a worker's records come in its order, each once";
    last_of_worker[t] = rec.position;
    sampled.push_back(rec);
  }
  // One key in 2^8 of 27.9 million: a sampled share far from it (here six
  // standard deviations, about 2,000 records) is a writer that loses or
  // invents records, or a hash whose sampled bits are not uniform.
  const double expected = static_cast<double>(range.last - range.first + 1) / (1 << kBits);
  EXPECT_LT(std::fabs(static_cast<double>(sampled.size()) - expected), 6 * std::sqrt(expected))
      << sampled.size() << " records";

  const std::string hash128 = native_path(HASH128_PATH);
  const std::string hash = name.substr(std::string("collide_").size());
  for (size_t i = 0; i < kCheckedRecords; ++i) {
    const SampleRecord& rec = sampled[i * (sampled.size() - 1) / (kCheckedRecords - 1)];
    const ProcessResult bits = run_program({hash128, "--key-at", std::to_string(rec.position)});
    ASSERT_EQ(bits.exit_status, 0u) << bits.err;
    const std::string list = bits.out.substr(0, bits.out.find('\n'));
    const ProcessResult h = run_program({hash128, "--hash", hash, "--key-bits", list});
    ASSERT_EQ(h.exit_status, 0u) << h.err;
    EXPECT_EQ(h.out, hex_pair(rec.h1, rec.h2) + "  key-bits=" + list + "\n") << "position " << rec.position;
  }
}

INSTANTIATE_TEST_SUITE_P(Registered, SamplingSearcher, ::testing::ValuesIn(kRegisteredSearcherNames),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

// The same of a family of another length (--key-bytes L --max-bits 2 or 3),
// at lengths where the hashes change path: the header names the family, the
// records are the slice's sampled keys, and two of them have hash128's hash
// of the key at their position in that family. (Every key of such families
// is checked against hash_key in-process: tests/lib/hashes/family_hash_test.)
class SamplingSearcherFamily : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(SamplingSearcherFamily, ASlicesRecordsAreItsSampledKeysWithHash128sHashes) {
  const std::string name = std::get<0>(GetParam());
  const int key_bytes = std::get<1>(GetParam());
  const KeyFamily family{key_bytes, key_bytes <= 32 ? 3 : 2};  // some 10^5 keys a slice of 8, or more
  const std::string length = std::to_string(family.key_bytes), most = std::to_string(family.max_bits);
  const std::string dir = std::string(PAIRS_TEST_DIR) + "/" + name + "-" + length;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::vector<std::string> family_args = {"--key-bytes", length, "--max-bits", most};
  std::vector<std::string> args = {native_path(std::string(SEARCHER_DIR) + "/" + name + EXECUTABLE_SUFFIX),
                                   "--slice", "1/8", "--pairs", native_path(dir), "--pairs-bits",
                                   std::to_string(kBits)};
  args.insert(args.end(), family_args.begin(), family_args.end());
  const ProcessResult r = run_program(args);
  ASSERT_TRUE(r.started) << r.err;
  ASSERT_EQ(r.exit_status, 0u) << r.err;
  const std::string family_line = "key family: " + length + "-byte keys with 1 to " + most + " bits set, " +
                                  std::to_string(family_key_count(family)) + " keys";
  ASSERT_EQ(split_lines(r.out).front(), family_line);
  ASSERT_EQ(split_lines(r.out).back(), "all done");

  const uint64_t total = family_key_count(family);
  const SliceRange range = slice_range(1, 8, total);
  const SampleFile file = read_sample_file(dir + "/" + name + ".slice-1-of-8.pairs");
  ASSERT_TRUE(file.read);
  EXPECT_EQ(file.header, (std::vector<std::string>{"collide128 pairs 1", "searcher " + name, family_line,
                                                    "slice 1/8 keys " + std::to_string(range.first) + " to " +
                                                        std::to_string(range.last) + " of " + std::to_string(total),
                                                    "bits 8", "records"}));
  std::vector<SampleRecord> sampled;
  for (const SampleRecord& rec : file.records) {
    if (is_sample_mark(rec)) continue;
    ASSERT_GE(rec.position, range.first);
    ASSERT_LE(rec.position, range.last);
    ASSERT_EQ(rec.h1 & sample_mask(kBits), 0u) << rec.position;
    sampled.push_back(rec);
  }
  const double expected = static_cast<double>(range.last - range.first + 1) / (1 << kBits);
  EXPECT_LT(std::fabs(static_cast<double>(sampled.size()) - expected), 6 * std::sqrt(expected))
      << sampled.size() << " records";
  ASSERT_GE(sampled.size(), 2u);

  const std::string hash128 = native_path(HASH128_PATH);
  const std::string hash = name.substr(std::string("collide_").size());
  for (const SampleRecord& rec : {sampled.front(), sampled.back()}) {
    std::vector<std::string> key_at = {hash128, "--key-at", std::to_string(rec.position)};
    key_at.insert(key_at.end(), family_args.begin(), family_args.end());
    const ProcessResult bits = run_program(key_at);
    ASSERT_EQ(bits.exit_status, 0u) << bits.err;
    const std::string list = bits.out.substr(0, bits.out.find('\n'));
    const ProcessResult h = run_program({hash128, "--hash", hash, "--key-bytes", length, "--key-bits", list});
    ASSERT_EQ(h.exit_status, 0u) << h.err;
    EXPECT_EQ(h.out, hex_pair(rec.h1, rec.h2) + "  key-bits=" + list + "\n") << "position " << rec.position;
  }
}

// SpookyHash's short path and its 16-byte step; XXH3's four paths; the
// AES-round hash's tail, words and blocks.
INSTANTIATE_TEST_SUITE_P(Registered, SamplingSearcherFamily,
                         ::testing::Combine(::testing::ValuesIn(kRegisteredSearcherNames),
                                            ::testing::Values(15, 129, 241)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& param) {
                           return std::string(std::get<0>(param.param)) + "_" +
                                  std::to_string(std::get<1>(param.param));
                         });

}  // namespace
