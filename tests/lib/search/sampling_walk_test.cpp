// The sampled walk in-process, eight workers on one writer: a plan whose
// every key is sampled fills each worker's buffer many times over, so the
// writes on a full buffer, the marks before the progress lines and the end
// mark all run side by side (and under ThreadSanitizer). The file must hold
// every key of the range once, with its hash, every mark after its
// worker's records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lib/keys/key_position.h"
#include "lib/search/sampling_plan.h"
#include "testkit/support/capture_stdout.h"
#include "testkit/support/sample_file.h"
#include "tests/lib/search/test_table.h"
#include "tests/lib/search/with_batches.h"

namespace {

constexpr int kBits = 40;

uint64_t mix(uint64_t x) {
  x ^= x >> 31;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 29;
  return x;
}

// h1 below 2^28: every key's sampled bits are zero, whatever D.
Hash128 hash_of_mask(uint64_t mask) { return {mask & 0x0FFFFFFF, mix(mask)}; }

struct EverySampledPlan {
  static constexpr KeyFamily kFamily = {kBits / 8, kMaxSetBits};
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    uint64_t mask = 0;
    for (uint64_t i = length; i-- > 0;) mask = mask << 8 | key[i];
    return hash_of_mask(mask);
  }
};

template <class Plan>
void check_file(const std::string& path, const SliceRange& range) {
  const SampleFile file = read_sample_file(path);
  ASSERT_TRUE(file.read);
  EXPECT_EQ(file.torn_bytes, 0u);
  std::vector<bool> seen(range.last - range.first + 1, false);
  std::vector<uint64_t> covered(kThreadCount, 0);
  size_t records = 0;
  for (const SampleRecord& r : file.records) {
    if (is_sample_mark(r)) {
      if (sample_mark_kind(r) == kSampleEndMark) continue;
      const int t = sample_mark_worker(r);
      ASSERT_TRUE(t >= 0 && t < kThreadCount);
      EXPECT_GE(r.h2, covered[t]);
      covered[t] = r.h2;
      continue;
    }
    ASSERT_GE(r.position, range.first);
    ASSERT_LE(r.position, range.last);
    ASSERT_FALSE(seen[r.position - range.first]) << "position " << r.position << " twice";
    seen[r.position - range.first] = true;
    ++records;
    const int t = static_cast<int>((kThreadCount - r.position % kThreadCount) % kThreadCount);
    ASSERT_GT(r.position, covered[t]) << "a record of worker " << t << " after its mark covering " << covered[t];
    const KeyBits key = key_at_position(r.position, EverySampledPlan::kFamily);
    uint64_t mask = 0;
    for (int i = 0; i < key.count; ++i) mask |= uint64_t{1} << key.bits[i];
    const Hash128 h = hash_of_mask(mask);
    ASSERT_EQ(r.h1, h.h1) << r.position;
    ASSERT_EQ(r.h2, h.h2) << r.position;
  }
  EXPECT_EQ(records, seen.size()) << "every key of the range, once";
  ASSERT_FALSE(file.records.empty());
  EXPECT_EQ(file.records.back().position, 0u);
  EXPECT_EQ(file.records.back().h1, kSampleEndMark);
  EXPECT_EQ(file.records.back().h2, range.last);
}

// Eight workers of the whole walk (slice null) or of a slice on `table`,
// writing to a file of the build's test folder; returns its path.
template <class Plan>
std::string run_workers(TestTable& table, const SliceRange* slice, const SliceRange& range, const char* name) {
  std::filesystem::create_directories(SAMPLING_WALK_DIR);
  const std::string path = std::string(SAMPLING_WALK_DIR) + "/" + name;
  SampleFileHeader header;
  header.searcher = "sampling_walk_test";
  header.family = EverySampledPlan::kFamily;
  header.total = family_key_count(header.family);
  header.range = range;
  header.bits = kPairsMaxBits;
  SampleWriter writer;
  std::string error;
  EXPECT_TRUE(open_sample_writer(writer, path, header, &error)) << error;
  Plan::writer = &writer;
  output_lock_init();
  capture_stdout([&] {
    std::vector<WorkerArgs> args(kThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadCount; ++t) {
      args[t] = {table.table(), t, slice};
      threads.emplace_back([&, t] {
        if (slice == nullptr) search_worker<Plan>(&args[t]);
        else slice_worker<Plan>(&args[t]);
      });
    }
    for (std::thread& thread : threads) thread.join();
    Plan::finish_search();
  });
  return path;
}

struct SingleKeys : SamplingPlan<EverySampledPlan> {};
struct Batches : SamplingPlan<WithBatches<EverySampledPlan>> {};

TEST(SamplingWalk, EveryWorkerWritesEveryKeyOnceWithItsHash) {
  TestTable table;
  const uint64_t total = family_key_count(EverySampledPlan::kFamily);
  const SliceRange whole{1, total};
  const SliceRange slice = slice_range(1, 3, total);
  check_file<SingleKeys>(run_workers<SingleKeys>(table, nullptr, whole, "pairs_walk_single.pairs"), whole);
  check_file<Batches>(run_workers<Batches>(table, nullptr, whole, "pairs_walk_batches.pairs"), whole);
  check_file<Batches>(run_workers<Batches>(table, &slice, slice, "pairs_walk_slice.pairs"), slice);
}

}  // namespace
