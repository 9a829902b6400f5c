// Every hash of the registry on keys of every length, as the searchers hash
// them: the walk of a family chosen at run time (the plan of --key-bytes and
// --max-bits), with its batch kernels, over windows at the start, in the
// middle and at the end of families of the lengths where a hash changes
// path and a few others (each worker's part in turn, on this thread). Each
// key's hash must be hash_key's of that key, the single-key form hash128
// prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/hashes/registry.h"
#include "lib/search/builtin_plan.h"
#include "lib/search/window_walk.h"

namespace {

// SpookyHash 15/16, 31/32, 191/192, multiples of 96; the AES-round hash
// 15/16, 48/64; XXH3 16/17, 128/129, 240/241; and a few others.
const uint64_t kLengths[] = {1,   2,   3,   7,   8,   9,   15,  16,  17,  31,  32,  33,  47,  48,  49,  63,
                             64,  65,  95,  96,  97,  127, 128, 129, 191, 192, 193, 239, 240, 241, 287, 288,
                             289, 383, 384, 385, 399, 400};

// As many bits set as keep a window's family small enough to reach its end.
KeyFamily family_of_length(uint64_t length) {
  const int bits = length <= 2 ? 5 : length <= 16 ? 3 : 2;
  return {static_cast<int>(length), bits};
}

constexpr uint64_t kWindowKeys = 1500;

struct Checker {
  HashKeyFn reference;
  uint64_t length;
  uint64_t keys = 0;
  uint64_t wrong = 0;
  std::string first_wrong;
  void check(const uint8_t* key, const Hash128& got) {
    ++keys;
    const Hash128 want = reference(key, length);
    if (got.h1 == want.h1 && got.h2 == want.h2) return;
    if (wrong++ == 0) {
      first_wrong = "a key whose first bytes are";
      for (uint64_t i = 0; i < length && i < 8; ++i) first_wrong += " " + std::to_string(key[i]);
    }
  }
  void key(const uint8_t* key, const Hash128& hash) { check(key, hash); }
  void children(const uint8_t* parent, const uint32_t* flip_bits, size_t count, const Hash128* hashes) {
    std::vector<uint8_t> child(parent, parent + length);
    for (size_t i = 0; i < count; ++i) {
      flip_key_bit(child.data(), flip_bits[i]);
      check(child.data(), hashes[i]);
      flip_key_bit(child.data(), flip_bits[i]);
    }
  }
};

template <class Plan>
void check_hash_at_every_length(const RegisteredHash& hash) {
  hash.prepare_hash_key();
  for (uint64_t length : kLengths) {
    const KeyFamily family = family_of_length(length);
    g_run_time_family = family;
    const uint64_t total = family_key_count(family);
    const uint64_t middle = total / 2;
    for (const SliceRange window : {SliceRange{1, std::min(total, kWindowKeys)},
                                    SliceRange{middle, std::min(total, middle + kWindowKeys - 1)},
                                    SliceRange{total > kWindowKeys ? total - kWindowKeys + 1 : 1, total}}) {
      Checker checker{hash.hash_key, length, 0, 0, {}};
      walk_window_part<Plan>(window.first, window.last, checker);
      EXPECT_EQ(checker.wrong, 0u) << hash.searcher << ", " << family_text(family) << ", keys " << window.first
                                   << " to " << window.last << ": " << checker.first_wrong;
      EXPECT_EQ(checker.keys, window.last - window.first + 1) << hash.searcher << ", " << family_text(family);
    }
  }
}

#define COLLIDE128_FAMILY_CHECK(name) \
  TEST(FamilyHash, name##AtEveryLength) {                                                \
    check_hash_at_every_length<collide_##name::FamilyPlan>(collide_##name::registered); \
  }
COLLIDE128_FOR_EACH_HASH(COLLIDE128_FAMILY_CHECK)
#undef COLLIDE128_FAMILY_CHECK

}  // namespace
