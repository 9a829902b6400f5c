/*
 * Pins the 128-bit XXH3 digests of three keys built by key_with_bits, checking the low and high
 * halves separately so that a failure shows which half differs and for which key.
 */
#include <gtest/gtest.h>
#include <xxhash.h>

#include "tests/hashes/messages.h"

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

}  // namespace
