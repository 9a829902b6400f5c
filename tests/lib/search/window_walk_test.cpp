// The window walk against the searchers' own walk: every key of the window
// exactly once, with its own hash, and no other key, for whole small-key
// enumerations, for windows that start and end anywhere, and for the first
// and last keys of the real 3200-bit key.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <random>
#include <vector>

#include "lib/keys/key_position.h"
#include "lib/search/window_walk.h"
#include "lib/search/worker.h"
#include "testkit/support/capture_stdout.h"
#include "tests/lib/search/with_batches.h"

namespace {

using Positions = std::vector<uint32_t>;  // set bits, highest first

Positions set_bits(const uint8_t* key, int key_bytes) {
  Positions set;
  for (int byte = key_bytes; byte-- > 0;)
    for (int bit = 8; bit-- > 0;)
      if (key[byte] >> bit & 1) set.push_back(static_cast<uint32_t>(8 * byte + bit));
  return set;
}

// The hash names the key: up to five 12-bit positions, highest first, and
// the count, so a visitor can read the key back from what it is given.
Hash128 naming_hash(const Positions& set) {
  uint64_t packed = uint64_t(set.size()) << 60;
  for (size_t i = 0; i < set.size(); ++i) packed |= uint64_t{set[i]} << (12 * i);
  return {packed, ~packed};
}

Positions named_key(const Hash128& hash) {
  EXPECT_EQ(hash.h2, ~hash.h1);
  Positions set(static_cast<size_t>(hash.h1 >> 60));
  for (size_t i = 0; i < set.size(); ++i) set[i] = static_cast<uint32_t>(hash.h1 >> (12 * i) & 0xfff);
  return set;
}

// Records the keys a searcher's worker hashes, in order, and stops the walk
// by longjmp once it has `g_stop_after` of them (0: never).
thread_local std::vector<Positions>* t_hashed = nullptr;
thread_local size_t t_stop_after = 0;
thread_local std::jmp_buf* t_stop_walk = nullptr;

template <int Bits>
struct NamingPlan {
  static constexpr KeyFamily kFamily = {Bits / 8, kMaxSetBits};
  static constexpr bool kProbesTable = false;
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    EXPECT_EQ(length, uint64_t{Bits / 8});
    Hash128 hash;
    bool stop = false;
    {  // no object with a destructor may be alive at the longjmp
      Positions set = set_bits(key, Bits / 8);
      hash = naming_hash(set);
      if (t_hashed != nullptr) {
        t_hashed->push_back(std::move(set));
        stop = t_hashed->size() == t_stop_after;
      }
    }
    if (stop) std::longjmp(*t_stop_walk, 1);
    return hash;
  }
};

// The first `limit` keys of the searchers' walk (all when 0), position 1
// first: the eight workers' hashed keys merged, worker t's n-th being the
// key at position 8n - t.
template <class Plan>
std::vector<Positions> searcher_walk(size_t limit) {
  const uint64_t total = family_key_count(Plan::kFamily);
  const size_t keys = limit == 0 ? static_cast<size_t>(total) : limit;
  std::vector<Positions> order(keys);
  output_lock_init();
  for (int t = 0; t < kThreadCount; ++t) {
    std::vector<Positions> hashed;
    std::jmp_buf stop;
    t_hashed = &hashed;
    t_stop_after = (keys + static_cast<size_t>(t)) / kThreadCount;
    t_stop_walk = &stop;
    WorkerArgs args{nullptr, t};
    // The walk's progress lines are not what is tested here.
    capture_stdout([&] {
      if (t_stop_after > 0 && setjmp(stop) == 0) search_worker<Plan>(&args);
    });
    t_hashed = nullptr;
    for (size_t n = 1; n <= hashed.size(); ++n) {
      const size_t position = kThreadCount * n - static_cast<size_t>(t);
      if (position <= keys) order[position - 1] = hashed[n - 1];
    }
  }
  return order;
}

// Records every key the walk hands over, checking that its hash is its own.
struct Recorder {
  int key_bytes;
  std::vector<Positions> keys;
  void key(const uint8_t* key, const Hash128& hash) {
    keys.push_back(named_key(hash));
    EXPECT_EQ(keys.back(), set_bits(key, key_bytes));
  }
  void children(const uint8_t* parent, const uint32_t* flip_bits, size_t count, const Hash128* hashes) {
    std::vector<uint8_t> child(parent, parent + key_bytes);
    for (size_t i = 0; i < count; ++i) {
      flip_key_bit(child.data(), flip_bits[i]);
      keys.push_back(named_key(hashes[i]));
      EXPECT_EQ(keys.back(), set_bits(child.data(), key_bytes));
      flip_key_bit(child.data(), flip_bits[i]);
    }
  }
};

template <class Plan>
std::vector<Positions> walk_part(uint64_t first, uint64_t last) {
  Recorder r{Plan::kFamily.key_bytes, {}};
  walk_window_part<Plan>(first, last, r);
  return r.keys;
}

std::vector<Positions> sorted(std::vector<Positions> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The window walk from first to last hands over exactly the keys at those
// positions of `order` (whose element 0 is the key at position
// `order_first`), each once (the partitions take turns, so not in order).
template <class Plan>
void expect_window_matches(uint64_t first, uint64_t last, const std::vector<Positions>& order, uint64_t order_first) {
  const std::vector<Positions> walked = sorted(walk_part<Plan>(first, last));
  const std::vector<Positions> expected =
      sorted({order.begin() + static_cast<ptrdiff_t>(first - order_first),
              order.begin() + static_cast<ptrdiff_t>(last - order_first + 1)});
  ASSERT_EQ(walked, expected) << "window " << first << ".." << last;
}

template <class Plan>
class SmallKeyWindows : public ::testing::Test {};
using SmallPlans = ::testing::Types<NamingPlan<8>, WithBatches<NamingPlan<8>>, NamingPlan<24>,
                                    WithBatches<NamingPlan<24>>>;
TYPED_TEST_SUITE(SmallKeyWindows, SmallPlans);

TYPED_TEST(SmallKeyWindows, EveryWindowWalksTheSearchersKeysInOrder) {
  using Plan = TypeParam;
  const std::vector<Positions> order = searcher_walk<WithBatches<NamingPlan<family_key_bits(Plan::kFamily)>>>(0);
  const uint64_t total = family_key_count(Plan::kFamily);
  ASSERT_EQ(order.size(), total);
  expect_window_matches<Plan>(1, total, order, 1);
  // Windows of every length class from every kind of start: level 0..4
  // keys, the middle and the end of a run of last-level siblings.
  const uint64_t step = total < 1000 ? 1 : 89;
  for (uint64_t first = 1; first <= total; first += step)
    for (uint64_t length : {1, 2, 3, 9, 30, 401, 1000}) {
      const uint64_t last = std::min(total, first + length - 1);
      expect_window_matches<Plan>(first, last, order, 1);
    }
  expect_window_matches<Plan>(total, total, order, 1);
}

TEST(RealKeyWindows, FirstKeysAreTheSearchersFirstKeys) {
  constexpr size_t kKeys = 20000;  // past the first parent's 3195 children, into {3199, 3198, 3197, 3195, ...}
  const std::vector<Positions> order = searcher_walk<WithBatches<NamingPlan<kKeyBits>>>(kKeys);
  EXPECT_EQ(order[0], Positions({3199}));
  EXPECT_EQ(order[1], Positions({3199, 3198}));
  for (uint64_t first : {1, 2, 4, 5, 6, 3199, 3200, 3201, 9000})
    for (uint64_t last : {first, first + 1, first + 3196, first + 10000})
      expect_window_matches<WithBatches<NamingPlan<kKeyBits>>>(first, last, order, 1);
  expect_window_matches<NamingPlan<kKeyBits>>(1, kKeys, order, 1);
}

TEST(RealKeyWindows, LastKeysAreTheLastKeysOfASmallKeysWalk) {
  // From {11} on come exactly the keys of bits 11..0, in the order in which
  // every walk ends, here that of a 16-bit key.
  const std::vector<Positions> sixteen = searcher_walk<WithBatches<NamingPlan<16>>>(0);
  std::vector<Positions> low;
  for (const Positions& key : sixteen)
    if (key[0] < 12) low.push_back(key);
  KeyBits eleven{};
  eleven.bits[0] = 11;
  eleven.count = 1;
  const uint64_t from = position_of_key(eleven, kDefaultFamily);
  const uint64_t total = family_key_count(kDefaultFamily);
  ASSERT_EQ(total - from + 1, low.size());
  expect_window_matches<WithBatches<NamingPlan<kKeyBits>>>(from, total, low, from);
  expect_window_matches<NamingPlan<kKeyBits>>(total - 6, total, low, from);
  EXPECT_EQ(low.back(), Positions({0}));
  EXPECT_EQ(low[low.size() - 7], Positions({2}));
}

TEST(RealKeyWindows, WindowsInTheMiddleHoldTheirPositionsKeys) {
  std::mt19937_64 random(12);
  const uint64_t total = family_key_count(kDefaultFamily);
  for (int i = 0; i < 100; ++i) {
    const uint64_t first = 1 + random() % total;
    const uint64_t last = std::min(total, first + random() % 5000);
    std::vector<Positions> expected;
    for (uint64_t p = first; p <= last; ++p) {
      const KeyBits key = key_at_position(p, kDefaultFamily);
      expected.emplace_back(key.bits, key.bits + key.count);
    }
    ASSERT_EQ(sorted(walk_part<WithBatches<NamingPlan<kKeyBits>>>(first, last)), sorted(expected))
        << first << ".." << last;
  }
}

TEST(WindowThreads, PartsTileTheWindowInOrder) {
  using Plan = WithBatches<NamingPlan<kKeyBits>>;
  const uint64_t first = 123456789, last = first + 99999;
  const std::vector<Positions> whole = sorted(walk_part<Plan>(first, last));
  for (int threads : {1, 7}) {
    std::vector<Recorder> parts(static_cast<size_t>(threads), Recorder{kKeyBytes, {}});
    ASSERT_TRUE(walk_window<Plan>(first, last, threads, parts.data()));
    std::vector<Positions> joined;
    uint64_t next = first;
    for (const Recorder& part : parts) {
      // Each part is one contiguous run of positions, in thread order.
      ASSERT_FALSE(part.keys.empty());
      std::vector<uint64_t> positions;
      for (const Positions& key : part.keys) {
        KeyBits bits{};
        for (uint32_t b : key) bits.bits[bits.count++] = b;
        positions.push_back(position_of_key(bits, kDefaultFamily));
      }
      std::sort(positions.begin(), positions.end());
      EXPECT_EQ(positions.front(), next);
      EXPECT_EQ(positions.back(), next + positions.size() - 1);
      next = positions.back() + 1;
      joined.insert(joined.end(), part.keys.begin(), part.keys.end());
    }
    EXPECT_EQ(next, last + 1);
    EXPECT_EQ(sorted(joined), whole);
  }
  // More threads than keys: one key each, the rest unused.
  std::vector<Recorder> parts(8, Recorder{kKeyBytes, {}});
  ASSERT_TRUE(walk_window<Plan>(5, 7, 8, parts.data()));
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i].keys.size(), i < 3 ? 1u : 0u);
}

// Threads are not a budget of the process: walk after walk on the most
// threads a walk takes starts far more than that in all, and each walk
// still covers its window.
TEST(WindowThreads, WalkAfterWalkOnTheMostThreads) {
  using Plan = WithBatches<NamingPlan<kKeyBits>>;
  const uint64_t first = 987654, last = first + 4095;
  const std::vector<Positions> whole = sorted(walk_part<Plan>(first, last));
  for (int walk = 0; walk < 3; ++walk) {
    std::vector<Recorder> parts(kMaxWindowThreads, Recorder{kKeyBytes, {}});
    ASSERT_TRUE(walk_window<Plan>(first, last, kMaxWindowThreads, parts.data())) << "walk " << walk;
    std::vector<Positions> joined;
    for (const Recorder& part : parts) joined.insert(joined.end(), part.keys.begin(), part.keys.end());
    EXPECT_EQ(sorted(joined), whole) << "walk " << walk;
  }
}

// A thread count outside 1..kMaxWindowThreads is refused before any thread
// starts: no visitor sees a key.
TEST(WindowThreads, ThreadCountOutOfBoundsIsRefused) {
  using Plan = WithBatches<NamingPlan<kKeyBits>>;
  for (int threads : {0, -1, kMaxWindowThreads + 1}) {
    std::vector<Recorder> parts(kMaxWindowThreads + 1, Recorder{kKeyBytes, {}});
    EXPECT_FALSE(walk_window<Plan>(1, 10000, threads, parts.data())) << threads;
    for (const Recorder& part : parts) EXPECT_TRUE(part.keys.empty()) << threads;
  }
}

}  // namespace
