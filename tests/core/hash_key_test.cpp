// The hash_key of one searcher, built once per searcher: its results for the
// first, second and last keys of the enumeration, and the key left unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/search.h"

namespace {

struct Row {
  int bits[2];  // set bit positions, -1 for none
  Hash128 expected[3];  // collide_spooky, collide_spooky_xxh3, collide_aes
};

const Row kRows[] = {
    {{3199, -1},
     {{0xd1e6b4ece795babeull, 0xb6d5c05afcd0c390ull},
      {0x63f5fcd371056c5eull, 0xa6782fd6901743fdull},
      {0xcb5bc4139d118383ull, 0xb20199e8df82fa44ull}}},
    {{3199, 3198},
     {{0xb10eaacdebb0f42full, 0xb52c304eb18a783aull},
      {0x8f17a0e46191dde6ull, 0x6307f375b13625f7ull},
      {0x1e9eaee18dd52e65ull, 0x96a197468cc9f00dull}}},
    {{0, -1},
     {{0xa48cbe063383ae71ull, 0xb9e9b1c53fef9cfcull},
      {0xc79d7c92c3087709ull, 0x3c4595b74956e129ull},
      {0x3f94695be1d33478ull, 0x516db2e45bec3418ull}}},
};

TEST(HashKey, KeysOfTheEnumeration) {
  for (const Row& row : kRows) {
    uint8_t key[kKeyBytes] = {};
    for (int b : row.bits)
      if (b >= 0) key[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    uint8_t before[kKeyBytes];
    std::memcpy(before, key, sizeof key);
    Hash128 h = hash_key(key, kKeyBytes);
    const Hash128& want = row.expected[SEARCHER_INDEX];
    EXPECT_EQ(h.h1, want.h1) << "key {" << row.bits[0] << "," << row.bits[1] << "}";
    EXPECT_EQ(h.h2, want.h2) << "key {" << row.bits[0] << "," << row.bits[1] << "}";
    EXPECT_EQ(0, std::memcmp(before, key, sizeof key)) << "hash_key changed the key";
    Hash128 again = hash_key(key, kKeyBytes);
    EXPECT_TRUE(again.h1 == h.h1 && again.h2 == h.h2);
  }
}

// The batch form the fast walk uses gives, key for key, what hash_key gives.
TEST(HashKey, BatchEqualsOneKeyAtATime) {
  prepare_hash_key();
  std::mt19937_64 random(SEARCHER_INDEX + 1);
  for (size_t count : {size_t{0}, size_t{1}, size_t{5}, size_t{17}, kMaxBatchKeys}) {
    uint8_t parent[kKeyBytes] = {};
    for (int i = 0; i < 4; ++i) {
      uint32_t b = static_cast<uint32_t>(random() % kKeyBits);
      parent[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    }
    uint8_t before[kKeyBytes];
    std::memcpy(before, parent, sizeof parent);
    std::vector<uint32_t> flips(count);
    for (uint32_t& f : flips) f = static_cast<uint32_t>(random() % kKeyBits);
    std::vector<Hash128> batch(count + 1, Hash128{0xAAAA, 0xBBBB});
    hash_key_batch(parent, kKeyBytes, flips.data(), count, batch.data());
    EXPECT_EQ(0, std::memcmp(before, parent, sizeof parent)) << "the parent changed";
    for (size_t i = 0; i < count; ++i) {
      uint8_t key[kKeyBytes];
      std::memcpy(key, parent, sizeof key);
      key[flips[i] / 8] ^= static_cast<uint8_t>(1u << (flips[i] % 8));
      Hash128 one = hash_key(key, kKeyBytes);
      ASSERT_EQ(batch[i].h1, one.h1) << "batch of " << count << ", key " << i;
      ASSERT_EQ(batch[i].h2, one.h2) << "batch of " << count << ", key " << i;
    }
    EXPECT_EQ(batch[count].h1, 0xAAAAu) << "written past the batch";
  }
}

// Every bit of the key flipped, in batches as a worker makes them (its
// eighth of the bits, descending), from parents that reach every stripe and
// block boundary of the hashes with zero and with dense bytes around them.
TEST(HashKey, BatchEqualsOneKeyAtATimeForEveryBit) {
  prepare_hash_key();
  std::mt19937_64 random(SEARCHER_INDEX + 7);
  std::vector<std::vector<uint8_t>> parents(3, std::vector<uint8_t>(kKeyBytes, 0));
  parents[1][kKeyBytes - 1] = 0x80;  // the walk's first key
  for (uint8_t& b : parents[2]) b = static_cast<uint8_t>(random());
  for (const std::vector<uint8_t>& parent : parents) {
    for (uint32_t worker = 0; worker < kThreadCount; ++worker) {
      std::vector<uint32_t> flips;
      for (int b = kKeyBits - 1 - static_cast<int>(worker); b >= 0; b -= kThreadCount) {
        flips.push_back(static_cast<uint32_t>(b));
      }
      ASSERT_LE(flips.size(), kMaxBatchKeys);
      std::vector<Hash128> batch(flips.size());
      hash_key_batch(parent.data(), kKeyBytes, flips.data(), flips.size(), batch.data());
      std::vector<uint8_t> key = parent;
      for (size_t i = 0; i < flips.size(); ++i) {
        key[flips[i] / 8] ^= static_cast<uint8_t>(1u << (flips[i] % 8));
        const Hash128 one = hash_key(key.data(), kKeyBytes);
        key[flips[i] / 8] ^= static_cast<uint8_t>(1u << (flips[i] % 8));
        ASSERT_EQ(batch[i].h1, one.h1) << "bit " << flips[i];
        ASSERT_EQ(batch[i].h2, one.h2) << "bit " << flips[i];
      }
    }
  }
}

// Shorter keys take other paths of the batch forms (the library's XXH3
// call below 241 bytes, the short SpookyHash path below 192, uneven AES
// tails); they must still give, key for key, what hash_key gives.
TEST(HashKey, BatchOfShorterKeysEqualsOneKeyAtATime) {
  prepare_hash_key();
  std::mt19937_64 random(SEARCHER_INDEX + 11);
  for (uint64_t length : {399, 241, 240, 191, 100, 17, 1}) {
    std::vector<uint8_t> parent(length);
    for (uint8_t& b : parent) b = static_cast<uint8_t>(random());
    std::vector<uint32_t> flips;
    const uint32_t step = static_cast<uint32_t>((8 * length + kMaxBatchKeys - 1) / kMaxBatchKeys);
    for (uint32_t b = 0; b < 8 * length; b += step) flips.push_back(static_cast<uint32_t>(8 * length - 1 - b));
    std::vector<Hash128> batch(flips.size());
    hash_key_batch(parent.data(), length, flips.data(), flips.size(), batch.data());
    std::vector<uint8_t> key = parent;
    for (size_t i = 0; i < flips.size(); ++i) {
      key[flips[i] / 8] ^= static_cast<uint8_t>(1u << (flips[i] % 8));
      const Hash128 one = hash_key(key.data(), length);
      key[flips[i] / 8] ^= static_cast<uint8_t>(1u << (flips[i] % 8));
      ASSERT_EQ(batch[i].h1, one.h1) << "length " << length << ", bit " << flips[i];
      ASSERT_EQ(batch[i].h2, one.h2) << "length " << length << ", bit " << flips[i];
    }
  }
}

// Past its limits a batch would overrun fixed buffers: it stops the process
// with the reason instead, in every build.
TEST(HashKeyDeathTest, BatchPastItsLimitsStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  prepare_hash_key();
  std::vector<uint8_t> parent(2 * kKeyBytes, 0);
  std::vector<uint32_t> flips(kMaxBatchKeys + 1, 0);
  std::vector<Hash128> out(kMaxBatchKeys + 1);
  EXPECT_DEATH(hash_key_batch(parent.data(), kKeyBytes, flips.data(), kMaxBatchKeys + 1, out.data()),
               "past its limit");
  EXPECT_DEATH(hash_key_batch(parent.data(), kKeyBytes + 1, flips.data(), 1, out.data()), "past its limit");
}

}  // namespace
