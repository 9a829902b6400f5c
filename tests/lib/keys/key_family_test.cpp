// The families a search can walk: their sizes, and the limits of L, S and
// the 64-bit counters, against Pascal's triangle computed here on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/keys/key_family.h"
#include "lib/keys/sweep_family.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr int kMostBitsTried = 80;  // past every limit of the counters

// Row n of Pascal's triangle up to C(n, kMostBitsTried), built from row
// n - 1, each entry held at `cap` once it passes it, so that none overflows.
void next_pascal_row(std::vector<Wide>& row, int n, Wide cap) {
  for (int k = std::min(n, kMostBitsTried); k >= 1; --k) {
    const Wide sum = row[static_cast<size_t>(k)] + row[static_cast<size_t>(k - 1)];
    row[static_cast<size_t>(k)] = sum > cap ? cap : sum;
  }
}

TEST(KeyFamily, SizesOfKnownFamilies) {
  struct Row {
    KeyFamily family;
    uint64_t keys;
  };
  const Row rows[] = {
      {kDefaultFamily, 2'791'840'427'095'840}, {{5, 5}, 760'098},      {{2, 5}, 6'884},
      {{16, 4}, 11'017'632},                   {{2, 16}, 65'535},      {{1, 1}, 8},
      {{7, 56}, (uint64_t{1} << 56) - 1},      {{2, 9}, 50'642},
  };
  for (const Row& row : rows) EXPECT_EQ(family_key_count(row.family), row.keys) << family_text(row.family);
}

// Every L and every S up to 8L (or kMostBitsTried): refused exactly when
// the family has more keys than kMaxFamilyKeys, and then the message names
// the limit.
TEST(KeyFamily, TheCountersLimitAgainstPascalsTriangle) {
  const Wide cap = Wide{1} << 100;
  std::vector<Wide> row(kMostBitsTried + 1, 0);
  row[0] = 1;
  for (int bytes = 1; bytes <= kKeyBytes; ++bytes) {
    for (int n = 8 * bytes - 7; n <= 8 * bytes; ++n) next_pascal_row(row, n, cap);
    int largest = 0;
    Wide keys = 0;
    for (int s = 1; s <= std::min(8 * bytes, kMostBitsTried); ++s) {
      keys += row[static_cast<size_t>(s)];
      const bool fits = keys <= kMaxFamilyKeys;
      const std::string problem = family_problem(static_cast<uint64_t>(bytes), static_cast<uint64_t>(s));
      ASSERT_EQ(problem.empty(), fits) << bytes << " bytes, " << s << " bits: " << problem;
      if (fits) {
        ASSERT_EQ(family_key_count({bytes, s}), static_cast<uint64_t>(keys)) << bytes << " bytes, " << s << " bits";
        largest = s;
      } else {
        ASSERT_NE(problem.find(std::to_string(kMaxFamilyKeys)), std::string::npos) << problem;
      }
    }
    ASSERT_EQ(largest_max_bits(bytes), largest) << bytes << " bytes";
    ASSERT_LE(largest, kMaxFamilySetBits) << "the walk's stack of positions must hold every key of the family";
  }
  EXPECT_EQ(largest_max_bits(kKeyBytes), 6);
  EXPECT_EQ(largest_max_bits(7), 56);
  EXPECT_EQ(largest_max_bits(8), 31);
}

TEST(KeyFamily, RefusalsNameTheirLimit) {
  struct Row {
    uint64_t key_bytes, max_bits;
    const char* says;
  };
  const Row rows[] = {
      {0, 5, "a key has 1 to 400 bytes"},
      {401, 5, "a key has 1 to 400 bytes"},
      {2, 0, "a 2-byte key has 1 to 16 bits to set"},
      {2, 17, "a 2-byte key has 1 to 16 bits to set"},
      {400, 8, "400-byte keys take at most 6 bits"},
      {400, 7, "the 400-byte keys with 1 to 7 bits set are more than 9223372036854775800 keys"},
      {8, 64, "8-byte keys take at most 31 bits"},
  };
  for (const Row& row : rows) {
    const std::string problem = family_problem(row.key_bytes, row.max_bits);
    EXPECT_NE(problem.find(row.says), std::string::npos) << row.key_bytes << ", " << row.max_bits << ": " << problem;
  }
  EXPECT_EQ(family_problem(400, 6), "");
  EXPECT_EQ(family_problem(2, 16), "");
  EXPECT_EQ(family_text({1, 1}), "1-byte keys with 1 to 1 bit set");
}

// A sweep's family at each length: the most bits set within the budget, as
// SMHasher's sparse sets (16 bytes with 4 bits, 64 with 3), every key of two
// bytes, and one bit where even two give too many keys.
TEST(SweepFamily, TheMostBitsWithinTheBudget) {
  struct Row {
    int key_bytes;
    uint64_t budget;
    int max_bits;
  };
  const Row rows[] = {{16, kSweepDefaultKeys, 4}, {64, kSweepDefaultKeys, 3}, {2, kSweepDefaultKeys, 16},
                      {400, kSweepDefaultKeys, 2}, {15, kSweepDefaultKeys, 4}, {2, 50'642, 9},
                      {2, 50'641, 8},            {400, 3'200, 1},          {400, 10, 1}};
  for (const Row& row : rows) {
    const KeyFamily family = sweep_family(row.key_bytes, row.budget);
    EXPECT_EQ(family.key_bytes, row.key_bytes);
    EXPECT_EQ(family.max_bits, row.max_bits) << row.key_bytes << " bytes within " << row.budget << " keys";
  }
  for (int length : kSweepLengths) {
    const KeyFamily family = sweep_family(length, kSweepDefaultKeys);
    EXPECT_LE(family_key_count(family), kSweepDefaultKeys) << length;
    EXPECT_GT(family_key_count({length, family.max_bits + 1}), kSweepDefaultKeys) << length;
  }
}

}  // namespace
