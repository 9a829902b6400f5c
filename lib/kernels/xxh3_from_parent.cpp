// XXH3_128bits of one-bit children from their parent's accumulators. The
// secret, the initial accumulators, the offsets, the merge step and the
// avalanche are the installed header's own (in its inline mode, so that its
// internal functions are visible here); only the split of the accumulation
// into a parent part and a one-lane change is ours. Built without any
// instruction-set flag: it is scalar code, and runs on any processor.
#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
#include "lib/kernels/xxh3_from_parent.h"

#include <xxhash.h>

#include <cstring>

namespace {

constexpr uint64_t kStripeBytes = XXH_STRIPE_LEN;
constexpr uint64_t kSecretBytes = XXH_SECRET_DEFAULT_SIZE;
// The long path begins past the mid-size path; up to one block of stripes
// no scramble runs, so the accumulation stays a plain sum.
constexpr uint64_t kMinLength = XXH3_MIDSIZE_MAX + 1;
constexpr uint64_t kMaxLength = kStripeBytes * ((kSecretBytes - kStripeBytes) / XXH_SECRET_CONSUME_RATE);
// Where each stripe's secret starts: 8 bytes on per stripe, and a fixed
// offset for the last stripe.
constexpr uint64_t kLastStripeSecret = kSecretBytes - kStripeBytes - XXH_SECRET_LASTACC_START;
constexpr uint64_t kLowMergeSecret = XXH_SECRET_MERGEACCS_START;
constexpr uint64_t kHighMergeSecret = kSecretBytes - kXxh3Lanes * sizeof(uint64_t) - XXH_SECRET_MERGEACCS_START;
constexpr uint64_t kInitialAcc[kXxh3Lanes] = XXH3_INIT_ACC;

static_assert(kMaxLength == kMaxXxh3Length, "one block of stripes, as the header defines it");

static_assert(kXxh3Lanes == XXH_ACC_NB, "eight 64-bit accumulators per stripe");

inline uint64_t load_word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);  // little-endian, as XXH3 reads it
  return w;
}

// The product term a data word adds to its own lane.
inline uint64_t product_term(uint64_t data, uint64_t secret_word) {
  const uint64_t keyed = data ^ secret_word;
  return XXH_mult32to64(keyed & 0xFFFFFFFFu, keyed >> 32);
}

void accumulate_stripe(uint64_t* acc, const uint8_t* stripe, const uint8_t* secret) {
  for (size_t i = 0; i < kXxh3Lanes; ++i) {
    const uint64_t data = load_word(stripe + 8 * i);
    acc[i ^ 1] += data;
    acc[i] += product_term(data, load_word(secret + 8 * i));
  }
}

// What a child's flip of bit `bit` of byte `byte` adds to the lane pair of
// the stripe at `offset` (its secret at `secret_offset`): the data word's
// change to the neighbour lane, its product's change to its own.
struct PairChange {
  size_t pair;
  uint64_t even, odd;  // added to acc[2 * pair] and acc[2 * pair + 1]
};

inline PairChange flip_change(const uint8_t* parent, uint64_t offset, uint64_t secret_offset, uint64_t byte,
                              unsigned bit) {
  const uint64_t in_stripe = byte - offset;
  const size_t lane = static_cast<size_t>(in_stripe / 8);
  const uint64_t before = load_word(parent + offset + 8 * lane);
  const uint64_t after = before ^ (uint64_t{1} << ((in_stripe % 8) * 8 + bit));
  const uint64_t secret_word = load_word(XXH3_kSecret + secret_offset + 8 * lane);
  const uint64_t data_change = after - before;
  const uint64_t product_change = product_term(after, secret_word) - product_term(before, secret_word);
  if (lane & 1) return {lane / 2, data_change, product_change};
  return {lane / 2, product_change, data_change};
}

// Replaces one pair's merge terms in both sums by those of the changed pair.
inline void add_changed_pair(const Xxh3Parent& parent, const PairChange& c, uint64_t* low, uint64_t* high) {
  const uint64_t acc[2] = {parent.acc[2 * c.pair] + c.even, parent.acc[2 * c.pair + 1] + c.odd};
  *low += XXH3_mix2Accs(acc, XXH3_kSecret + kLowMergeSecret + 16 * c.pair) - parent.low_terms[c.pair];
  *high += XXH3_mix2Accs(acc, XXH3_kSecret + kHighMergeSecret + 16 * c.pair) - parent.high_terms[c.pair];
}

}  // namespace

bool xxh3_from_parent_supports(uint64_t length) { return length >= kMinLength && length <= kMaxLength; }

void xxh3_parent_prepare(const uint8_t* parent, uint64_t length, Xxh3Parent* out) {
  out->bytes = parent;
  out->length = length;
  out->full_stripes = (length - 1) / kStripeBytes;
  std::memcpy(out->acc, kInitialAcc, sizeof out->acc);
  for (uint64_t s = 0; s < out->full_stripes; ++s) {
    accumulate_stripe(out->acc, parent + s * kStripeBytes, XXH3_kSecret + s * XXH_SECRET_CONSUME_RATE);
  }
  accumulate_stripe(out->acc, parent + length - kStripeBytes, XXH3_kSecret + kLastStripeSecret);
  out->low_sum = length * XXH_PRIME64_1;
  out->high_sum = ~(length * XXH_PRIME64_2);
  for (size_t p = 0; p < kXxh3LanePairs; ++p) {
    out->low_terms[p] = XXH3_mix2Accs(out->acc + 2 * p, XXH3_kSecret + kLowMergeSecret + 16 * p);
    out->high_terms[p] = XXH3_mix2Accs(out->acc + 2 * p, XXH3_kSecret + kHighMergeSecret + 16 * p);
    out->low_sum += out->low_terms[p];
    out->high_sum += out->high_terms[p];
  }
}

// Per child: one or two lane changes (two 32x32 products each), one or two
// pairs' merge terms (two 64x64->128 products each), two avalanches: far
// fewer instructions than the header's code on the whole key, and bound by
// their count rather than by the multiplier. The accumulators are
// never copied: a child's differ from its parent's in one or two pairs only.
void xxh3_children(const Xxh3Parent& parent, const uint32_t* flip_bits, size_t count, Hash128* out) {
  const uint64_t full_bytes = parent.full_stripes * kStripeBytes;
  const uint64_t last_offset = parent.length - kStripeBytes;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t byte = flip_bits[i] / 8;
    const unsigned bit = flip_bits[i] % 8;
    uint64_t low = parent.low_sum, high = parent.high_sum;
    if (byte < full_bytes) {
      const uint64_t stripe = byte / kStripeBytes;
      PairChange c = flip_change(parent.bytes, stripe * kStripeBytes, stripe * XXH_SECRET_CONSUME_RATE, byte, bit);
      if (byte >= last_offset) {
        // Read by the last two stripes: two changes, in one pair or in two.
        const PairChange last = flip_change(parent.bytes, last_offset, kLastStripeSecret, byte, bit);
        if (last.pair == c.pair) {
          c.even += last.even;
          c.odd += last.odd;
        } else {
          add_changed_pair(parent, last, &low, &high);
        }
      }
      add_changed_pair(parent, c, &low, &high);
    } else {
      add_changed_pair(parent, flip_change(parent.bytes, last_offset, kLastStripeSecret, byte, bit), &low, &high);
    }
    out[i] = Hash128{XXH3_avalanche(low), XXH3_avalanche(high)};
  }
}

namespace {

// Six children that reach every case of xxh3_children for a key of `length`
// (the first bit, the last bit of the first stripe, the first and last bytes
// the last two stripes share when they share any, the first bit only the
// last stripe reads, the key's last bit), then the same six again shifted by
// a byte within their regions, and a seventh class at the middle of the key:
// thirteen, so that an eight-lane kernel runs one full and one padded group,
// each mixing the cases.
constexpr size_t kCheckChildren = 13;

void check_bits(uint64_t length, uint32_t* bits) {
  const uint64_t full_bytes = ((length - 1) / kStripeBytes) * kStripeBytes;
  const uint64_t last_offset = length - kStripeBytes;
  const uint32_t cases[6] = {0,
                             8 * kStripeBytes - 1,
                             static_cast<uint32_t>(8 * last_offset + 3),
                             static_cast<uint32_t>(8 * (full_bytes - 1) + 6),
                             static_cast<uint32_t>(8 * full_bytes + 1),
                             static_cast<uint32_t>(8 * length - 1)};
  const int32_t shifts[6] = {8, -8, 8, -8, 8, -8};
  for (size_t k = 0; k < 6; ++k) {
    bits[k] = cases[k];
    const int64_t shifted = int64_t{cases[k]} + shifts[k];
    bits[6 + k] = shifted >= 0 && shifted < static_cast<int64_t>(8 * length) ? static_cast<uint32_t>(shifted) : cases[k];
  }
  bits[12] = static_cast<uint32_t>(4 * length + 5);
}

}  // namespace

bool xxh3_from_parent_matches(Xxh3ChildrenFn children, Hash128 (*reference)(const uint8_t* key, uint64_t length)) {
  // The searchers' length first; then the shortest and longest covered,
  // and one whose last stripe starts off a word boundary.
  const uint64_t lengths[] = {kKeyBytes, kMinLength, kMaxLength, 390};
  uint8_t parent[kMaxLength];
  uint8_t child[kMaxLength];
  bool all_equal = true;
  for (int content = 0; content < 2; ++content) {
    for (uint64_t i = 0; i < kMaxLength; ++i) {
      parent[i] = content == 0 ? 0 : static_cast<uint8_t>(i * 131 + 7);
    }
    for (uint64_t length : lengths) {
      uint32_t bits[kCheckChildren];
      check_bits(length, bits);
      Xxh3Parent prepared;
      xxh3_parent_prepare(parent, length, &prepared);
      Hash128 derived[kCheckChildren];
      children(prepared, bits, kCheckChildren, derived);
      for (size_t k = 0; k < kCheckChildren; ++k) {
        std::memcpy(child, parent, length);
        child[bits[k] / 8] ^= static_cast<uint8_t>(1u << (bits[k] % 8));
        const Hash128 want = reference(child, length);
        all_equal = all_equal && derived[k].h1 == want.h1 && derived[k].h2 == want.h2;
      }
    }
  }
  return all_equal;
}
