// The check of a batch form against its single-key form that the plug-in
// loader and the searchers of another family run: every fault it names,
// at lengths short and long, and the registry's hashes pass it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/hashes/forms_check.h"
#include "lib/hashes/registry.h"

namespace {

Hash128 sum_hash(const uint8_t* key, uint64_t length) {
  uint64_t a = 0x243f6a8885a308d3ull ^ length, b = 0;
  for (uint64_t i = 0; i < length; ++i) {
    a = (a ^ key[i]) * 0x100000001b3ull;
    b += a;
  }
  return {a, b};
}

// Key by key, with child 150 of a batch of a key of `g_wrong_length` bytes
// wrong in h2's low bit.
uint64_t g_wrong_length = 0;
void batch_of_sum_hash(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                       Hash128* out) {
  uint8_t key[kKeyBytes];
  std::memcpy(key, parent, length);
  for (size_t i = 0; i < count; ++i) {
    key[flip_bits[i] / 8] ^= static_cast<uint8_t>(1u << (flip_bits[i] % 8));
    out[i] = sum_hash(key, length);
    if (length == g_wrong_length && i == 149) out[i].h2 ^= 1;
    key[flip_bits[i] / 8] ^= static_cast<uint8_t>(1u << (flip_bits[i] % 8));
  }
}

void batch_writing_past(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                        Hash128* out) {
  batch_of_sum_hash(parent, length, flip_bits, count, out);
  out[count] = {};
}

// Leaves the last key of a batch of more than one as it found it.
void batch_leaving_last(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                        Hash128* out) {
  batch_of_sum_hash(parent, length, flip_bits, count > 1 ? count - 1 : count, out);
}

uint64_t g_calls = 0;
Hash128 unsteady_hash(const uint8_t* key, uint64_t length) {
  Hash128 h = sum_hash(key, length);
  h.h1 += ++g_calls;
  return h;
}

std::string check(HashKeyFn single, HashKeyBatchFn batch, int key_bytes) {
  std::string error;
  return check_hash_forms({single, batch, "single", "batch"}, 8 * key_bytes, &error) ? "holds" : error;
}

TEST(FormsCheck, NamesEachFault) {
  for (int length : {1, 2, 16, 200, 400}) EXPECT_EQ(check(sum_hash, batch_of_sum_hash, length), "holds") << length;
  g_wrong_length = 200;
  const std::string wrong = check(sum_hash, batch_of_sum_hash, 200);
  EXPECT_EQ(check(sum_hash, batch_of_sum_hash, 400), "holds") << "only keys of 200 bytes are wrong";
  g_wrong_length = 0;
  ASSERT_EQ(wrong.rfind("batch of the key {", 0), 0u) << wrong;
  // The two hashes differ in h2's low bit alone.
  const size_t gives = wrong.find(" gives "), where = wrong.find(" where single gives ");
  ASSERT_NE(gives, std::string::npos) << wrong;
  ASSERT_NE(where, std::string::npos) << wrong;
  const std::string batch_hash = wrong.substr(gives + 7, 33), single_hash = wrong.substr(where + 20, 33);
  EXPECT_EQ(batch_hash.substr(0, 32), single_hash.substr(0, 32)) << wrong;
  EXPECT_EQ(std::stoul(batch_hash.substr(32), nullptr, 16) ^ std::stoul(single_hash.substr(32), nullptr, 16), 1u)
      << wrong;

  EXPECT_EQ(check(sum_hash, batch_writing_past, 9).rfind("batch writes past the 1 keys it was given", 0), 0u);
  EXPECT_EQ(check(sum_hash, batch_leaving_last, 9).rfind("batch leaves key 2 of the 2 it was given unwritten, {", 0),
            0u)
      << check(sum_hash, batch_leaving_last, 9);
  EXPECT_EQ(check(unsteady_hash, nullptr, 3), "single gives two different hashes of the same key {0}");
}

TEST(FormsCheck, EveryRegisteredHashHoldsAtLengthsWhereItsPathsChange) {
  for (const RegisteredHash* hash : kRegisteredHashes)
    for (size_t length : {size_t{1}, size_t{15}, size_t{17}, size_t{129}, size_t{191}, size_t{241}, size_t{400}}) {
      std::string failure;
      EXPECT_TRUE(batch_form_holds(*hash, length, &failure)) << failure;
    }
}

}  // namespace
