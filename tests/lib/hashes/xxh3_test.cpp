#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <random>
#include <vector>

#include "lib/kernels/batch.h"
#include "lib/kernels/kernel_table.h"
#include "lib/kernels/xxh3_from_parent.h"
#include "tests/lib/hashes/messages.h"

namespace {

TEST(Xxh3, DigestsOfSearcherKeys) {
  const struct {
    const char* name;
    Bytes key;
    uint64_t low64, high64;
  } cases[] = {
      {"{3199}", key_with_bits({3199}), 0xed229841f1d20ec5, 0x40d075488706672c},
      {"{3199, 3198}", key_with_bits({3199, 3198}), 0x21668b94d0285e22, 0x15c2cdfdb4dd2c38},
      {"{0}", key_with_bits({0}), 0xccc8c1339090eb7d, 0x503c3ce3e0fd7af0},
  };
  for (const auto& c : cases) {
    const XXH128_hash_t digest = XXH3_128bits(c.key.data(), c.key.size());
    EXPECT_EQ(digest.low64, c.low64) << c.name;
    EXPECT_EQ(digest.high64, c.high64) << c.name;
  }
}

Hash128 library(const uint8_t* key, uint64_t length) {
  const XXH128_hash_t d = XXH3_128bits(key, length);
  return {d.low64, d.high64};
}

std::vector<Xxh3ChildrenKernel> kernels() { return allowed_kernels(kXxh3ChildrenKernels); }

// Every one-bit child of each parent, derived from the parent by every
// kernel this processor runs, against the library's own call on the child:
// once in descending order (eight neighbouring bits to a group, as the walk
// gives them) and once shuffled and three short (groups that mix every
// region, and a padded last group).
void expect_every_child_matches(const Bytes& parent, const char* what) {
  std::vector<uint32_t> descending(8 * parent.size());
  for (size_t b = 0; b < descending.size(); ++b) descending[b] = static_cast<uint32_t>(descending.size() - 1 - b);
  std::vector<uint32_t> shuffled = descending;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(parent.size()));
  shuffled.resize(shuffled.size() - 3);
  Xxh3Parent prepared;
  xxh3_parent_prepare(parent.data(), parent.size(), &prepared);
  Bytes child = parent;
  for (const Xxh3ChildrenKernel& kernel : kernels()) {
    for (const std::vector<uint32_t>* bits : {&descending, &shuffled}) {
      std::vector<Hash128> derived(bits->size());
      kernel.fn(prepared, bits->data(), bits->size(), derived.data());
      for (size_t i = 0; i < bits->size(); ++i) {
        const uint32_t bit = (*bits)[i];
        child[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        const Hash128 want = library(child.data(), child.size());
        child[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ASSERT_EQ(derived[i].h1, want.h1) << kernel.name << ", " << what << ", length " << parent.size() << ", bit " << bit;
        ASSERT_EQ(derived[i].h2, want.h2) << kernel.name << ", " << what << ", length " << parent.size() << ", bit " << bit;
      }
    }
  }
}

Bytes random_bytes(std::mt19937_64& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

TEST(Xxh3FromParent, EveryChildOfSearcherParentsIsTheLibrarys) {
  std::mt19937_64 rng(11);
  expect_every_child_matches(Bytes(400, 0), "all zero");
  expect_every_child_matches(key_with_bits({3199, 3150, 3101, 3100}), "a key of the walk");
  expect_every_child_matches(Bytes(400, 0xff), "all ones");
  for (int i = 0; i < 4; ++i) expect_every_child_matches(random_bytes(rng, 400), "random");
}

// The shortest and longest inputs it covers, and last stripes that start
// off a word boundary or share a lane pair with the stripe before them.
TEST(Xxh3FromParent, EveryChildAtOtherLengthsIsTheLibrarys) {
  std::mt19937_64 rng(12);
  for (size_t length : {241, 255, 256, 257, 330, 390, 399, 401, 447, 448, 449, 700, 1023, 1024}) {
    expect_every_child_matches(random_bytes(rng, length), "random");
  }
}

TEST(Xxh3FromParent, CoversTheLongPathWithoutScramble) {
  EXPECT_FALSE(xxh3_from_parent_supports(240));
  EXPECT_TRUE(xxh3_from_parent_supports(241));
  EXPECT_TRUE(xxh3_from_parent_supports(400));
  EXPECT_TRUE(xxh3_from_parent_supports(1024));
  EXPECT_FALSE(xxh3_from_parent_supports(1025));
}

// The start-up check passes against the library, and fails when the
// reference differs for a single region's children of the zero key: each
// case of the derivation is among the keys it checks.
uint64_t g_wrong_from = 0, g_wrong_to = 0;

Hash128 library_wrong_in_region(const uint8_t* key, uint64_t length) {
  Hash128 h = library(key, length);
  if (length != 400) return h;
  for (uint64_t i = 0; i < length; ++i) {
    if (key[i] != 0 && i >= g_wrong_from && i < g_wrong_to) h.h2 ^= 1;
  }
  return h;
}

TEST(Xxh3FromParent, StartCheckAgreesWithTheLibraryAndCatchesEachRegion) {
  for (const Xxh3ChildrenKernel& kernel : kernels()) {
    EXPECT_TRUE(xxh3_from_parent_matches(kernel.fn, library)) << kernel.name;
  }
  const struct {
    const char* region;
    uint64_t from, to;  // bytes of the 400-byte key
  } regions[] = {
      {"first stripe", 0, 64},
      {"overlap of the last two stripes", 336, 384},
      {"last stripe alone", 384, 400},
  };
  for (const auto& r : regions) {
    g_wrong_from = r.from;
    g_wrong_to = r.to;
    for (const Xxh3ChildrenKernel& kernel : kernels()) {
      EXPECT_FALSE(xxh3_from_parent_matches(kernel.fn, library_wrong_in_region)) << kernel.name << ", " << r.region;
    }
  }
}

}  // namespace
