// xxh3_children for AVX-512F and DQ: eight children at once, one per 64-bit
// lane, from the same parent record as the scalar form. This file alone is
// built for AVX-512F and DQ (lib/kernels/kernels.txt); the installed header
// is included in its
// inline mode only for its secret and constants, so none of its code built
// here can reach another caller.
//
// Per group of eight children: each lane's flipped word and the secret word
// it meets come from tables in registers (the full stripes' words, 16 to a
// vpermt2q, and the last stripe's 8 to a vpermq, which cost less than a
// gather of the same words); its lane pair's accumulators,
// merge secrets and merge terms come from permutes of registers loaded once
// per call. The 64x64->128 products of the merges have no instruction of
// their own: each is four 32x32 products and their carries, seventeen
// instructions for eight lanes, and a child needs two (one per half of the
// digest), or four when it changes two pairs. The avalanche's 64-bit
// product is vpmullq (DQ). A group of eight is bound by its count of vector
// instructions more than by the products.
#ifndef XXH_INLINE_ALL
#define XXH_INLINE_ALL
#endif
// GCC 12 reports the undefined pass-through operand inside its own AVX-512
// intrinsics as uninitialized wherever they are inlined (a false positive).
// Silenced for the intrinsics' header alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#include <xxhash.h>

#include <cstring>

#include "lib/kernels/batch_kernels.h"
#include "lib/kernels/xxh3_from_parent.h"

namespace {

using V = __m512i;

constexpr uint64_t kStripeBytes = XXH_STRIPE_LEN;
constexpr uint64_t kSecretBytes = XXH_SECRET_DEFAULT_SIZE;
constexpr uint64_t kLastStripeSecret = kSecretBytes - kStripeBytes - XXH_SECRET_LASTACC_START;
constexpr uint64_t kLowMergeSecret = XXH_SECRET_MERGEACCS_START;
constexpr uint64_t kHighMergeSecret = kSecretBytes - kXxh3Lanes * sizeof(uint64_t) - XXH_SECRET_MERGEACCS_START;
// XXH3_avalanche's multiplier (the start-up check against the library
// covers it with every other constant).
constexpr uint64_t kAvalancheMultiplier = 0x165667919E3779F9ull;

inline V set1(uint64_t x) { return _mm512_set1_epi64(static_cast<long long>(x)); }

// The lane's 64x64-bit product, its high half xored into its low half
// (XXH3_mul128_fold64), from four 32x32-bit products.
inline V mul128_fold64(V a, V b) {
  const V a_high = _mm512_srli_epi64(a, 32);
  const V b_high = _mm512_srli_epi64(b, 32);
  const V ll = _mm512_mul_epu32(a, b);
  const V lh = _mm512_mul_epu32(a, b_high);
  const V hl = _mm512_mul_epu32(a_high, b);
  const V hh = _mm512_mul_epu32(a_high, b_high);
  // The cross products with the carries out of the lower words; neither sum
  // can overflow 64 bits.
  const V t = _mm512_add_epi64(hl, _mm512_srli_epi64(ll, 32));
  const V u = _mm512_add_epi64(lh, _mm512_and_si512(t, set1(0xFFFFFFFFu)));
  const V high = _mm512_add_epi64(_mm512_add_epi64(hh, _mm512_srli_epi64(t, 32)), _mm512_srli_epi64(u, 32));
  // Low half: u's low 32 bits above ll's (dword mask 0x5555: even dwords from ll).
  const V low = _mm512_mask_blend_epi32(0x5555, _mm512_slli_epi64(u, 32), ll);
  return _mm512_xor_si512(low, high);
}

// The product term a data word adds to its own lane: (keyed low 32) * (keyed high 32).
inline V product_term(V keyed) { return _mm512_mul_epu32(keyed, _mm512_srli_epi64(keyed, 32)); }

inline V avalanche(V h) {
  h = _mm512_xor_si512(h, _mm512_srli_epi64(h, 37));
  h = _mm512_mullo_epi64(h, set1(kAvalancheMultiplier));
  return _mm512_xor_si512(h, _mm512_srli_epi64(h, 32));
}

// Words of the full stripes, 16 to a pair of registers (a table that one
// vpermt2q reads): up to 15 stripes of 8 words.
constexpr size_t kMaxFullWords = (kMaxXxh3Length - 1) / kStripeBytes * kXxh3Lanes;
constexpr size_t kWordsPerTable = 16;
constexpr size_t kMaxTables = (kMaxFullWords + kWordsPerTable - 1) / kWordsPerTable;

// What the call shares: the parent's accumulators, the merge secrets of each
// accumulator, each pair's merge terms, one register each; every word of the
// full stripes with the secret word it meets, and the same for the last
// stripe, as tables.
struct Shared {
  // Lane p < 4: pair p's even and odd accumulator, the words they meet in
  // each merge, and the pair's terms.
  V acc_even, acc_odd;
  V low_secret_even, low_secret_odd, high_secret_even, high_secret_odd;
  V low_terms, high_terms;
  V low_sum, high_sum;
  size_t tables;
  V words[kMaxTables][2], secrets[kMaxTables][2];  // word w of the full stripes: table w / 16, entry w % 16
  V last_words, last_secrets;                      // lane j: the last stripe's word j
};

// Table entry w % 16 of table w / 16, for each lane's w (any value below
// 16 * tables).
inline V look_up(const V (*table)[2], size_t tables, V w) {
  V r = _mm512_permutex2var_epi64(table[0][0], w, table[0][1]);
  const V which = _mm512_srli_epi64(w, 4);
  for (size_t t = 1; t < tables; ++t) {
    const __mmask8 here = _mm512_cmpeq_epu64_mask(which, set1(t));
    r = _mm512_mask_blend_epi64(here, r, _mm512_permutex2var_epi64(table[t][0], w, table[t][1]));
  }
  return r;
}

// One stripe's change to each lane's children: the lane pair it touches and
// what it adds to the pair's even and odd accumulator, from the flipped data
// word, its secret word, the bit within the word and the word's lane.
struct Change {
  V pair, even, odd;
};

inline Change stripe_change(V before, V secret_word, V bit_in_word, V lane) {
  const V after = _mm512_xor_si512(before, _mm512_sllv_epi64(set1(1), bit_in_word));
  const V data_change = _mm512_sub_epi64(after, before);
  const V product_change = _mm512_sub_epi64(product_term(_mm512_xor_si512(after, secret_word)),
                                            product_term(_mm512_xor_si512(before, secret_word)));
  // A word in an odd lane adds its product to the odd accumulator and itself to the even one.
  const __mmask8 odd = _mm512_test_epi64_mask(lane, set1(1));
  return {_mm512_srli_epi64(lane, 1), _mm512_mask_blend_epi64(odd, product_change, data_change),
          _mm512_mask_blend_epi64(odd, data_change, product_change)};
}

// Adds to both sums what a change to one pair does to its merge terms.
inline void add_changed_pair(const Shared& sh, const Change& c, V* low, V* high) {
  const V even = _mm512_add_epi64(_mm512_permutexvar_epi64(c.pair, sh.acc_even), c.even);
  const V odd = _mm512_add_epi64(_mm512_permutexvar_epi64(c.pair, sh.acc_odd), c.odd);
  const V low_term = mul128_fold64(_mm512_xor_si512(even, _mm512_permutexvar_epi64(c.pair, sh.low_secret_even)),
                                   _mm512_xor_si512(odd, _mm512_permutexvar_epi64(c.pair, sh.low_secret_odd)));
  const V high_term = mul128_fold64(_mm512_xor_si512(even, _mm512_permutexvar_epi64(c.pair, sh.high_secret_even)),
                                    _mm512_xor_si512(odd, _mm512_permutexvar_epi64(c.pair, sh.high_secret_odd)));
  *low = _mm512_add_epi64(*low, _mm512_sub_epi64(low_term, _mm512_permutexvar_epi64(c.pair, sh.low_terms)));
  *high = _mm512_add_epi64(*high, _mm512_sub_epi64(high_term, _mm512_permutexvar_epi64(c.pair, sh.high_terms)));
}

// The eight (low, high) digests, interleaved into out[0..7].
inline void store_digests(V low, V high, Hash128* out) {
  _mm512_storeu_si512(out, _mm512_permutex2var_epi64(low, _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0), high));
  _mm512_storeu_si512(out + 4, _mm512_permutex2var_epi64(low, _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4), high));
}

// Eight children: flips[0..7], results to out[0..7]. Each lane reads its
// word both as a word of the full stripes and as one of the last stripe
// (whichever does not hold it reads a word it ignores); a flip in bytes the
// last two stripes share changes both. Where both changes fall in one pair
// they are summed into the first, and the second adds nothing (a pair's term
// from unchanged accumulators is the parent's own).
[[gnu::always_inline]] inline void children_step(const Xxh3Parent& parent, const Shared& sh, const uint32_t* flips, Hash128* out) {
  const V flip = _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(flips)));
  const V byte = _mm512_srli_epi64(flip, 3);
  const V bit_63 = set1(63);
  const __mmask8 in_full = _mm512_cmplt_epu64_mask(byte, set1(parent.full_stripes * kStripeBytes));
  const __mmask8 in_last = _mm512_cmpge_epu64_mask(byte, set1(parent.length - kStripeBytes));
  // As a word of the full stripes: word w of the key, lane w % 8 of stripe w / 8.
  const V full_word = _mm512_srli_epi64(flip, 6);
  const V full_lane = _mm512_and_si512(full_word, set1(7));
  const V full_before = look_up(sh.words, sh.tables, full_word);
  const V full_secret = look_up(sh.secrets, sh.tables, full_word);
  const V full_bit = _mm512_and_si512(flip, bit_63);
  V low = sh.low_sum, high = sh.high_sum;
  if (in_last == 0) {
    // No child of the group in the last stripe (most groups of the walk):
    // one change each, in its own stripe.
    add_changed_pair(sh, stripe_change(full_before, full_secret, full_bit, full_lane), &low, &high);
    store_digests(avalanche(low), avalanche(high), out);
    return;
  }
  // As a word of the last stripe.
  const V in_last_stripe = _mm512_sub_epi64(flip, set1(8 * (parent.length - kStripeBytes)));
  const V last_lane = _mm512_and_si512(_mm512_srli_epi64(in_last_stripe, 6), set1(7));
  const V last_before = _mm512_permutexvar_epi64(last_lane, sh.last_words);
  const V last_secret = _mm512_permutexvar_epi64(last_lane, sh.last_secrets);
  const V last_bit = _mm512_and_si512(in_last_stripe, bit_63);

  Change first = stripe_change(_mm512_mask_blend_epi64(in_full, last_before, full_before),
                               _mm512_mask_blend_epi64(in_full, last_secret, full_secret),
                               _mm512_mask_blend_epi64(in_full, last_bit, full_bit),
                               _mm512_mask_blend_epi64(in_full, last_lane, full_lane));
  const __mmask8 both = in_full & in_last;
  if (both != 0) {
    Change second = stripe_change(last_before, last_secret, last_bit, last_lane);
    const __mmask8 same_pair = _mm512_mask_cmpeq_epu64_mask(both, first.pair, second.pair);
    first.even = _mm512_mask_add_epi64(first.even, same_pair, first.even, second.even);
    first.odd = _mm512_mask_add_epi64(first.odd, same_pair, first.odd, second.odd);
    const __mmask8 own_pair = both & static_cast<__mmask8>(~same_pair);
    second.even = _mm512_maskz_mov_epi64(own_pair, second.even);
    second.odd = _mm512_maskz_mov_epi64(own_pair, second.odd);
    add_changed_pair(sh, second, &low, &high);
  }
  add_changed_pair(sh, first, &low, &high);
  store_digests(avalanche(low), avalanche(high), out);
}

void prepare_shared(const Xxh3Parent& parent, Shared* sh) {
  // Even and odd words of a record of eight into lanes 0..3 of two registers.
  const V even_words = _mm512_set_epi64(6, 4, 2, 0, 6, 4, 2, 0), odd_words = _mm512_set_epi64(7, 5, 3, 1, 7, 5, 3, 1);
  const V acc = _mm512_loadu_si512(parent.acc);
  const V low_secret = _mm512_loadu_si512(XXH3_kSecret + kLowMergeSecret);
  const V high_secret = _mm512_loadu_si512(XXH3_kSecret + kHighMergeSecret);
  sh->acc_even = _mm512_permutexvar_epi64(even_words, acc);
  sh->acc_odd = _mm512_permutexvar_epi64(odd_words, acc);
  sh->low_secret_even = _mm512_permutexvar_epi64(even_words, low_secret);
  sh->low_secret_odd = _mm512_permutexvar_epi64(odd_words, low_secret);
  sh->high_secret_even = _mm512_permutexvar_epi64(even_words, high_secret);
  sh->high_secret_odd = _mm512_permutexvar_epi64(odd_words, high_secret);
  uint64_t terms[kXxh3Lanes] = {};
  std::memcpy(terms, parent.low_terms, sizeof parent.low_terms);
  sh->low_terms = _mm512_loadu_si512(terms);
  std::memcpy(terms, parent.high_terms, sizeof parent.high_terms);
  sh->high_terms = _mm512_loadu_si512(terms);
  sh->low_sum = set1(parent.low_sum);
  sh->high_sum = set1(parent.high_sum);
  // Half h of table t is stripe 2t + h: its eight words, and the eight
  // secret words they meet (stripe s reads the secret 8 * s bytes on). Past
  // the full stripes the half is never read.
  sh->tables = (parent.full_stripes + 1) / 2;
  for (size_t t = 0; t < sh->tables; ++t) {
    for (size_t h = 0; h < 2; ++h) {
      const uint64_t stripe = 2 * t + h;
      const bool full = stripe < parent.full_stripes;
      sh->words[t][h] = full ? _mm512_loadu_si512(parent.bytes + stripe * kStripeBytes) : _mm512_setzero_si512();
      sh->secrets[t][h] = full ? _mm512_loadu_si512(XXH3_kSecret + stripe * XXH_SECRET_CONSUME_RATE) : _mm512_setzero_si512();
    }
  }
  sh->last_words = _mm512_loadu_si512(parent.bytes + parent.length - kStripeBytes);
  sh->last_secrets = _mm512_loadu_si512(XXH3_kSecret + kLastStripeSecret);
}

}  // namespace

void xxh3_children_avx512(const Xxh3Parent& parent, const uint32_t* flip_bits, size_t count, Hash128* out) {
  constexpr size_t kGroup = 8;
  Shared sh;
  prepare_shared(parent, &sh);
  size_t i = 0;
  for (; i + kGroup <= count; i += kGroup) children_step(parent, sh, flip_bits + i, out + i);
  if (i == count) return;
  // A short last group: its missing children repeat its first.
  uint32_t pad_flips[kGroup];
  Hash128 pad_out[kGroup];
  for (size_t l = 0; l < kGroup; ++l) pad_flips[l] = flip_bits[i + (i + l < count ? l : 0)];
  children_step(parent, sh, pad_flips, pad_out);
  for (size_t l = 0; i + l < count; ++l) out[i + l] = pad_out[l];
}
