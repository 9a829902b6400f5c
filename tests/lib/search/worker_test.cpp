// The enumeration order, the partition of keys between workers and the
// progress lines, on small keys where the whole walk runs in milliseconds,
// and the opening of the walk on the real 3200-bit key.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "lib/keys/key_position.h"
#include "lib/search/worker.h"
#include "testkit/support/capture_stdout.h"
#include "tests/lib/search/test_table.h"
#include "tests/lib/search/with_batches.h"

namespace {

using Positions = std::vector<uint32_t>;  // set bits, highest first

Positions positions_of(const uint8_t* key, int key_bits) {
  Positions set;
  for (int b = key_bits; b-- > 0;)
    if (key[b / 8] >> (b % 8) & 1) set.push_back(static_cast<uint32_t>(b));
  return set;
}

struct Visit {
  uint64_t counter;
  Positions key;
};

// Each worker thread records the keys it hashes, with its counter.
thread_local std::vector<Visit>* t_visits = nullptr;

template <int Bits>
struct RecordingPlan {
  static constexpr KeyFamily kFamily = {Bits / 8, kMaxSetBits};
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    EXPECT_EQ(length, uint64_t{Bits / 8});
    t_visits->push_back({0, positions_of(key, Bits)});
    // Slot and fingerprint together name the key, and no fingerprint is zero:
    // distinct keys never collide, so only progress lines are printed.
    uint64_t value = 0;
    for (int i = Bits / 8; i-- > 0;) value = value << 8 | key[i];
    return {value, (value >> 28) << 16 | uint64_t{1} << 63};
  }
};

// Every subset of {0..bits-1} with 1..max_bits elements, highest position
// first, in lexicographic order with a prefix before its extensions: the
// walk's order, computed by sorting instead of by flipping bits.
std::vector<Positions> expected_order(int bits, int max_bits = kMaxSetBits) {
  std::vector<Positions> all;
  Positions current;
  for (uint64_t mask = 1; mask < (uint64_t{1} << bits); ++mask) {
    if (__builtin_popcountll(mask) > max_bits) continue;
    current.clear();
    for (int b = bits; b-- > 0;)
      if (mask >> b & 1) current.push_back(static_cast<uint32_t>(b));
    all.push_back(current);
  }
  std::sort(all.begin(), all.end(), [](const Positions& a, const Positions& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](uint32_t x, uint32_t y) { return x > y; });
  });
  return all;
}

struct WorkerRun {
  std::vector<Visit> visits;  // in hashing order
  std::string output;
};

// Runs all eight workers of a small plan to the end, each on its own thread.
template <class Plan>
std::vector<WorkerRun> run_all_workers(TestTable& table) {
  std::vector<WorkerRun> runs(kThreadCount);
  output_lock_init();
  std::string output = capture_stdout([&] {
    std::vector<std::thread> threads;
    WorkerArgs args[kThreadCount];
    for (int t = 0; t < kThreadCount; ++t) {
      args[t] = {table.table(), t};
      threads.emplace_back([&, t] {
        t_visits = &runs[t].visits;
        search_worker<Plan>(&args[t]);
      });
    }
    for (std::thread& thread : threads) thread.join();
  });
  // Split the captured lines by the thread they name.
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    int f, g, t;
    if (std::sscanf(line.c_str(), "count 2^^%d, covered 2^^%d key pairs (thread %d)", &f, &g, &t) == 3 && t >= 0 &&
        t < kThreadCount)
      runs[t].output += line + "\n";
    else
      ADD_FAILURE() << "unexpected line: " << line;
  }
  return runs;
}

// Counters of a worker's hashed keys: the n-th hashed key of worker t is the
// one at which its counter reached the n-th multiple of 8 above t.
void assign_counters(std::vector<WorkerRun>& runs) {
  for (int t = 0; t < kThreadCount; ++t) {
    uint64_t c = 0;
    for (Visit& v : runs[t].visits) {
      c += kThreadCount;
      v.counter = c;
    }
  }
}

// The hashed keys of all workers by their place in the enumeration: worker
// t's counter is n + t at the n-th key, so n = counter - t.
std::map<uint64_t, Positions> by_enumeration_index(const std::vector<WorkerRun>& runs) {
  std::map<uint64_t, Positions> by_index;
  for (int t = 0; t < kThreadCount; ++t)
    for (const Visit& v : runs[t].visits) {
      uint64_t n = v.counter - static_cast<uint64_t>(t);
      EXPECT_TRUE(by_index.emplace(n, v.key).second) << "two workers hashed key " << n;
    }
  return by_index;
}

// The straight walk, and the fast walk of the last level.
template <class Plan>
class EveryKey : public ::testing::Test {};
using Walks = ::testing::Types<RecordingPlan<16>, WithBatches<RecordingPlan<16>>>;
TYPED_TEST_SUITE(EveryKey, Walks);

TYPED_TEST(EveryKey, HashedOnceInTheWalkOrderAcrossEightWorkers) {
  TestTable table;
  std::vector<WorkerRun> runs = run_all_workers<TypeParam>(table);
  assign_counters(runs);

  std::map<uint64_t, Positions> by_index = by_enumeration_index(runs);
  std::vector<Positions> expected = expected_order(16);
  ASSERT_EQ(by_index.size(), expected.size());
  uint64_t n = 1;
  for (const auto& [index, key] : by_index) {
    ASSERT_EQ(index, n) << "a key of the enumeration was hashed by no worker";
    ASSERT_EQ(key, expected[n - 1]) << "at key " << n;
    ++n;
  }
  EXPECT_EQ(runs[7].visits.front().key, (Positions{15})) << "worker 7 hashes the first key";
  EXPECT_EQ(runs[0].visits.front().key, (Positions{15, 14, 13, 12, 8})) << "worker 0 hashes the eighth key";
}

// The same plan on a family chosen at run time, alone and with batches.
KeyFamily g_family = {1, 1};
struct RunTimeRecordingPlan {
  static KeyFamily family() { return g_family; }
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    EXPECT_EQ(length, static_cast<uint64_t>(g_family.key_bytes));
    t_visits->push_back({0, positions_of(key, family_key_bits(g_family))});
    uint64_t value = 0;
    for (int i = g_family.key_bytes; i-- > 0;) value = value << 8 | key[i];
    return {value, (value >> 28) << 16 | uint64_t{1} << 63};
  }
};

// Families of one bit set (no batch), two (batches under the first level),
// more than five (more keys between batches than a half of the probe queue
// holds) and all of them: every key hashed once, in the order of the model,
// at the position that position_of_key gives it, and key_at_position the
// other way; the key buffer all zero again and the counter at its end.
TEST(Enumeration, FamiliesChosenAtRunTimeAgainstTheModel) {
  for (const KeyFamily family : {KeyFamily{1, 1}, KeyFamily{2, 1}, KeyFamily{1, 2}, KeyFamily{2, 2}, KeyFamily{2, 3},
                                 KeyFamily{2, 9}, KeyFamily{2, 16}, KeyFamily{3, 3}}) {
    SCOPED_TRACE(family_text(family));
    g_family = family;
    const std::vector<Positions> expected = expected_order(family_key_bits(family), family.max_bits);
    ASSERT_EQ(expected.size(), family_key_count(family));
    for (const bool batches : {false, true}) {
      TestTable table;
      std::vector<WorkerRun> runs = batches ? run_all_workers<WithBatches<RunTimeRecordingPlan>>(table)
                                            : run_all_workers<RunTimeRecordingPlan>(table);
      assign_counters(runs);
      const std::map<uint64_t, Positions> by_index = by_enumeration_index(runs);
      ASSERT_EQ(by_index.size(), expected.size()) << (batches ? "with batches" : "key by key");
      uint64_t n = 1;
      for (const auto& [index, key] : by_index) {
        ASSERT_EQ(index, n) << "a key of the enumeration was hashed by no worker";
        ASSERT_EQ(key, expected[n - 1]) << "at key " << n;
        KeyBits bits{};
        for (uint32_t b : key) bits.bits[bits.count++] = b;
        ASSERT_EQ(position_of_key(bits, family), n);
        const KeyBits back = key_at_position(n, family);
        ASSERT_EQ(Positions(back.bits, back.bits + back.count), key);
        ++n;
      }
    }
    uint8_t key[kKeyBytes] = {};
    WorkerState state{};
    TestTable table;
    LastLevelBatch batch;
    clear_probe_queue(batch.queue);
    state.table = table.table();
    state.key = key;
    state.batch = &batch;
    state.visit_counter = 5;
    std::vector<Visit> visits;
    t_visits = &visits;
    capture_stdout([&] { run_enumeration<WithBatches<RunTimeRecordingPlan>>(state); });
    for (uint8_t byte : key) EXPECT_EQ(byte, 0);
    EXPECT_EQ(state.visit_counter, 5u + family_key_count(family));
  }
}

TEST(Enumeration, LastKeysAndAllZeroKeyAfterTheWalk) {
  TestTable table;
  std::vector<WorkerRun> runs = run_all_workers<RecordingPlan<8>>(table);
  assign_counters(runs);
  std::map<uint64_t, Positions> by_index = by_enumeration_index(runs);
  std::vector<Positions> tail;
  for (auto it = by_index.rbegin(); it != by_index.rend() && tail.size() < 7; ++it) tail.insert(tail.begin(), it->second);
  EXPECT_EQ(tail, (std::vector<Positions>{{2}, {2, 1}, {2, 1, 0}, {2, 0}, {1}, {1, 0}, {0}}));

  // The buffer that walked every key is all zero again.
  uint8_t key[5] = {0, 0, 0, 0, 0};
  WorkerState state{};
  state.table = table.table();
  state.key = key;
  state.visit_counter = 3;
  std::vector<Visit> visits;
  t_visits = &visits;
  capture_stdout([&] { run_enumeration<RecordingPlan<40>>(state); });
  for (uint8_t byte : key) EXPECT_EQ(byte, 0);
  // 40 + 780 + 9880 + 91390 + 658008 keys visited, counter started at 3.
  EXPECT_EQ(state.visit_counter, 3u + 760098u);
}

// The opening of the real walk: the first hashed key of worker t (t = 7..2)
// is key 8 - t. A hash that jumps out after its first call ends the walk.
std::jmp_buf g_stop_walk;
uint8_t g_first_key[kKeyBytes];

struct StopAtFirstKeyPlan {
  static constexpr KeyFamily kFamily = kDefaultFamily;
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    std::memcpy(g_first_key, key, static_cast<size_t>(length));
    std::longjmp(g_stop_walk, 1);
  }
};

TEST(Enumeration, FirstKeysOfTheRealKey) {
  TestTable table;
  const Positions expected[6] = {{3199}, {3199, 3198}, {3199, 3198, 3197}, {3199, 3198, 3197, 3196},
                                 {3199, 3198, 3197, 3196, 3195}, {3199, 3198, 3197, 3196, 3194}};
  const uint8_t expected_top_byte[6] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xF4};
  output_lock_init();
  for (int n = 1; n <= 6; ++n) {
    WorkerArgs args{table.table(), kThreadCount - n};
    capture_stdout([&] {
      if (setjmp(g_stop_walk) == 0) search_worker<StopAtFirstKeyPlan>(&args);
    });
    EXPECT_EQ(positions_of(g_first_key, kKeyBits), expected[n - 1]) << "key " << n;
    EXPECT_EQ(g_first_key[399], expected_top_byte[n - 1]) << "key " << n;
    for (int i = 0; i < 399; ++i) ASSERT_EQ(g_first_key[i], 0) << "key " << n << " byte " << i;
  }
}

TEST(Progress, ExponentsOfTheCounter) {
  struct Row {
    uint64_t c;
    int f, g;
  };
  const Row rows[] = {{8, 3, 5},      {16, 4, 7},      {1u << 28, 28, 55}, {1u << 29, 29, 57},
                      {1u << 30, 30, 58}, {uint64_t{1} << 51, 51, 79}};
  for (const Row& row : rows) {
    ProgressExponents e = progress_exponents(row.c);
    EXPECT_EQ(e.count_exponent, row.f) << row.c;
    EXPECT_EQ(e.covered_exponent, row.g) << row.c;
  }
}

TEST(Progress, EachWorkerPrintsOneLineAtEveryPowerOfTwoBeforeHashingThatKey) {
  TestTable table;
  std::vector<WorkerRun> runs = run_all_workers<RecordingPlan<16>>(table);
  for (int t = 0; t < kThreadCount; ++t) {
    // The worker's final counter: t + the number of keys (all 16-bit keys with 1..5 bits).
    uint64_t last = static_cast<uint64_t>(t) + 16 + 120 + 560 + 1820 + 4368;
    std::string expected;
    for (int f = 3; (uint64_t{1} << f) <= last; ++f)
      expected += "count 2^^" + std::to_string(f) + ", covered 2^^" + std::to_string(2 * f - 1) +
                  " key pairs (thread " + std::to_string(t) + ")\n";
    EXPECT_EQ(runs[t].output, expected) << "worker " << t;
  }
}

// A plan whose hash marks each call in the output, to show where the
// progress line falls among the hashed keys.
struct MarkingPlan {
  static constexpr KeyFamily kFamily = {1, kMaxSetBits};
  static Hash128 hash(const uint8_t* key, uint64_t) {
    print_locked("hash %02x\n", key[0]);
    return {key[0], uint64_t{key[0]} << 56 | 0x00FF000000000000ull};  // distinct keys never collide
  }
};

TEST(Progress, FirstLinesOfWorkersSevenAndZero) {
  TestTable table;
  output_lock_init();
  auto first_lines = [&](int t) {
    WorkerArgs args{table.table(), t};
    std::string out = capture_stdout([&] { search_worker<MarkingPlan>(&args); });
    std::istringstream in(out);
    std::string a, b;
    std::getline(in, a);
    std::getline(in, b);
    return a + "\n" + b + "\n";
  };
  // Worker 7 hashes key 1, {7} (0x80), at its very first visit; worker 0
  // hashes key 8, {7,6,5,4,0} (0xf1), at its eighth. Each prints its first
  // progress line just before.
  EXPECT_EQ(first_lines(7), "count 2^^3, covered 2^^5 key pairs (thread 7)\nhash 80\n");
  EXPECT_EQ(first_lines(0), "count 2^^3, covered 2^^5 key pairs (thread 0)\nhash f1\n");
}

// Every hashed key collides (fingerprint zero), so each worker's output lists
// the counter of every key it hashes, with its progress lines in place.
thread_local std::vector<Positions>* t_keys = nullptr;

template <int Bits>
struct StraightPlan {
  static constexpr KeyFamily kFamily = {Bits / 8, kMaxSetBits};
  static Hash128 hash(const uint8_t* key, uint64_t) {
    t_keys->push_back(positions_of(key, Bits));
    return {t_keys->size(), 0};
  }
};

// One worker's output with the collision numbers (which depend on what ran
// before in this process) cut off.
template <class Plan>
std::string worker_output(int thread_index, std::vector<Positions>& keys) {
  TestTable table;
  WorkerArgs args{table.table(), thread_index};
  t_keys = &keys;
  std::string out = capture_stdout([&] { search_worker<Plan>(&args); });
  static const std::regex number(R"(Number of Collisions: \d+)");
  return std::regex_replace(out, number, "Number of Collisions: n");
}

TEST(FastWalk, SameKeysCountersAndLinesAsTheStraightWalk) {
  output_lock_init();
  for (int t : {0, 3, 7}) {
    std::vector<Positions> straight_keys, fast_keys;
    std::string straight = worker_output<StraightPlan<24>>(t, straight_keys);
    std::string fast = worker_output<WithBatches<StraightPlan<24>>>(t, fast_keys);
    EXPECT_EQ(fast_keys, straight_keys) << "worker " << t;
    EXPECT_EQ(fast, straight) << "worker " << t;
    EXPECT_GT(straight_keys.size(), 55454u / 8 - 1) << "worker " << t;
  }
}

}  // namespace
