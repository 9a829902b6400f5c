// SpookyHash V1 of four keys at once: lane l of every 256-bit register holds
// key l's state word. This file alone is built with -mavx2.
//
// AVX2 has no 64-bit rotate, so a rotation is shift, shift, or (one shuffle
// for the rotation by 32); a mix line is then seven instructions for four
// keys, against five for one key in scalar code.
#include <immintrin.h>

#include <cstring>
#include <utility>

#include "hashes/batch_kernels.h"

namespace {

constexpr uint64_t kSpookyConst = 0xdeadbeefdeadbeefULL;
constexpr size_t kSpookyStateWords = 12;
constexpr uint64_t kSpookyBlockBytes = 96;
constexpr uint64_t kSpookyShortLimit = 192;
constexpr size_t kLanes = 4;

constexpr int kMixRotation[kSpookyStateWords] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
constexpr int kEndRotation[kSpookyStateWords] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};

using State = __m256i[kSpookyStateWords];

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
  s[I] = rotate<kMixRotation[I]>(s[I]);
  s[i11] = _mm256_add_epi64(s[i11], s[i1]);
}

template <size_t I>
inline void end_line(State& s) {
  constexpr size_t i1 = (I + 1) % kSpookyStateWords, i2 = (I + 2) % kSpookyStateWords;
  constexpr size_t i11 = (I + 11) % kSpookyStateWords;
  s[i11] = _mm256_add_epi64(s[i11], s[i1]);
  s[i2] = _mm256_xor_si256(s[i2], s[i11]);
  s[i1] = rotate<kEndRotation[I]>(s[i1]);
}

inline uint64_t load_word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);  // little-endian, as the hash reads it
  return w;
}

// Every lane's key is the parent with one bit flipped. Where no lane flips a
// bit of this block, each word is the parent's, broadcast.
struct ParentWords {
  template <size_t I>
  static __m256i word(const uint8_t* block, const __m256i&, const __m256i&) {
    return _mm256_set1_epi64x(static_cast<long long>(load_word(block + 8 * I)));
  }
};

// Where some lane does, that lane's word also gets its one-bit delta:
// `word_index` holds each lane's flipped word counted from this block's
// first word (any other value for a lane whose flip lies elsewhere), `delta`
// the bit as a mask within that word.
struct FlippedWords {
  template <size_t I>
  static __m256i word(const uint8_t* block, const __m256i& word_index, const __m256i& delta) {
    const __m256i hit = _mm256_cmpeq_epi64(word_index, _mm256_set1_epi64x(static_cast<long long>(I)));
    return _mm256_xor_si256(_mm256_set1_epi64x(static_cast<long long>(load_word(block + 8 * I))),
                            _mm256_and_si256(hit, delta));
  }
};

template <class Words, size_t... I>
inline void mix_block(State& s, const uint8_t* block, const __m256i& word_index, const __m256i& delta,
                      std::index_sequence<I...>) {
  (mix_line<I>(s, Words::template word<I>(block, word_index, delta)), ...);
}

template <size_t... I>
inline void end_partial(State& s, std::index_sequence<I...>) {
  (end_line<I>(s), ...);
}

// Four lanes from one batch position on; lanes past `count` repeat lane 0's
// flip and seeds and are never written out.
void hash_four(const uint8_t* parent, uint64_t length, const uint8_t* final_block, const uint32_t* flip_bits,
               size_t count, const Hash128* seeds, Hash128* out) {
  alignas(32) uint64_t seed1[kLanes], seed2[kLanes], word_of[kLanes], mask_of[kLanes];
  uint64_t block_of[kLanes];
  for (size_t l = 0; l < kLanes; ++l) {
    const size_t src = l < count ? l : 0;
    const uint32_t bit = flip_bits[src];
    seed1[l] = seeds[src].h1;
    seed2[l] = seeds[src].h2;
    word_of[l] = bit / 64;  // the final block continues the word numbering
    mask_of[l] = uint64_t{1} << (bit % 64);
    block_of[l] = bit / (8 * kSpookyBlockBytes);
  }
  const __m256i h1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(seed1));
  const __m256i h2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(seed2));
  const __m256i c = _mm256_set1_epi64x(static_cast<long long>(kSpookyConst));
  State s = {h1, h2, c, h1, h2, c, h1, h2, c, h1, h2, c};

  const __m256i word_index = _mm256_load_si256(reinterpret_cast<const __m256i*>(word_of));
  const __m256i delta = _mm256_load_si256(reinterpret_cast<const __m256i*>(mask_of));
  const uint64_t whole_blocks = length / kSpookyBlockBytes;
  constexpr auto lines = std::make_index_sequence<kSpookyStateWords>{};
  for (uint64_t k = 0; k <= whole_blocks; ++k) {
    const uint8_t* block = k < whole_blocks ? parent + k * kSpookyBlockBytes : final_block;
    if (block_of[0] == k || block_of[1] == k || block_of[2] == k || block_of[3] == k) {
      const __m256i local = _mm256_sub_epi64(word_index, _mm256_set1_epi64x(static_cast<long long>(k * kSpookyStateWords)));
      mix_block<FlippedWords>(s, block, local, delta, lines);
    } else {
      mix_block<ParentWords>(s, block, word_index, delta, lines);
    }
  }
  end_partial(s, lines);
  end_partial(s, lines);
  end_partial(s, lines);

  alignas(32) Hash128 result[kLanes];
  const __m256i even = _mm256_unpacklo_epi64(s[0], s[1]);  // lanes 0 | 2 as (h1, h2)
  const __m256i odd = _mm256_unpackhi_epi64(s[0], s[1]);   // lanes 1 | 3
  _mm256_store_si256(reinterpret_cast<__m256i*>(result), _mm256_permute2x128_si256(even, odd, 0x20));
  _mm256_store_si256(reinterpret_cast<__m256i*>(result + 2), _mm256_permute2x128_si256(even, odd, 0x31));
  for (size_t l = 0; l < kLanes && l < count; ++l) out[l] = result[l];
}

}  // namespace

void spooky_batch_avx2(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                       const Hash128* seeds, Hash128* out) {
  // Only the long path is vectorised; the searchers never hash a short key.
  if (length < kSpookyShortLimit) {
    spooky_batch_portable(parent, length, flip_bits, count, seeds, out);
    return;
  }
  // The bytes after the last whole block, padded as the hash pads them;
  // built once for the batch, so no lane reads past the parent's end.
  alignas(32) uint8_t final_block[kSpookyBlockBytes] = {};
  const uint64_t tail = length % kSpookyBlockBytes;
  std::memcpy(final_block, parent + (length - tail), tail);
  final_block[kSpookyBlockBytes - 1] = static_cast<uint8_t>(tail);

  for (size_t i = 0; i < count; i += kLanes) {
    hash_four(parent, length, final_block, flip_bits + i, count - i, seeds + i, out + i);
  }
}
