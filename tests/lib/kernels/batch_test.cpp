// Every batch kernel this processor may run (within the cap) must give, key
// for key, exactly what the single-key hash gives for the parent with that
// key's bit flipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lib/hashes/aes_hash.h"
#include "lib/hashes/spooky.h"
#include "lib/kernels/batch.h"
#include "lib/kernels/kernel_table.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<SpookyBatchKernel> spooky_kernels() { return allowed_kernels(kSpookyBatchKernels); }

std::vector<AesBatchKernel> aes_kernels() { return allowed_kernels(kAesBatchKernels); }

// The parent as a kernel sees it: exactly `length` bytes at the very end of
// its own heap allocation, one byte off alignment, so that the address
// sanitizer build stops any read past the last byte.
struct Parent {
  std::unique_ptr<uint8_t[]> storage;
  uint8_t* bytes;
  Bytes original;
};

Parent make_parent(const Bytes& content) {
  Parent p{std::make_unique<uint8_t[]>(content.size() + 1), nullptr, content};
  p.bytes = p.storage.get() + 1;
  if (!content.empty()) std::memcpy(p.bytes, content.data(), content.size());
  return p;
}

Bytes random_bytes(std::mt19937_64& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

std::vector<uint32_t> random_flips(std::mt19937_64& rng, size_t length, size_t count) {
  std::vector<uint32_t> f(count);
  for (auto& b : f) b = static_cast<uint32_t>(rng() % (8 * length));
  return f;
}

Bytes flipped(const Bytes& parent, uint32_t bit) {
  Bytes key = parent;
  key[bit / 8] = static_cast<uint8_t>(key[bit / 8] ^ (1u << (bit % 8)));
  return key;
}

Hash128 spooky_single(const Bytes& key, Hash128 seed) {
  spooky_hash128(key.data(), key.size(), &seed.h1, &seed.h2);
  return seed;
}

Hash128 aes_single(const Bytes& key) {
  Hash128 h{};
  aes_hash128(key.data(), key.size(), &h.h1, &h.h2);
  return h;
}

// Runs every Spooky kernel on one batch and compares each key with the
// single-key form. With `in_place` the seeds array is also the output.
void check_spooky(const Bytes& content, const std::vector<uint32_t>& flips, const std::vector<Hash128>& seeds,
                  bool in_place = false) {
  const Parent parent = make_parent(content);
  for (const SpookyBatchKernel& kernel : spooky_kernels()) {
    SCOPED_TRACE(std::string("kernel ") + kernel.name + ", length " + std::to_string(content.size()) +
                 ", count " + std::to_string(flips.size()));
    std::vector<Hash128> out = seeds;  // one extra so that no kernel writes past count
    out.push_back(Hash128{0x5a5a, 0xa5a5});
    std::vector<Hash128> seed_copy = seeds;
    const Hash128* seed_arg = in_place ? out.data() : seed_copy.data();
    kernel.fn(parent.bytes, content.size(), flips.data(), flips.size(), seed_arg, out.data());
    for (size_t i = 0; i < flips.size(); ++i) {
      const Hash128 want = spooky_single(flipped(content, flips[i]), seeds[i]);
      ASSERT_EQ(out[i].h1, want.h1) << "key " << i << ", bit " << flips[i];
      ASSERT_EQ(out[i].h2, want.h2) << "key " << i << ", bit " << flips[i];
    }
    EXPECT_EQ(out.back().h1, 0x5a5au);
    EXPECT_EQ(out.back().h2, 0xa5a5u);
    EXPECT_EQ(0, std::memcmp(parent.bytes, parent.original.data(), content.size())) << "parent changed";
  }
}

void check_aes(const Bytes& content, const std::vector<uint32_t>& flips) {
  const Parent parent = make_parent(content);
  for (const AesBatchKernel& kernel : aes_kernels()) {
    SCOPED_TRACE(std::string("kernel ") + kernel.name + ", length " + std::to_string(content.size()) +
                 ", count " + std::to_string(flips.size()));
    std::vector<Hash128> out(flips.size() + 1, Hash128{0x5a5a, 0xa5a5});
    kernel.fn(parent.bytes, content.size(), flips.data(), flips.size(), out.data());
    for (size_t i = 0; i < flips.size(); ++i) {
      const Hash128 want = aes_single(flipped(content, flips[i]));
      ASSERT_EQ(out[i].h1, want.h1) << "key " << i << ", bit " << flips[i];
      ASSERT_EQ(out[i].h2, want.h2) << "key " << i << ", bit " << flips[i];
    }
    EXPECT_EQ(out.back().h1, 0x5a5au);
    EXPECT_EQ(out.back().h2, 0xa5a5u);
    EXPECT_EQ(0, std::memcmp(parent.bytes, parent.original.data(), content.size())) << "parent changed";
  }
}

std::vector<Hash128> random_seeds(std::mt19937_64& rng, size_t count) {
  std::vector<Hash128> s(count);
  for (auto& x : s) x = Hash128{rng(), rng()};
  return s;
}

// Around every boundary of both hashes: AES tails, words and blocks;
// SpookyHash's short-path limit and its 96-byte blocks; longer than any
// kernel specialises.
const size_t kLengths[] = {1,   2,   7,   15,  16,  17,  31,  32,  33,  48,  63,  64,  65,  79,  95,
                           96,  97,  113, 127, 128, 191, 192, 193, 240, 255, 256, 287, 288, 383, 384,
                           385, 399, 400, 401, 447, 448, 463, 480, 500, 575, 576, 600, 1100};
// Every group size a kernel may use, and its remainders; an empty batch
// must write nothing.
const size_t kCounts[] = {0, 1, 2, 3, 5, 8, 9, 17, 40, 263};

// The design's results for keys of the enumeration, each as a flip of a
// parent with at most one bit set, through every kernel: alone, and nine
// times over so that whole groups and a short last one give it too.
constexpr uint32_t kZeroParent = 0xffffffff;

struct KnownKey {
  uint32_t parent_bit;  // kZeroParent: the all-zero key
  uint32_t flip;
  Hash128 seeds;
  Hash128 want;
};

const KnownKey kSpookyKnown[] = {
    {kZeroParent, 3199, {0, 0}, {0xd1e6b4ece795babe, 0xb6d5c05afcd0c390}},
    {3199, 3198, {0, 0}, {0xb10eaacdebb0f42f, 0xb52c304eb18a783a}},
    {kZeroParent, 0, {0, 0}, {0xa48cbe063383ae71, 0xb9e9b1c53fef9cfc}},
    // collide_spooky_xxh3: the XXH3 digest of key {3199} as the seeds.
    {kZeroParent, 3199, {0xed229841f1d20ec5, 0x40d075488706672c}, {0x63f5fcd371056c5e, 0xa6782fd6901743fd}},
};

const KnownKey kAesKnown[] = {
    {kZeroParent, 3199, {}, {0xcb5bc4139d118383, 0xb20199e8df82fa44}},
    {3199, 3198, {}, {0x1e9eaee18dd52e65, 0x96a197468cc9f00d}},
    {kZeroParent, 0, {}, {0x3f94695be1d33478, 0x516db2e45bec3418}},
};

Parent known_parent(const KnownKey& k) {
  Bytes key(400, 0);
  if (k.parent_bit != kZeroParent) key[k.parent_bit / 8] = static_cast<uint8_t>(1u << (k.parent_bit % 8));
  return make_parent(key);
}

constexpr size_t kKnownRepeats = 9;

TEST(SpookyBatch, GivesTheSearchersKnownResults) {
  for (const KnownKey& k : kSpookyKnown) {
    const Parent parent = known_parent(k);
    for (const SpookyBatchKernel& kernel : spooky_kernels()) {
      for (size_t count : {size_t{1}, kKnownRepeats}) {
        const std::vector<uint32_t> flips(count, k.flip);
        std::vector<Hash128> io(count, k.seeds);  // seeds in, results out, in place
        kernel.fn(parent.bytes, 400, flips.data(), count, io.data(), io.data());
        for (const Hash128& h : io) {
          EXPECT_EQ(h.h1, k.want.h1) << kernel.name << ", flip " << k.flip;
          EXPECT_EQ(h.h2, k.want.h2) << kernel.name << ", flip " << k.flip;
        }
      }
    }
  }
}

TEST(AesBatch, GivesTheSearchersKnownResults) {
  for (const KnownKey& k : kAesKnown) {
    const Parent parent = known_parent(k);
    for (const AesBatchKernel& kernel : aes_kernels()) {
      for (size_t count : {size_t{1}, kKnownRepeats}) {
        const std::vector<uint32_t> flips(count, k.flip);
        std::vector<Hash128> out(count);
        kernel.fn(parent.bytes, 400, flips.data(), count, out.data());
        for (const Hash128& h : out) {
          EXPECT_EQ(h.h1, k.want.h1) << kernel.name << ", flip " << k.flip;
          EXPECT_EQ(h.h2, k.want.h2) << kernel.name << ", flip " << k.flip;
        }
      }
    }
  }
}

TEST(SpookyBatch, MatchesSingleKeyOnSearcherKeysForEveryBatchSize) {
  std::mt19937_64 rng(1);
  for (size_t count = 1; count <= 40; ++count) {
    check_spooky(random_bytes(rng, 400), random_flips(rng, 400, count), random_seeds(rng, count));
  }
  check_spooky(random_bytes(rng, 400), random_flips(rng, 400, 300), random_seeds(rng, 300));
}

TEST(AesBatch, MatchesSingleKeyOnSearcherKeysForEveryBatchSize) {
  std::mt19937_64 rng(2);
  for (size_t count = 1; count <= 40; ++count) check_aes(random_bytes(rng, 400), random_flips(rng, 400, count));
  check_aes(random_bytes(rng, 400), random_flips(rng, 400, 300));
}

TEST(SpookyBatch, MatchesSingleKeyOnEveryLength) {
  std::mt19937_64 rng(3);
  for (size_t length : kLengths) {
    for (size_t count : kCounts) {
      check_spooky(random_bytes(rng, length), random_flips(rng, length, count), random_seeds(rng, count));
    }
  }
}

TEST(AesBatch, MatchesSingleKeyOnEveryLength) {
  std::mt19937_64 rng(4);
  for (size_t length : kLengths) {
    for (size_t count : kCounts) check_aes(random_bytes(rng, length), random_flips(rng, length, count));
  }
}

// Every bit of the key, in the searcher's order (descending, so neighbours
// share chunks and blocks) and in a scrambled one (so groups straddle them):
// each byte position reaches every view and every word of its chunk.
std::vector<uint32_t> every_bit(size_t length, std::mt19937_64* scramble) {
  std::vector<uint32_t> f(8 * length);
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint32_t>(f.size() - 1 - i);
  if (scramble != nullptr) std::shuffle(f.begin(), f.end(), *scramble);
  return f;
}

TEST(SpookyBatch, MatchesSingleKeyForEveryFlippedBit) {
  std::mt19937_64 rng(5);
  for (size_t length : {400, 200, 250}) {
    const Bytes content = random_bytes(rng, length);
    for (std::mt19937_64* scramble : {static_cast<std::mt19937_64*>(nullptr), &rng}) {
      const auto flips = every_bit(length, scramble);
      check_spooky(content, flips, std::vector<Hash128>(flips.size(), Hash128{0, 0}));
    }
  }
}

TEST(AesBatch, MatchesSingleKeyForEveryFlippedBit) {
  std::mt19937_64 rng(6);
  for (size_t length : {400, 100, 61}) {
    const Bytes content = random_bytes(rng, length);
    for (std::mt19937_64* scramble : {static_cast<std::mt19937_64*>(nullptr), &rng}) {
      check_aes(content, every_bit(length, scramble));
    }
  }
}

// One seed pair for the whole batch, as collide_spooky gives (all zero):
// keys may then share the parent's leading blocks, up to any length.
TEST(SpookyBatch, MatchesSingleKeyWhenEveryKeyHasTheSameSeeds) {
  std::mt19937_64 rng(8);
  for (size_t length : {192, 400, 959, 960, 1000, 1100}) {
    const Hash128 seed{rng(), rng()};
    const Bytes content = random_bytes(rng, length);
    check_spooky(content, random_flips(rng, length, 101), std::vector<Hash128>(101, seed));
    const auto flips = every_bit(length, nullptr);
    check_spooky(content, flips, std::vector<Hash128>(flips.size(), seed));
  }
}

TEST(SpookyBatch, SeedsMayBeTheOutputArray) {
  std::mt19937_64 rng(7);
  for (size_t count : {1, 4, 7, 33}) {
    check_spooky(random_bytes(rng, 400), random_flips(rng, 400, count), random_seeds(rng, count), true);
  }
}

}  // namespace
