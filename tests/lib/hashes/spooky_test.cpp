/*
 * Pins spooky_hash128 to fixed 128-bit results, on messages that run from empty to 400 bytes and
 * include searcher keys with one or two bits set. The two result words also carry the seeds in, so
 * each call needs them set beforehand. Further tests cover the shortest messages by the low half
 * of h1 alone, and a call whose two slots are the same word.
 */
#include <gtest/gtest.h>

#include "lib/hashes/spooky.h"
#include "tests/lib/hashes/messages.h"

namespace {

struct SpookyCase {
  const char* name;
  Bytes message;
  uint64_t seed1, seed2;
  uint64_t h1, h2;
};

TEST(Spooky, KnownAnswers) {
  const SpookyCase cases[] = {
      {"empty", {}, 0, 0, 0x7a65fec8a24295ec, 0xd7a296758404604f},
      {"empty, seeds 1 and 2", {}, 1, 2, 0x76fe9c85f800c4bd, 0xc0814b0f06806a59},
      {"abc", text("abc"), 0, 0, 0xa55592cf1ded2df4, 0x7ef8170fd02985d6},
      {"15-byte ramp", ramp(15), 0, 0, 0xeffa8145f960435a, 0x0d4e43533bc92026},
      {"16-byte ramp", ramp(16), 0, 0, 0xd723a561b32b5e93, 0x30a6d34edbde323d},
      {"32-byte ramp", ramp(32), 0, 0, 0x4fdb8c84085d5803, 0xb49a1fe7a71f6464},
      {"191-byte ramp, short path", ramp(191), 0, 0, 0x02f0d97f66fe859e, 0xd3808751f69e92e3},
      {"192-byte ramp, long path", ramp(192), 0, 0, 0xac8fdc7a289ec407, 0x36a74c6f1db0df3b},
      {"400-byte ramp", ramp(400), 0, 0, 0xe6367accac13de31, 0x0faa4386bb13dc5c},
      {"400 zero bytes", Bytes(400, 0), 0, 0, 0x1e2e5b9c765fb34e, 0xfba023f041df4c26},
      {"400 zero bytes, seeds 1 and 2", Bytes(400, 0), 1, 2, 0x63fd8b05739da0bd, 0x59314ee3136b99ad},
      {"key {3199}", key_with_bits({3199}), 0, 0, 0xd1e6b4ece795babe, 0xb6d5c05afcd0c390},
      {"key {3199, 3198}", key_with_bits({3199, 3198}), 0, 0, 0xb10eaacdebb0f42f, 0xb52c304eb18a783a},
      {"key {0}", key_with_bits({0}), 0, 0, 0xa48cbe063383ae71, 0xb9e9b1c53fef9cfc},
  };
  for (const SpookyCase& c : cases) {
    // Fresh copies for each case, because the call overwrites its seeds with the result.
    uint64_t h1 = c.seed1, h2 = c.seed2;
    spooky_hash128(c.message.data(), c.message.size(), &h1, &h2);
    EXPECT_EQ(h1, c.h1) << c.name;
    EXPECT_EQ(h2, c.h2) << c.name;
  }
}

TEST(Spooky, ShortMessagesLow32Bits) {
  // Every remainder branch of the short path below one word: n = 0..7.
  const uint32_t expected[] = {0xa24295ec, 0xfe3a05ce, 0x257fd8ef, 0x3acd5217,
                               0xfdccf85c, 0xc7b5f143, 0x3b0c3ff0, 0x5220f13c};
  // The ramp starts at 128, so n = 3 hashes bytes 128, 129, 130; with their top bits set, sign
  // extension of a byte would change the result. Entry 0 is the low half of h1 in the "empty" case
  // above.
  for (size_t n = 0; n < 8; ++n) {
    const Bytes message = ramp(n, 128);
    uint64_t h1 = 0, h2 = 0;
    spooky_hash128(message.data(), n, &h1, &h2);
    EXPECT_EQ(static_cast<uint32_t>(h1), expected[n]) << "n = " << n;
  }
}

TEST(Spooky, SeedsAreReadBeforeResultIsWritten) {
  // Passing the same word as both seed and result slot must act like seed1 == seed2.
  const Bytes message = ramp(50);
  // Separate slots with equal seeds give the reference. If h1 were stored before the second seed
  // was read, the shared-slot call would hash with a different seed. At 50 bytes this exercises
  // the short path only.
  uint64_t h1 = 7, h2 = 7;
  spooky_hash128(message.data(), message.size(), &h1, &h2);
  uint64_t same = 7;
  spooky_hash128(message.data(), message.size(), &same, &same);
  EXPECT_EQ(same, h2);  // the second write wins
}

}  // namespace
