// The walk over a range of the enumeration and the walk of a slice, on small
// families where the whole walk runs in milliseconds, fixed when the test is
// built or chosen at run time: a range hashes exactly the whole walk's keys
// of that range, and the slices of a worker, one after another, give exactly
// the keys and lines of its whole walk, with the slice's own progress lines
// where they belong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/keys/key_position.h"
#include "lib/search/range_walk.h"
#include "lib/search/slice_walk.h"
#include "testkit/support/capture_stdout.h"
#include "tests/lib/search/test_table.h"
#include "tests/lib/search/with_batches.h"

namespace {

// Each worker thread records the keys it hashes as bit masks, in order.
thread_local std::vector<uint64_t>* t_keys = nullptr;

uint64_t mask_of(const uint8_t* key, int bytes) {
  uint64_t mask = 0;
  for (int i = bytes; i-- > 0;) mask = mask << 8 | key[i];
  return mask;
}

// A number of its own for each run on a table, so that no run finds what
// an earlier one stored.
uint64_t g_run = 0;

// Every eleventh key (by mask) has a zero fingerprint and a slot in block
// 1023, where no other key goes: it collides with the empty slot whatever ran
// before, so its collision line shows its counter. Other keys get a slot and
// a fingerprint that name the key and the run, so they never collide.
inline Hash128 record_key(const uint8_t* key, uint64_t length) {
  const uint64_t mask = mask_of(key, static_cast<int>(length));
  t_keys->push_back(mask);
  if (mask % 11 == 0) return {(mask % kSlotsPerBlock) << 10 | 1023, 0};
  const uint64_t block = mask % 1023, slot = (mask / 1023) % kSlotsPerBlock;
  const uint64_t rest = mask / 1023 / kSlotsPerBlock;  // below 2^12 for 40-bit keys
  return {slot << 10 | block, uint64_t{1} << 63 | g_run << 28 | rest << 16};
}

template <int Bits>
struct RecordingPlan {
  static constexpr KeyFamily kFamily = {Bits / 8, kMaxSetBits};
  static Hash128 hash(const uint8_t* key, uint64_t length) { return record_key(key, length); }
};

// The same on the family the test chooses at run time (keys of up to 8 bytes).
KeyFamily g_family = {1, 1};
struct RunTimeRecordingPlan {
  static KeyFamily family() { return g_family; }
  static Hash128 hash(const uint8_t* key, uint64_t length) { return record_key(key, length); }
};

struct WorkerRun {
  std::vector<uint64_t> keys;      // hashed, in order
  std::vector<std::string> lines;  // printed, collision numbers cut off
};

std::vector<std::string> normalised_lines(const std::string& out) {
  static const std::regex number(R"(Number of Collisions: \d+)");
  std::vector<std::string> lines;
  std::istringstream in(std::regex_replace(out, number, "Number of Collisions: n"));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// One worker, alone on this thread: the whole walk, or one slice's.
template <class Plan>
WorkerRun run_worker_alone(TestTable& table, int thread_index, const SliceRange* slice) {
  WorkerRun run;
  WorkerArgs args{table.table(), thread_index, slice};
  t_keys = &run.keys;
  ++g_run;
  const std::string out = capture_stdout([&] {
    if (slice == nullptr) search_worker<Plan>(&args);
    else slice_worker<Plan>(&args);
  });
  run.lines = normalised_lines(out);
  return run;
}

bool is_slice_line(const std::string& line) { return line.rfind("slice count ", 0) == 0; }

// The counter a line speaks of, and its rank among the lines of one key:
// the progress line, then the slice's, then the collision line.
struct LinePlace {
  uint64_t counter;
  int rank;
};

LinePlace place_of(const std::string& line, int thread_index) {
  int f = 0, g = 0, k = 0, t = -1;
  unsigned long long c = 0;
  if (std::sscanf(line.c_str(), "count 2^^%d, covered 2^^%d key pairs (thread %d)", &f, &g, &t) == 3) {
    EXPECT_EQ(t, thread_index) << line;
    return {uint64_t{1} << f, 0};
  }
  if (std::sscanf(line.c_str(), "slice count 2^^%d, counter %llu (thread %d)", &k, &c, &t) == 3) {
    EXPECT_EQ(t, thread_index) << line;
    return {c, 1};
  }
  if (std::sscanf(line.c_str(), "Keys being hashed %llu;", &c) == 1) return {c, 2};
  ADD_FAILURE() << "not a worker's line: " << line;
  return {0, 0};
}

// What one worker's part of slice `slice` must print of its own: a slice
// line for its 2^k-th key (k = 0, 1, ...) with that key's counter, each in
// key order among the other lines, just before that key's collision line.
void expect_slice_lines(const WorkerRun& run, int t, const KeyFamily& family, const SliceRange& slice) {
  std::vector<std::string> expected, got;
  for (size_t i = 1; i <= run.keys.size(); i *= 2) {
    KeyBits key{};
    for (int b = family_key_bits(family); b-- > 0;)
      if (run.keys[i - 1] >> b & 1) key.bits[key.count++] = static_cast<uint32_t>(b);
    const uint64_t position = position_of_key(key, family);
    ASSERT_GE(position, slice.first);
    ASSERT_LE(position, slice.last);
    char line[96];
    std::snprintf(line, sizeof line, "slice count 2^^%d, counter %llu (thread %d)", __builtin_ctzll(i),
                  static_cast<unsigned long long>(position + static_cast<uint64_t>(t)), t);
    expected.push_back(line);
  }
  LinePlace previous{0, 0};
  for (const std::string& line : run.lines) {
    if (is_slice_line(line)) got.push_back(line);
    const LinePlace place = place_of(line, t);
    EXPECT_TRUE(place.counter > previous.counter || (place.counter == previous.counter && place.rank > previous.rank))
        << "out of key order: " << line;
    previous = place;
  }
  EXPECT_EQ(got, expected);
}

// For every worker: its slices of n, one after another, hash the keys of
// its whole walk and print its lines, in the same order.
template <class Plan>
void expect_slices_join_to_whole_walk(const std::vector<uint64_t>& slice_counts) {
  TestTable table;
  output_lock_init();
  const uint64_t total = family_key_count(plan_family<Plan>());
  for (int t = 0; t < kThreadCount; ++t) {
    const WorkerRun whole = run_worker_alone<Plan>(table, t, nullptr);
    ASSERT_EQ(whole.keys.size(), (total + static_cast<uint64_t>(t)) / kThreadCount);
    for (uint64_t count : slice_counts) {
      const uint64_t n = std::min(count, total);  // at most one key a slice
      WorkerRun joined;
      for (uint64_t k = 0; k < n; ++k) {
        const SliceRange slice = slice_range(k, n, total);
        const WorkerRun part = run_worker_alone<Plan>(table, t, &slice);
        expect_slice_lines(part, t, plan_family<Plan>(), slice);
        joined.keys.insert(joined.keys.end(), part.keys.begin(), part.keys.end());
        for (const std::string& line : part.lines)
          if (!is_slice_line(line)) joined.lines.push_back(line);
      }
      ASSERT_EQ(joined.keys, whole.keys) << "worker " << t << ", " << n << " slices";
      ASSERT_EQ(joined.lines, whole.lines) << "worker " << t << ", " << n << " slices";
    }
  }
}

template <class Plan>
class SlicesOfAWorker : public ::testing::Test {};
using Walks = ::testing::Types<RecordingPlan<8>, WithBatches<RecordingPlan<8>>>;
TYPED_TEST_SUITE(SlicesOfAWorker, Walks);

// 218 keys: up to one key per slice.
TYPED_TEST(SlicesOfAWorker, JoinToItsWholeWalkOnEightBitKeys) {
  expect_slices_join_to_whole_walk<TypeParam>({1, 2, 3, 7, 64, 217, 218});
}

TEST(SlicesOfAWorker, JoinToItsWholeWalkOnSixteenBitKeys) {
  expect_slices_join_to_whole_walk<RecordingPlan<16>>({2, 5, 100});
  expect_slices_join_to_whole_walk<WithBatches<RecordingPlan<16>>>({2, 5, 100});
}

TEST(SlicesOfAWorker, JoinToItsWholeWalkOnLargerKeys) {
  expect_slices_join_to_whole_walk<WithBatches<RecordingPlan<24>>>({3, 64, 1000});
  expect_slices_join_to_whole_walk<WithBatches<RecordingPlan<40>>>({7});
}

// Families of one bit set (no last level to batch), of two (the last level
// under the first), of more bits than the searchers' own (more keys between
// two batches than a half of the probe queue holds) and every key of two
// bytes, each chosen at run time.
TEST(SlicesOfAWorker, JoinToItsWholeWalkInFamiliesChosenAtRunTime) {
  for (const KeyFamily family : {KeyFamily{1, 1}, KeyFamily{2, 1}, KeyFamily{2, 2}, KeyFamily{1, 8}, KeyFamily{2, 9},
                                 KeyFamily{2, 16}, KeyFamily{3, 3}}) {
    SCOPED_TRACE(family_text(family));
    g_family = family;
    expect_slices_join_to_whole_walk<RunTimeRecordingPlan>({1, 3, 50});
    expect_slices_join_to_whole_walk<WithBatches<RunTimeRecordingPlan>>({1, 3, 50});
  }
}

// Every range of the 8-bit enumeration, and random ranges of the 24-bit one,
// for every worker: the keys the range walk hashes are the whole walk's keys
// of that range, and the counter and key buffer end where they should.
template <class Plan>
void expect_range_is_part_of_whole_walk(const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  TestTable table;
  output_lock_init();
  for (int t = 0; t < kThreadCount; ++t) {
    const WorkerRun whole = run_worker_alone<Plan>(table, t, nullptr);
    // The position of the whole walk's i-th hashed key.
    std::vector<uint64_t> positions;
    for (size_t i = 0; i < whole.keys.size(); ++i) positions.push_back(8 * (i + 1) - static_cast<uint64_t>(t));
    capture_stdout([&] {
      for (const auto& [first, last] : ranges) {
        std::vector<uint64_t> keys;
        t_keys = &keys;
        ++g_run;
        WorkerFrame<Plan> frame;
        WorkerState& state = start_worker_state(frame, WorkerArgs{table.table(), t});
        state.visit_counter = first - 1 + static_cast<uint64_t>(t);
        walk_range<Plan>(state, first, last);
        const uint64_t counter_after = state.visit_counter;
        bool key_cleared = true;
        for (uint8_t byte : frame.key) key_cleared &= byte == 0;

        const auto begin = std::lower_bound(positions.begin(), positions.end(), first);
        const auto end = std::upper_bound(positions.begin(), positions.end(), last);
        const std::vector<uint64_t> expected(whole.keys.begin() + (begin - positions.begin()),
                                             whole.keys.begin() + (end - positions.begin()));
        ASSERT_EQ(keys, expected) << "worker " << t << ", keys " << first << " to " << last;
        ASSERT_EQ(counter_after, last + static_cast<uint64_t>(t));
        ASSERT_TRUE(key_cleared);
      }
    });
  }
}

TEST(RangeWalk, EveryRangeOfEightBitKeys) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (uint64_t first = 1; first <= 218; ++first)
    for (uint64_t last = first; last <= 218; ++last) ranges.emplace_back(first, last);
  expect_range_is_part_of_whole_walk<RecordingPlan<8>>(ranges);
  expect_range_is_part_of_whole_walk<WithBatches<RecordingPlan<8>>>(ranges);
}

TEST(RangeWalk, RandomRangesOfTwentyFourBitKeys) {
  std::mt19937_64 random(9);
  std::vector<std::pair<uint64_t, uint64_t>> ranges = {{1, 55454}, {55454, 55454}, {1, 1}};
  while (ranges.size() < 300) {
    // Short ranges, which start and end inside one batch, as well as long ones.
    const uint64_t first = random() % 55454 + 1;
    const uint64_t span = ranges.size() % 2 == 0 ? random() % 40 : random() % 20000;
    ranges.emplace_back(first, std::min<uint64_t>(55454, first + span));
  }
  expect_range_is_part_of_whole_walk<WithBatches<RecordingPlan<24>>>(ranges);
  expect_range_is_part_of_whole_walk<RecordingPlan<24>>(ranges);
}

TEST(RangeWalk, RandomRangesOfFamiliesChosenAtRunTime) {
  std::mt19937_64 random(31);
  for (const KeyFamily family : {KeyFamily{2, 9}, KeyFamily{2, 2}, KeyFamily{1, 1}, KeyFamily{3, 4}}) {
    SCOPED_TRACE(family_text(family));
    g_family = family;
    const uint64_t total = family_key_count(family);
    std::vector<std::pair<uint64_t, uint64_t>> ranges = {{1, total}, {total, total}, {1, 1}};
    while (ranges.size() < 200) {
      const uint64_t first = random() % total + 1;
      const uint64_t span = ranges.size() % 2 == 0 ? random() % 40 : random() % (total / 3 + 1);
      ranges.emplace_back(first, std::min<uint64_t>(total, first + span));
    }
    expect_range_is_part_of_whole_walk<WithBatches<RunTimeRecordingPlan>>(ranges);
    expect_range_is_part_of_whole_walk<RunTimeRecordingPlan>(ranges);
  }
}

// The eight workers of one slice at once, on one table, as the driver runs
// them: together they hash every key of the slice exactly once.
TEST(SliceWorkers, EightAtOnceHashEveryKeyOfTheSliceOnce) {
  using Plan = WithBatches<RecordingPlan<24>>;
  TestTable table;
  output_lock_init();
  const uint64_t total = family_key_count(Plan::kFamily);
  const SliceRange slice = slice_range(2, 5, total);
  std::vector<std::vector<uint64_t>> keys(kThreadCount);
  std::string out = capture_stdout([&] {
    std::vector<std::thread> threads;
    WorkerArgs args[kThreadCount];
    for (int t = 0; t < kThreadCount; ++t) {
      args[t] = {table.table(), t, &slice};
      threads.emplace_back([&, t] {
        t_keys = &keys[t];
        slice_worker<Plan>(&args[t]);
      });
    }
    for (std::thread& thread : threads) thread.join();
  });
  std::set<uint64_t> positions;
  for (int t = 0; t < kThreadCount; ++t)
    for (uint64_t mask : keys[t]) {
      KeyBits key{};
      for (int b = 24; b-- > 0;)
        if (mask >> b & 1) key.bits[key.count++] = static_cast<uint32_t>(b);
      const uint64_t position = position_of_key(key, Plan::kFamily);
      EXPECT_EQ((position + static_cast<uint64_t>(t)) % kThreadCount, 0u) << "worker " << t;
      EXPECT_TRUE(positions.insert(position).second) << "key " << position << " hashed twice";
    }
  ASSERT_EQ(positions.size(), slice.last - slice.first + 1);
  EXPECT_EQ(*positions.begin(), slice.first);
  EXPECT_EQ(*positions.rbegin(), slice.last);
  EXPECT_NE(out.find("slice count 2^^0"), std::string::npos);
}

}  // namespace
