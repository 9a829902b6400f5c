/*
 * Holds the forms of the AES hash to one behaviour. The parameterized tests run each form that
 * allowed_kernels returns, and the dispatched entry, against known digests and the rule that fills
 * a short tail. A further test compares the other forms with the portable one on random messages,
 * and the last pins the portable code's lanes around a single word step, which helps to place a
 * fault when a digest changes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <vector>

#include "lib/hashes/aes_hash.h"
#include "lib/hashes/aes_portable.h"
#include "lib/kernels/kernel_table.h"
#include "tests/lib/hashes/messages.h"

namespace {

using AesFn = AesHashFn;

struct AesForm {
  const char* name;
  AesFn fn;
};

// GoogleTest finds this overload by argument-dependent lookup and so prints a form by its name
// instead of its raw bytes.
void PrintTo(const AesForm& form, std::ostream* os) { *os << form.name; }

// Every form the processor may run, and the one aes_hash128 chose.
std::vector<AesForm> forms() {
  std::vector<AesForm> list;
  for (const AesSingleKernel& form : allowed_kernels(kAesSingleKernels)) list.push_back({form.name, form.fn});
  // The dispatched entry is listed beside the kernels so that the choice it makes is tested as
  // well, even where it repeats one of them.
  list.push_back({"dispatched", aes_hash128});
  return list;
}

struct Result {
  uint64_t h1, h2;
  bool operator==(const Result&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Result& r) {
  // std::hex stays set on a stream, so std::dec puts it back for whatever is printed next.
  return os << std::hex << "{0x" << r.h1 << ", 0x" << r.h2 << "}" << std::dec;
}

Result run(AesFn fn, const Bytes& message) {
  Result r{0, 0};
  fn(message.data(), message.size(), &r.h1, &r.h2);
  return r;
}

class AesForms : public ::testing::TestWithParam<AesForm> {
 protected:
  Result hash(const Bytes& message) const { return run(GetParam().fn, message); }
};

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The lengths are picked to reach the different steps: 15 bytes are all tail, 16 make one word, 64
// make one block, and 400 make six blocks and one word.
TEST_P(AesForms, KnownAnswers) {
  const struct {
    const char* name;
    Bytes message;
    Result expected;
  } cases[] = {
      {"empty", {}, {0x62b821756295c58d, 0x6c62272e07bb0142}},
      {"abc, tail only", text("abc"), {0x5d35821897df5e0f, 0x742fab6efa11ca37}},
      {"15-byte ramp", ramp(15), {0x5d5f4e6b0ceae323, 0x51b9e778b06e43f0}},
      {"16-byte ramp, one word step", ramp(16), {0x250175f0201b4562, 0xe3baf25535050434}},
      {"64-byte ramp, one block step", ramp(64), {0xb572b383465ccdc8, 0x5c7fd24a2d1e6f3f}},
      {"400-byte ramp", ramp(400), {0x2cdd7ce4683086fe, 0x0ef690987b496713}},
      {"key {3199}", key_with_bits({3199}), {0xcb5bc4139d118383, 0xb20199e8df82fa44}},
      {"key {3199, 3198}", key_with_bits({3199, 3198}), {0x1e9eaee18dd52e65, 0x96a197468cc9f00d}},
      {"key {0}", key_with_bits({0}), {0x3f94695be1d33478, 0x516db2e45bec3418}},
      {"400 zero bytes", Bytes(400, 0), {0x75af8875523ae815, 0xa9596695fdb0ef59}},
  };
  for (const auto& c : cases) EXPECT_EQ(hash(c.message), c.expected) << c.name;
}

TEST_P(AesForms, TailIsFilledFromLaneB) {
  // 15 bytes hash like themselves followed by the last byte of lane B's start value.
  EXPECT_EQ(hash(ramp(15)), hash(concat(ramp(15), {0xdd})));

  // After blocks and words, the tail takes lane B's bytes as they are then,
  // not as they started.
  const struct {
    size_t blocks, words, rest;
  } shapes[] = {{0, 1, 3}, {1, 2, 15}, {6, 0, 7}, {2, 1, 1}};
  for (const auto& s : shapes) {
    const size_t head = s.blocks * kAesBlockBytes + s.words * kAesLaneBytes;
    const Bytes message = ramp(head + s.rest, 7);
    AesLanes lanes = kAesInitialLanes;
    // Replays the head with the portable steps, blocks first and then words. For {1, 2, 15} the
    // head is 64 + 32 = 96 bytes: one step of 64, then two of 16.
    for (size_t off = 0; off < head;) {
      const size_t n = off + kAesBlockBytes <= s.blocks * kAesBlockBytes ? kAesBlockBytes : kAesLaneBytes;
      aes_absorb_portable(lanes, message.data() + off, n);
      aes_close_portable(lanes);
      off += n;
    }
    // The tail keeps its own bytes, and lane B supplies those from index rest onward. With rest 15
    // a single byte is added, so a message of 111 bytes becomes 112.
    const Bytes extended = concat(message, Bytes(lanes.b.begin() + static_cast<long>(s.rest), lanes.b.end()));
    // The extended message must end on a whole word; otherwise it would have a tail of its own to
    // fill, and the comparison would prove nothing.
    ASSERT_EQ(extended.size() % kAesLaneBytes, 0u);
    EXPECT_EQ(hash(message), hash(extended)) << s.blocks << " blocks, " << s.words << " words, " << s.rest << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, AesForms, ::testing::ValuesIn(forms()),
                         [](const ::testing::TestParamInfo<AesForm>& form) { return std::string(form.param.name); });

TEST(AesForms, EachMatchesPortableOnRandomMessagesAndAlignments) {
  std::vector<AesSingleKernel> others = allowed_kernels(kAesSingleKernels);
  // This relies on the portable form being first in kAesSingleKernels; reordering that table would
  // drop another form from the comparison.
  others.erase(others.begin());  // the portable form, the reference
  if (others.empty()) GTEST_SKIP() << "the processor or the cap allows the portable form only";
  for (const AesSingleKernel& form : others) {
    // Seeding anew for each form gives all of them the same messages and makes a failure
    // repeatable.
    std::mt19937_64 rng(20240611);
    // The 16 spare bytes leave room for the longest message at the largest offset: 300 + 13 = 313
    // of 316.
    Bytes storage(300 + 16);
    for (size_t length = 0; length <= 300; ++length) {
      for (size_t offset : {0, 1, 3, 7, 13}) {
        for (uint8_t& b : storage) b = static_cast<uint8_t>(rng());
        const uint8_t* p = storage.data() + offset;
        Result expected{0, 0}, got{0, 0};
        aes_hash128_portable(p, length, &expected.h1, &expected.h2);
        form.fn(p, length, &got.h1, &got.h2);
        ASSERT_EQ(got, expected) << form.name << ", length " << length << ", offset " << offset;
      }
    }
  }
}

AesLaneBytes lane(std::initializer_list<uint8_t> bytes) {
  AesLaneBytes l{};
  std::copy(bytes.begin(), bytes.end(), l.begin());
  return l;
}

TEST(AesWordStep, LanesOfTheSixteenByteRamp) {
  const Bytes word = ramp(16);
  AesLanes lanes = kAesInitialLanes;
  aes_absorb_portable(lanes, word.data(), word.size());
  EXPECT_EQ(lanes.b, lane({0x8c, 0x29, 0x67, 0xc0, 0xab, 0xed, 0xd4, 0x75, 0xeb, 0x11, 0x87, 0x24, 0x6b, 0x71, 0x3f, 0x92}));
  EXPECT_EQ(lanes.c, lane({0x1d, 0xa5, 0xa5, 0xa0, 0x50, 0x1a, 0x16, 0xe2, 0x10, 0x12, 0x90, 0xf0, 0xb7, 0x57, 0x9e, 0xd6}));
  EXPECT_EQ(lanes.d, lane({0x6c, 0x64, 0x6d, 0x65, 0x6e, 0x66, 0x6f, 0x67, 0x68, 0x60, 0x69, 0x61, 0x6a, 0x62, 0x6b, 0x63}));
  EXPECT_EQ(lanes.a, lane({0x1c, 0xc8, 0x9d, 0x53, 0xa1, 0x2f, 0x4d, 0x22, 0x9f, 0x72, 0x5b, 0xd6, 0x36, 0x1a, 0x15, 0x07}));
  // Closing is a separate step that changes lane A, so that lane is pinned both before and after
  // it.
  aes_close_portable(lanes);
  EXPECT_EQ(lanes.a, lane({0x62, 0x45, 0x1b, 0x20, 0xf0, 0x75, 0x01, 0x25, 0x34, 0x04, 0x05, 0x35, 0x55, 0xf2, 0xba, 0xe3}));
}

}  // namespace
