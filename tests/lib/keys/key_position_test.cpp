// Positions and keys both ways, against an independent listing of the walk's
// order on small families and against the known keys of the searchers' own
// walk, and round trips in the largest families; slices of the searchers'
// enumeration.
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
  for (size_t i = 0; i < bits.size() && i < kMaxFamilySetBits; ++i) key.bits[i] = bits[i];
  return key;
}

// The walk's order written out plainly: a key, then every key that adds a
// lower bit to it, highest first.
void list_from(Bits& key, uint32_t below, size_t max_bits, std::vector<Bits>& out) {
  for (uint32_t b = below; b-- > 0;) {
    key.push_back(b);
    out.push_back(key);
    if (key.size() < max_bits) list_from(key, b, max_bits, out);
    key.pop_back();
  }
}

std::vector<Bits> walk_order(const KeyFamily& family) {
  std::vector<Bits> out;
  Bits key;
  list_from(key, static_cast<uint32_t>(family_key_bits(family)), static_cast<size_t>(family.max_bits), out);
  return out;
}

constexpr uint64_t kRealTotal = 2'791'840'427'095'840;

// One bit, two, the usual five, and every key of one and two bytes.
TEST(KeyPosition, EveryPositionOfSmallFamiliesBothWays) {
  for (const KeyFamily family : {KeyFamily{1, 1}, KeyFamily{1, 8}, KeyFamily{2, 1}, KeyFamily{2, 2}, KeyFamily{2, 5},
                                 KeyFamily{2, 16}, KeyFamily{3, 5}, KeyFamily{5, 3}}) {
    const std::vector<Bits> order = walk_order(family);
    ASSERT_EQ(family_key_count(family), order.size()) << family_text(family);
    for (size_t i = 0; i < order.size(); ++i) {
      const uint64_t position = i + 1;
      ASSERT_EQ(bits_of(key_at_position(position, family)), order[i])
          << family_text(family) << ", position " << position;
      ASSERT_EQ(position_of_key(key_of(order[i]), family), position) << family_text(family);
    }
  }
}

TEST(KeyPosition, KnownKeysOfTheRealWalk) {
  const KeyFamily own = kDefaultFamily;  // the searchers' own: 3200 bits, 1 to 5 set
  EXPECT_EQ(family_key_count(own), kRealTotal);
  const std::vector<Bits> first = {{3199},
                                   {3199, 3198},
                                   {3199, 3198, 3197},
                                   {3199, 3198, 3197, 3196},
                                   {3199, 3198, 3197, 3196, 3195},
                                   {3199, 3198, 3197, 3196, 3194}};
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(bits_of(key_at_position(i + 1, own)), first[i]);
    EXPECT_EQ(position_of_key(key_of(first[i]), own), i + 1);
  }
  // {3199, 3198, 3197, 3196, 0} is followed by {3199, 3198, 3197, 3195}.
  const uint64_t after_level_four = 4 + 3196;
  EXPECT_EQ(position_of_key(key_of({3199, 3198, 3197, 3196, 0}), own), after_level_four);
  EXPECT_EQ(bits_of(key_at_position(after_level_four + 1, own)), (Bits{3199, 3198, 3197, 3195}));
  const std::vector<Bits> last = {{2}, {2, 1}, {2, 1, 0}, {2, 0}, {1}, {1, 0}, {0}};
  for (size_t i = 0; i < last.size(); ++i) {
    const uint64_t position = kRealTotal - last.size() + 1 + i;
    EXPECT_EQ(bits_of(key_at_position(position, own)), last[i]) << position;
    EXPECT_EQ(position_of_key(key_of(last[i]), own), position);
  }
  // The second top-level subtree starts after every key whose highest bit is 3199.
  const uint64_t top_subtree = 1 + 3199 + 5'115'201 + 5'451'099'199 + 4'355'428'260'001;  // C(3199, j), j = 0..4
  EXPECT_EQ(position_of_key(key_of({3198}), own), top_subtree + 1);
}

// The searchers' own family and the largest ones, whose counts come near
// the 64-bit counters' limit: every key at a random position is a key of
// the family that gives that position back, and the last position is {0}.
TEST(KeyPosition, RandomPositionsOfLargeFamiliesRoundTrip) {
  std::mt19937_64 random(20261222);
  for (const KeyFamily family : {kDefaultFamily, KeyFamily{400, 6}, KeyFamily{8, 31}, KeyFamily{7, 56},
                                 KeyFamily{16, largest_max_bits(16)}, KeyFamily{64, largest_max_bits(64)}}) {
    const uint64_t total = family_key_count(family);
    for (int i = 0; i < 500; ++i) {
      const uint64_t position = 1 + random() % total;
      const KeyBits key = key_at_position(position, family);
      ASSERT_GE(key.count, 1) << family_text(family);
      ASSERT_LE(key.count, family.max_bits) << family_text(family);
      ASSERT_LT(key.bits[0], static_cast<uint32_t>(family_key_bits(family))) << family_text(family);
      for (int j = 1; j < key.count; ++j) ASSERT_GT(key.bits[j - 1], key.bits[j]) << family_text(family);
      ASSERT_EQ(position_of_key(key, family), position) << family_text(family);
    }
    EXPECT_EQ(bits_of(key_at_position(total, family)), Bits{0}) << family_text(family);
    EXPECT_EQ(position_of_key(key_of({static_cast<uint32_t>(family_key_bits(family) - 1)}), family), 1u);
  }
  // All 2^56 - 1 keys of seven bytes: the last in the walk's order before
  // {0} is {1, 0}, and the one before {1} is {2, 0}.
  const KeyFamily all7{7, 56};
  const uint64_t total = (uint64_t{1} << 56) - 1;
  ASSERT_EQ(family_key_count(all7), total);
  EXPECT_EQ(bits_of(key_at_position(total - 1, all7)), (Bits{1, 0}));
  EXPECT_EQ(bits_of(key_at_position(total - 3, all7)), (Bits{2, 0}));
  Bits all;
  for (uint32_t b = 56; b-- > 0;) all.push_back(b);
  EXPECT_EQ(position_of_key(key_of(all), all7), 56u);
}

TEST(KeyPosition, NoPositionForWhatIsNoKey) {
  const std::vector<Bits> not_keys = {{}, {3200}, {5, 5}, {4, 7}, {9, 8, 7, 6, 5, 4}};
  for (const Bits& bits : not_keys) EXPECT_EQ(position_of_key(key_of(bits), kDefaultFamily), 0u) << bits.size() << " bits";
  EXPECT_EQ(position_of_key(key_of({8}), KeyFamily{1, 5}), 0u);
  EXPECT_EQ(position_of_key(key_of({7, 6, 5}), KeyFamily{1, 2}), 0u) << "more bits than the family's";
}

// Sizes that differ by at most one key, as slices tiling total keys must
// have: total / n, or one more, and one more for exactly total % n slices.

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
