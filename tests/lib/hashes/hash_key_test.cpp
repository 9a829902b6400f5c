// Every hash under test of the registry: its results for the first, second
// and last keys of the enumeration, the key left unchanged, its batch form
// against its single-key form, and the known answers it checks at start.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/hashes/registry.h"
#include "lib/search/search.h"

namespace {

struct Row {
  int bits[2];  // set bit positions, -1 for none
  Hash128 expected[4];  // collide_spooky, collide_spooky_xxh3, collide_aes, collide_xxh3
};

const Row kRows[] = {
    {{3199, -1},
     {{0xd1e6b4ece795babeull, 0xb6d5c05afcd0c390ull},
      {0x63f5fcd371056c5eull, 0xa6782fd6901743fdull},
      {0xcb5bc4139d118383ull, 0xb20199e8df82fa44ull},
      {0xed229841f1d20ec5ull, 0x40d075488706672cull}}},
    {{3199, 3198},
     {{0xb10eaacdebb0f42full, 0xb52c304eb18a783aull},
      {0x8f17a0e46191dde6ull, 0x6307f375b13625f7ull},
      {0x1e9eaee18dd52e65ull, 0x96a197468cc9f00dull},
      {0x21668b94d0285e22ull, 0x15c2cdfdb4dd2c38ull}}},
    {{0, -1},
     {{0xa48cbe063383ae71ull, 0xb9e9b1c53fef9cfcull},
      {0xc79d7c92c3087709ull, 0x3c4595b74956e129ull},
      {0x3f94695be1d33478ull, 0x516db2e45bec3418ull},
      {0xccc8c1339090eb7dull, 0x503c3ce3e0fd7af0ull}}},
};
const char* const kRowSearchers[] = {"collide_spooky", "collide_spooky_xxh3", "collide_aes", "collide_xxh3"};

class HashKey : public testing::TestWithParam<const RegisteredHash*> {
 protected:
  const RegisteredHash& hash() const { return *GetParam(); }
  Hash128 hash_key(const uint8_t* key, uint64_t length) const { return hash().hash_key(key, length); }
  void prepare_hash_key() const { hash().prepare_hash_key(); }
  void hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                      Hash128* out) const {
    hash().hash_key_batch(parent, length, flip_bits, count, out);
  }
  uint64_t seed() const { return std::hash<std::string>{}(hash().name); }
  // One batch of the children of `parent` against hash_key of each child:
  // the first bit whose child differs, as a message, or "" when none does.
  std::string batch_difference(const std::vector<uint8_t>& parent, const std::vector<uint32_t>& flips) const {
    std::vector<Hash128> batch(flips.size());
    hash_key_batch(parent.data(), parent.size(), flips.data(), flips.size(), batch.data());
    std::vector<uint8_t> key = parent;
    for (size_t i = 0; i < flips.size(); ++i) {
      key[flips[i] / 8] ^= static_cast<uint8_t>(1u << (flips[i] % 8));
      const Hash128 one = hash_key(key.data(), key.size());
      key[flips[i] / 8] ^= static_cast<uint8_t>(1u << (flips[i] % 8));
      if (batch[i].h1 != one.h1 || batch[i].h2 != one.h2)
        return "length " + std::to_string(parent.size()) + ", bit " + std::to_string(flips[i]);
    }
    return "";
  }
};

std::string test_name(const testing::TestParamInfo<const RegisteredHash*>& info) { return info.param->name; }

INSTANTIATE_TEST_SUITE_P(Registered, HashKey, testing::ValuesIn(kRegisteredHashes), test_name);

TEST_P(HashKey, KeysOfTheEnumeration) {
  int column = -1;
  for (int i = 0; i < 4; ++i)
    if (std::string(hash().searcher) == kRowSearchers[i]) column = i;
  if (column < 0) GTEST_SKIP() << "no published answers for " << hash().searcher;
  for (const Row& row : kRows) {
    uint8_t key[kKeyBytes] = {};
    for (int b : row.bits)
      if (b >= 0) key[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    uint8_t before[kKeyBytes];
    std::memcpy(before, key, sizeof key);
    Hash128 h = hash_key(key, kKeyBytes);
    const Hash128& want = row.expected[column];
    EXPECT_EQ(h.h1, want.h1) << "key {" << row.bits[0] << "," << row.bits[1] << "}";
    EXPECT_EQ(h.h2, want.h2) << "key {" << row.bits[0] << "," << row.bits[1] << "}";
    EXPECT_EQ(0, std::memcmp(before, key, sizeof key)) << "hash_key changed the key";
    Hash128 again = hash_key(key, kKeyBytes);
    EXPECT_TRUE(again.h1 == h.h1 && again.h2 == h.h2);
  }
}

// The check every searcher runs at start holds for the hash, and the
// registry names it as the build names its program.
TEST_P(HashKey, KnownAnswersHoldAndTheSearcherIsNamedAfterTheHash) {
  std::string failure;
  EXPECT_TRUE(known_answers_hold(hash(), &failure)) << failure;
  EXPECT_GE(hash().known_answer_count, 1u);
  EXPECT_EQ(std::string(hash().searcher), "collide_" + std::string(hash().name));
  EXPECT_EQ(find_registered_hash(hash().name), &hash());
  EXPECT_EQ(find_registered_searcher(hash().searcher), &hash());
}

// A wrong answer is caught and named, for the single-key form and for the
// seeded form where there is one.
TEST(KnownAnswers, AWrongAnswerFailsWithTheKeyAndBothResults) {
  RegisteredHash wrong = collide_spooky::registered;
  wrong.known_answers[1].hash.h2 ^= 1;
  std::string failure;
  EXPECT_FALSE(known_answers_hold(wrong, &failure));
  EXPECT_NE(failure.find("{3199,3198}"), std::string::npos) << failure;
  EXPECT_NE(failure.find("0xb52c304eb18a783b"), std::string::npos) << failure;

  wrong = collide_spooky::registered;
  wrong.seeded = [](const uint8_t* data, uint64_t length, uint64_t, uint64_t) {
    return collide_aes::hash_key(data, length);
  };
  EXPECT_FALSE(known_answers_hold(wrong, &failure));
  EXPECT_NE(failure.find("seeded"), std::string::npos) << failure;
}

// collide_xxh3 is Debian's XXH3_128bits itself, low64 first: on keys of the
// enumeration and on other lengths, through both of its forms.
TEST(Xxh3Searcher, IsTheLibrarysXxh3) {
  collide_xxh3::prepare_hash_key();
  std::mt19937_64 random(3);
  for (uint64_t length : {400, 399, 241, 240, 129, 17, 0}) {
    std::vector<uint8_t> key(length + 1);
    for (uint8_t& b : key) b = static_cast<uint8_t>(random());
    const XXH128_hash_t library = XXH3_128bits(key.data(), length);
    const Hash128 ours = collide_xxh3::hash_key(key.data(), length);
    EXPECT_EQ(ours.h1, library.low64) << "length " << length;
    EXPECT_EQ(ours.h2, library.high64) << "length " << length;
    if (length == 0) continue;
    const uint32_t flip = static_cast<uint32_t>(8 * length - 1);
    Hash128 child;
    collide_xxh3::hash_key_batch(key.data(), length, &flip, 1, &child);
    key[flip / 8] ^= 0x80;
    const XXH128_hash_t library_child = XXH3_128bits(key.data(), length);
    EXPECT_EQ(child.h1, library_child.low64) << "length " << length;
    EXPECT_EQ(child.h2, library_child.high64) << "length " << length;
  }
}

// The batch form the fast walk uses gives, key for key, what hash_key gives.
TEST_P(HashKey, BatchEqualsOneKeyAtATime) {
  prepare_hash_key();
  std::mt19937_64 random(seed() + 1);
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
TEST_P(HashKey, BatchEqualsOneKeyAtATimeForEveryBit) {
  prepare_hash_key();
  std::mt19937_64 random(seed() + 7);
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
      ASSERT_EQ(batch_difference(parent, flips), "");
    }
  }
}

// Shorter keys take other paths of the batch forms (the library's XXH3
// call below 241 bytes, the short SpookyHash path below 192, uneven AES
// tails); they must still give, key for key, what hash_key gives.
TEST_P(HashKey, BatchOfShorterKeysEqualsOneKeyAtATime) {
  prepare_hash_key();
  std::mt19937_64 random(seed() + 11);
  for (uint64_t length : {399, 241, 240, 191, 100, 17, 1}) {
    std::vector<uint8_t> parent(length);
    for (uint8_t& b : parent) b = static_cast<uint8_t>(random());
    std::vector<uint32_t> flips;
    const uint32_t step = static_cast<uint32_t>((8 * length + kMaxBatchKeys - 1) / kMaxBatchKeys);
    for (uint32_t b = 0; b < 8 * length; b += step) flips.push_back(static_cast<uint32_t>(8 * length - 1 - b));
    ASSERT_EQ(batch_difference(parent, flips), "");
  }
}

// Every length a family may have, 1 to 400 bytes: one worker's batch of the
// children of a key of the walk's last level (three bits set at the top,
// its children every eighth bit below them, as the walk batches them) and
// of the first key (one bit, as a family of two bits set batches them).
TEST_P(HashKey, BatchEqualsOneKeyAtATimeAtEveryLength) {
  prepare_hash_key();
  for (uint64_t length = 1; length <= kKeyBytes; ++length) {
    const uint32_t bits = static_cast<uint32_t>(8 * length);
    for (uint32_t set : {3u, 1u}) {
      if (set >= bits) continue;
      std::vector<uint8_t> parent(length, 0);
      for (uint32_t b = bits - set; b < bits; ++b) parent[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
      std::vector<uint32_t> flips;
      for (int b = static_cast<int>(bits - set) - 1 - static_cast<int>(length % kThreadCount); b >= 0;
           b -= kThreadCount)
        flips.push_back(static_cast<uint32_t>(b));
      ASSERT_EQ(batch_difference(parent, flips), "") << set << " bits set";
    }
  }
}

// Past its limits a batch would overrun fixed buffers: it stops the process
// with the reason instead, in every build.
using HashKeyDeathTest = HashKey;
INSTANTIATE_TEST_SUITE_P(Registered, HashKeyDeathTest, testing::ValuesIn(kRegisteredHashes), test_name);

TEST_P(HashKeyDeathTest, BatchPastItsLimitsStops) {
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
