// Positions and keys both ways, against an independent listing of the walk's
// order on small keys and against the known keys of the real 3200-bit walk;
// slices of the real enumeration.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lib/keys/key_position.h"

namespace {

using Bits = std::vector<uint32_t>;

Bits bits_of(const KeyBits& key) { return Bits(key.bits, key.bits + key.count); }

KeyBits key_of(const Bits& bits) {
  KeyBits key{};
  key.count = static_cast<int>(bits.size());
  for (size_t i = 0; i < bits.size() && i < kMaxSetBits; ++i) key.bits[i] = bits[i];
  return key;
}

// The walk's order written out plainly: a key, then every key that adds a
// lower bit to it, highest first.
void list_from(Bits& key, uint32_t below, std::vector<Bits>& out) {
  for (uint32_t b = below; b-- > 0;) {
    key.push_back(b);
    out.push_back(key);
    if (key.size() < kMaxSetBits) list_from(key, b, out);
    key.pop_back();
  }
}

std::vector<Bits> walk_order(int key_bits) {
  std::vector<Bits> out;
  Bits key;
  list_from(key, static_cast<uint32_t>(key_bits), out);
  return out;
}

constexpr uint64_t kRealTotal = 2'791'840'427'095'840;

TEST(KeyPosition, EveryPositionOfSmallKeysBothWays) {
  for (int key_bits : {1, 5, 8, 16, 24}) {
    const std::vector<Bits> order = walk_order(key_bits);
    ASSERT_EQ(enumeration_key_count(key_bits), order.size()) << key_bits << " bits";
    for (size_t i = 0; i < order.size(); ++i) {
      const uint64_t position = i + 1;
      ASSERT_EQ(bits_of(key_at_position(position, key_bits)), order[i]) << key_bits << " bits, position " << position;
      ASSERT_EQ(position_of_key(key_of(order[i]), key_bits), position) << key_bits << " bits";
    }
  }
}

TEST(KeyPosition, KnownKeysOfTheRealWalk) {
  EXPECT_EQ(enumeration_key_count(kKeyBits), kRealTotal);
  const std::vector<Bits> first = {{3199},
                                   {3199, 3198},
                                   {3199, 3198, 3197},
                                   {3199, 3198, 3197, 3196},
                                   {3199, 3198, 3197, 3196, 3195},
                                   {3199, 3198, 3197, 3196, 3194}};
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(bits_of(key_at_position(i + 1, kKeyBits)), first[i]);
    EXPECT_EQ(position_of_key(key_of(first[i]), kKeyBits), i + 1);
  }
  // {3199, 3198, 3197, 3196, 0} is followed by {3199, 3198, 3197, 3195}.
  const uint64_t after_level_four = 4 + 3196;
  EXPECT_EQ(position_of_key(key_of({3199, 3198, 3197, 3196, 0}), kKeyBits), after_level_four);
  EXPECT_EQ(bits_of(key_at_position(after_level_four + 1, kKeyBits)), (Bits{3199, 3198, 3197, 3195}));
  const std::vector<Bits> last = {{2}, {2, 1}, {2, 1, 0}, {2, 0}, {1}, {1, 0}, {0}};
  for (size_t i = 0; i < last.size(); ++i) {
    const uint64_t position = kRealTotal - last.size() + 1 + i;
    EXPECT_EQ(bits_of(key_at_position(position, kKeyBits)), last[i]) << position;
    EXPECT_EQ(position_of_key(key_of(last[i]), kKeyBits), position);
  }
  // The second top-level subtree starts after every key whose highest bit is 3199.
  const uint64_t top_subtree = 1 + 3199 + 5'115'201 + 5'451'099'199 + 4'355'428'260'001;  // C(3199, j), j = 0..4
  EXPECT_EQ(position_of_key(key_of({3198}), kKeyBits), top_subtree + 1);
}

TEST(KeyPosition, RandomPositionsOfTheRealWalkRoundTrip) {
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 2000; ++i) {
    const uint64_t position = 1 + random() % kRealTotal;
    const KeyBits key = key_at_position(position, kKeyBits);
    ASSERT_GE(key.count, 1);
    for (int j = 1; j < key.count; ++j) ASSERT_GT(key.bits[j - 1], key.bits[j]);
    ASSERT_EQ(position_of_key(key, kKeyBits), position);
  }
}

TEST(KeyPosition, NoPositionForWhatIsNoKey) {
  const std::vector<Bits> not_keys = {{}, {3200}, {5, 5}, {4, 7}, {9, 8, 7, 6, 5, 4}};
  for (const Bits& bits : not_keys) {
    KeyBits key{};
    key.count = static_cast<int>(bits.size());
    for (size_t i = 0; i < bits.size() && i < kMaxSetBits; ++i) key.bits[i] = bits[i];
    EXPECT_EQ(position_of_key(key, kKeyBits), 0u) << bits.size() << " bits";
  }
  EXPECT_EQ(position_of_key(key_of({8}), 8), 0u);
}

// Sizes that differ by at most one key, as slices tiling total keys must
// have: total / n, or one more, and one more for exactly total % n slices.
TEST(KeyPosition, KeyBitsComeFromTheEnumerationsSize) {
  EXPECT_EQ(key_bits_of_total(enumeration_key_count(kKeyBits)), kKeyBits);
  EXPECT_EQ(key_bits_of_total(enumeration_key_count(24)), 24);
  EXPECT_EQ(key_bits_of_total(1), 1);
  EXPECT_EQ(key_bits_of_total(enumeration_key_count(24) + 1), 0);
  EXPECT_EQ(key_bits_of_total(enumeration_key_count(kKeyBits) + 1), 0);
  EXPECT_EQ(key_bits_of_total(0), 0);
}

TEST(SliceRange, SlicesTileTheEnumerationInOrder) {
  for (uint64_t n : {1ull, 2ull, 3ull, 7ull, 640ull, 1000ull, 999'983ull, 1'000'000ull}) {
    const uint64_t small = kRealTotal / n;
    uint64_t next = 1, larger = 0;
    for (uint64_t k = 0; k < n; ++k) {
      const SliceRange range = slice_range(k, n, kRealTotal);
      ASSERT_EQ(range.first, next) << "slice " << k << " of " << n;
      ASSERT_LE(range.first, range.last) << "slice " << k << " of " << n;
      const uint64_t size = range.last - range.first + 1;
      ASSERT_TRUE(size == small || size == small + 1) << "slice " << k << " of " << n << ": " << size << " keys";
      larger += size - small;
      next = range.last + 1;
    }
    EXPECT_EQ(next, kRealTotal + 1) << n << " slices";
    EXPECT_EQ(larger, kRealTotal % n) << n << " slices";
  }
  // As many slices as keys: one key each.
  for (uint64_t k = 0; k < 760'098; k += 9973) EXPECT_EQ(slice_range(k, 760'098, 760'098).first, k + 1);
}

// N near the key count, too many slices to walk: at both ends and at
// random, each slice has total / N or one more key and begins right after
// the one before it.
TEST(SliceRange, SlicesNearTheKeyCount) {
  std::mt19937_64 random(16);
  for (uint64_t n : {kRealTotal, kRealTotal - 1, kRealTotal - 999'983, kRealTotal / 2 + 1, kRealTotal / 3}) {
    const uint64_t small = kRealTotal / n;
    std::vector<uint64_t> ks = {0, 1, 2, n / 2, n - 3, n - 2};
    for (int i = 0; i < 1000; ++i) ks.push_back(random() % (n - 1));
    for (uint64_t k : ks) {
      const SliceRange range = slice_range(k, n, kRealTotal);
      const SliceRange after = slice_range(k + 1, n, kRealTotal);
      ASSERT_EQ(after.first, range.last + 1) << "slices " << k << " and " << k + 1 << " of " << n;
      for (const SliceRange& r : {range, after}) {
        ASSERT_LE(r.first, r.last) << "slice near " << k << " of " << n;
        const uint64_t size = r.last - r.first + 1;
        ASSERT_TRUE(size == small || size == small + 1) << "slice near " << k << " of " << n << ": " << size;
      }
    }
    EXPECT_EQ(slice_range(0, n, kRealTotal).first, 1u) << n;
    EXPECT_EQ(slice_range(n - 1, n, kRealTotal).last, kRealTotal) << n;
  }
}

}  // namespace
