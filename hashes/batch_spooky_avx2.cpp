// SpookyHash V1 of five keys at a time: four in the lanes of 256-bit
// registers (lane l of every register holds key l's state word) and a fifth
// in scalar registers beside them. This file alone is built with -mavx2.
//
// AVX2 has no 64-bit rotate, so a rotation is shift, shift, or (one shuffle
// for the rotation by 32); a mix line is then seven instructions for four
// keys, against five for one key in scalar code. Four keys' lines alone keep
// the four vector ports near full (measured: 2.1 ns per key and block on a
// Zen 3 at 2.7 GHz) and leave the integer ports idle; the fifth key's lines
// run there, interleaved with the vector lines, so that a step of five costs
// little more than a step of four (19.6 against 17.3 ns per key measured;
// two scalar keys run out of integer registers and were slower, and two
// vector groups spill their 24 state registers, a 256-bit store costing as
// much as two vector operations). Around the lines: the parent's words are
// broadcast once per batch and read as memory operands (a broadcast in the
// loop takes a vector port), the lane vectors come from vector loads and
// shuffles rather than lane inserts, and the results go straight to `out`.
#include <immintrin.h>

#include <bit>
#include <cstring>
#include <utility>

#include "hashes/batch_kernels.h"
#include "hashes/spooky_constants.h"

namespace {

constexpr size_t kLanes = 4;
// Longer keys (never the searchers' 400 bytes) go to the portable kernel, so
// that the table of broadcast words has a fixed size.
constexpr uint64_t kSpookyBatchMaxLength = 1024;
constexpr uint64_t kMaxBlocks = kSpookyBatchMaxLength / kSpookyBlockBytes + 1;  // the final block included
constexpr uint64_t kBitsPerBlock = 8 * kSpookyBlockBytes;

using State = __m256i[kSpookyStateWords];
using BlockWords = __m256i[kSpookyStateWords];

template <int K>
inline __m256i rotate(__m256i x) {
  if constexpr (K == 32) {
    return _mm256_shuffle_epi32(x, 0xb1);
  } else {
    return _mm256_or_si256(_mm256_slli_epi64(x, K), _mm256_srli_epi64(x, 64 - K));
  }
}

template <size_t I>
inline void mix_line(State& s, __m256i w) {
  constexpr size_t i1 = (I + 1) % kSpookyStateWords, i2 = (I + 2) % kSpookyStateWords;
  constexpr size_t i10 = (I + 10) % kSpookyStateWords, i11 = (I + 11) % kSpookyStateWords;
  s[I] = _mm256_add_epi64(s[I], w);
  s[i2] = _mm256_xor_si256(s[i2], s[i10]);
  s[i11] = _mm256_xor_si256(s[i11], s[I]);
  s[I] = rotate<kSpookyMixRotation[I]>(s[I]);
  s[i11] = _mm256_add_epi64(s[i11], s[i1]);
}

template <size_t I>
inline void end_line(State& s) {
  constexpr size_t i1 = (I + 1) % kSpookyStateWords, i2 = (I + 2) % kSpookyStateWords;
  constexpr size_t i11 = (I + 11) % kSpookyStateWords;
  s[i11] = _mm256_add_epi64(s[i11], s[i1]);
  s[i2] = _mm256_xor_si256(s[i2], s[i11]);
  s[i1] = rotate<kSpookyEndRotation[I]>(s[i1]);
}

// The same lines for keys in scalar registers, run beside the vector lanes:
// the block mixes keep the four vector ports near full while the integer
// ports sit idle, so each step also hashes kScalarKeys keys there.
template <size_t S>
using ScalarState = uint64_t[S][kSpookyStateWords];

template <size_t I, size_t S>
inline void mix_line_scalar(ScalarState<S>& t, const uint64_t* const (&words)[S]) {
  constexpr size_t i1 = (I + 1) % kSpookyStateWords, i2 = (I + 2) % kSpookyStateWords;
  constexpr size_t i10 = (I + 10) % kSpookyStateWords, i11 = (I + 11) % kSpookyStateWords;
  for (size_t j = 0; j < S; ++j) {
    t[j][I] += words[j][I];
    t[j][i2] ^= t[j][i10];
    t[j][i11] ^= t[j][I];
    t[j][I] = std::rotl(t[j][I], kSpookyMixRotation[I]);
    t[j][i11] += t[j][i1];
  }
}

template <size_t I, size_t S>
inline void end_line_scalar(ScalarState<S>& t) {
  constexpr size_t i1 = (I + 1) % kSpookyStateWords, i2 = (I + 2) % kSpookyStateWords;
  constexpr size_t i11 = (I + 11) % kSpookyStateWords;
  for (size_t j = 0; j < S; ++j) {
    t[j][i11] += t[j][i1];
    t[j][i2] ^= t[j][i11];
    t[j][i1] = std::rotl(t[j][i1], kSpookyEndRotation[I]);
  }
}

// A block of the parent for the vector lanes, every word broadcast.
template <size_t... I>
inline void mix_vector_block(State& s, const BlockWords& words, std::index_sequence<I...>) {
  (mix_line<I>(s, words[I]), ...);
}

template <size_t S, size_t... I>
inline void mix_parent_block(State& s, const BlockWords& words, ScalarState<S>& t,
                             const uint64_t* const (&scalar_words)[S], std::index_sequence<I...>) {
  ((mix_line<I>(s, words[I]), mix_line_scalar<I, S>(t, scalar_words)), ...);
}

// A block in which some vector lane flips a bit: that lane's word also gets
// its one-bit delta. `word_index` holds each lane's flipped word counted from
// this block's first word (any other value for a lane whose flip lies
// elsewhere), `delta` the bit as a mask within that word.
template <size_t S, size_t... I>
inline void mix_flipped_block(State& s, const BlockWords& words, __m256i word_index, __m256i delta,
                              ScalarState<S>& t, const uint64_t* const (&scalar_words)[S],
                              std::index_sequence<I...>) {
  ((mix_line<I>(s, _mm256_xor_si256(words[I], _mm256_and_si256(_mm256_cmpeq_epi64(word_index, _mm256_set1_epi64x(I)),
                                                                 delta))),
    mix_line_scalar<I, S>(t, scalar_words)),
   ...);
}

template <size_t S, size_t... I>
inline void end_partial(State& s, ScalarState<S>& t, std::index_sequence<I...>) {
  ((end_line<I>(s), end_line_scalar<I, S>(t)), ...);
}

inline void seed_state(State& s, __m256i seed1, __m256i seed2) {
  const __m256i c = _mm256_set1_epi64x(static_cast<long long>(kSpookyConst));
  for (size_t i = 0; i < kSpookyStateWords; i += 3) {
    s[i] = seed1;
    s[i + 1] = seed2;
    s[i + 2] = c;
  }
}

// What every group of a batch shares: the message's words, broadcast, and,
// when every key of the batch has the same seeds (all zero in
// collide_spooky), the parent's states before its first blocks. Every key's
// state equals the parent's up to the block of its flipped bit, so a group
// can start at the first block any of its keys changes; in the walk's order
// a group's bits are neighbours, and a 400-byte key skips two of its five
// mixes on average.
struct BatchShared {
  uint64_t blocks;  // whole blocks, then the final one
  BlockWords words[kMaxBlocks];
  uint64_t scalar_words[kMaxBlocks][kSpookyStateWords];
  bool same_seeds;
  State before[kMaxBlocks];  // with same_seeds, before[k]: the state entering block k
  uint64_t scalar_before[kMaxBlocks][kSpookyStateWords];  // the same, one lane
};

inline uint64_t load_word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);  // little-endian, as the hash reads it
  return w;
}

constexpr size_t kScalarKeys = 1;
constexpr size_t kKeysPerStep = kLanes + kScalarKeys;

// One step: keys 0..3 in the vector lanes, the next kScalarKeys in scalar
// registers, all present (the caller pads a short last step). Flattened:
// every line inlined, so the state lives in registers, not in memory.
[[gnu::flatten]] void hash_step(const BatchShared& shared, const uint32_t* flip_bits, const Hash128* seeds,
                                Hash128* out) {
  constexpr size_t S = kScalarKeys;
  // The vector lanes' flips as vectors: the word each flips, and the bit within it.
  const __m256i bits = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(flip_bits)));
  const __m256i word_index = _mm256_srli_epi64(bits, 6);
  const __m256i delta = _mm256_sllv_epi64(_mm256_set1_epi64x(1), _mm256_and_si256(bits, _mm256_set1_epi64x(63)));
  // Which blocks any vector lane flips, one bit per block, in scalar registers.
  uint64_t flipped_blocks = 0;
  for (size_t l = 0; l < kLanes; ++l) flipped_blocks |= uint64_t{1} << (flip_bits[l] / kBitsPerBlock);
  // Each scalar key's flipped block, copied with its bit flipped.
  uint64_t own_block[S];
  uint64_t own_words[S][kSpookyStateWords];
  uint64_t first_block = static_cast<uint64_t>(__builtin_ctzll(flipped_blocks));
  for (size_t j = 0; j < S; ++j) {
    const uint32_t bit = flip_bits[kLanes + j];
    own_block[j] = bit / kBitsPerBlock;
    first_block = own_block[j] < first_block ? own_block[j] : first_block;
    for (size_t i = 0; i < kSpookyStateWords; ++i) own_words[j][i] = shared.scalar_words[own_block[j]][i];
    own_words[j][bit / 64 % kSpookyStateWords] ^= uint64_t{1} << (bit % 64);
  }

  uint64_t k = 0;
  State s;
  ScalarState<S> t;
  if (shared.same_seeds) {
    // Word by word from the shared states, into registers (batch.cmake keeps
    // the compiler from turning this into a memcpy, whose slow start cost a
    // fifth of the key).
    k = first_block;
    const __m256i* before = shared.before[k];
    for (size_t i = 0; i < kSpookyStateWords; ++i) s[i] = _mm256_load_si256(before + i);
    for (size_t j = 0; j < S; ++j) {
      for (size_t i = 0; i < kSpookyStateWords; ++i) t[j][i] = shared.scalar_before[k][i];
    }
  } else {
    // Seeds (h1, h2) of lanes 0 1 | 2 3 regrouped as the four h1 and the four h2.
    const __m256i s01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seeds));
    const __m256i s23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seeds + 2));
    const __m256i h1 = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(s01, s23), 0xd8);
    const __m256i h2 = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(s01, s23), 0xd8);
    seed_state(s, h1, h2);
    for (size_t j = 0; j < S; ++j) {
      for (size_t i = 0; i < kSpookyStateWords; i += 3) {
        t[j][i] = seeds[kLanes + j].h1;
        t[j][i + 1] = seeds[kLanes + j].h2;
        t[j][i + 2] = kSpookyConst;
      }
    }
  }
  constexpr auto lines = std::make_index_sequence<kSpookyStateWords>{};
  for (; k < shared.blocks; ++k) {
    const uint64_t* scalar_words[S];
    for (size_t j = 0; j < S; ++j) scalar_words[j] = k == own_block[j] ? own_words[j] : shared.scalar_words[k];
    if ((flipped_blocks >> k & 1) != 0) {
      const __m256i first_word = _mm256_set1_epi64x(static_cast<long long>(k * kSpookyStateWords));
      mix_flipped_block<S>(s, shared.words[k], _mm256_sub_epi64(word_index, first_word), delta, t, scalar_words,
                           lines);
    } else {
      mix_parent_block<S>(s, shared.words[k], t, scalar_words, lines);
    }
  }
  end_partial<S>(s, t, lines);
  end_partial<S>(s, t, lines);
  end_partial<S>(s, t, lines);

  const __m256i even = _mm256_unpacklo_epi64(s[0], s[1]);  // lanes 0 | 2 as (h1, h2)
  const __m256i odd = _mm256_unpackhi_epi64(s[0], s[1]);   // lanes 1 | 3
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(even, odd, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2), _mm256_permute2x128_si256(even, odd, 0x31));
  for (size_t j = 0; j < S; ++j) out[kLanes + j] = Hash128{t[j][0], t[j][1]};
}

void prepare_shared(const uint8_t* parent, uint64_t length, const Hash128* seeds, size_t count, BatchShared* shared) {
  const uint64_t whole_blocks = length / kSpookyBlockBytes;
  shared->blocks = whole_blocks + 1;
  // The bytes after the last whole block, padded as the hash pads them, so
  // that no word is read past the parent's end.
  uint8_t final_block[kSpookyBlockBytes] = {};
  const uint64_t tail = length % kSpookyBlockBytes;
  std::memcpy(final_block, parent + (length - tail), tail);
  final_block[kSpookyBlockBytes - 1] = static_cast<uint8_t>(tail);
  for (uint64_t k = 0; k < shared->blocks; ++k) {
    const uint8_t* block = k < whole_blocks ? parent + k * kSpookyBlockBytes : final_block;
    for (size_t i = 0; i < kSpookyStateWords; ++i) {
      shared->scalar_words[k][i] = load_word(block + 8 * i);
      shared->words[k][i] = _mm256_set1_epi64x(static_cast<long long>(shared->scalar_words[k][i]));
    }
  }
  bool same = count > 0;
  for (size_t i = 1; i < count && same; ++i) same = seeds[i].h1 == seeds[0].h1 && seeds[i].h2 == seeds[0].h2;
  shared->same_seeds = same;
  if (!same) return;
  State s;
  seed_state(s, _mm256_set1_epi64x(static_cast<long long>(seeds[0].h1)),
             _mm256_set1_epi64x(static_cast<long long>(seeds[0].h2)));
  for (uint64_t k = 0; k < shared->blocks; ++k) {
    for (size_t i = 0; i < kSpookyStateWords; ++i) {
      shared->before[k][i] = s[i];
      shared->scalar_before[k][i] = static_cast<uint64_t>(_mm256_extract_epi64(s[i], 0));
    }
    mix_vector_block(s, shared->words[k], std::make_index_sequence<kSpookyStateWords>{});
  }
}

}  // namespace

void spooky_batch_avx2(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                       const Hash128* seeds, Hash128* out) {
  // Only the long path is vectorised; the searchers never hash a short key.
  if (length < kSpookyShortLimit || length > kSpookyBatchMaxLength) {
    spooky_batch_portable(parent, length, flip_bits, count, seeds, out);
    return;
  }
  BatchShared shared;
  prepare_shared(parent, length, seeds, count, &shared);
  size_t i = 0;
  for (; i + kKeysPerStep <= count; i += kKeysPerStep) hash_step(shared, flip_bits + i, seeds + i, out + i);
  if (i == count) return;
  // A short last step: its missing keys repeat its first key.
  uint32_t pad_flips[kKeysPerStep];
  Hash128 pad_seeds[kKeysPerStep], pad_out[kKeysPerStep];
  for (size_t l = 0; l < kKeysPerStep; ++l) {
    pad_flips[l] = flip_bits[i + (i + l < count ? l : 0)];
    pad_seeds[l] = seeds[i + (i + l < count ? l : 0)];
  }
  hash_step(shared, pad_flips, pad_seeds, pad_out);
  for (size_t l = 0; i + l < count; ++l) out[i + l] = pad_out[l];
}
