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

inline void seed_state(State& s, __m256i seed1, __m256i seed2) {
  const __m256i c = _mm256_set1_epi64x(static_cast<long long>(kSpookyConst));
  for (size_t i = 0; i < kSpookyStateWords; i += 3) {
    s[i] = seed1;
    s[i + 1] = seed2;
    s[i + 2] = c;
  }
}

// When every key of a batch has the same seeds (all zero in collide_spooky),
// every key's state equals the parent's up to the block of its flipped bit:
// the parent's states before its first blocks, computed once per batch, let
// a group of four start at the first block any of its keys changes. In the
// walk's order a group's bits are neighbours, so on average a 400-byte key
// skips one and a half of its five mixes (measured: a seventh less time).
constexpr uint64_t kPrefixBlocks = 10;

struct SharedPrefix {
  uint64_t blocks;                  // states held: before[0 .. blocks]
  State before[kPrefixBlocks + 1];  // before[k]: the state entering block k
};

// Four lanes from one batch position on; lanes past `count` repeat lane 0's
// flip and seeds and are never written out. Flattened: every line inlined,
// so the state lives in registers, not in memory.
[[gnu::flatten]] void hash_four(const uint8_t* parent, uint64_t length, const uint8_t* final_block,
                                const SharedPrefix* prefix, const uint32_t* flip_bits, size_t count,
                                const Hash128* seeds, Hash128* out) {
  // Lane vectors built from scalars in registers: storing the lanes to the
  // stack and loading them back as one vector would stall on forwarding.
  uint64_t seed1[kLanes], seed2[kLanes], word_of[kLanes], mask_of[kLanes], block_of[kLanes];
  for (size_t l = 0; l < kLanes; ++l) {
    const size_t src = l < count ? l : 0;
    const uint32_t bit = flip_bits[src];
    seed1[l] = seeds[src].h1;
    seed2[l] = seeds[src].h2;
    word_of[l] = bit / 64;  // the final block continues the word numbering
    mask_of[l] = uint64_t{1} << (bit % 64);
    block_of[l] = bit / (8 * kSpookyBlockBytes);
  }
  const auto lanes = [](const uint64_t* v) {
    return _mm256_setr_epi64x(static_cast<long long>(v[0]), static_cast<long long>(v[1]),
                              static_cast<long long>(v[2]), static_cast<long long>(v[3]));
  };
  uint64_t start = 0;
  State s;
  if (prefix != nullptr) {
    start = prefix->blocks;
    for (size_t l = 0; l < kLanes; ++l) start = block_of[l] < start ? block_of[l] : start;
    for (size_t i = 0; i < kSpookyStateWords; ++i) s[i] = prefix->before[start][i];
  } else {
    seed_state(s, lanes(seed1), lanes(seed2));
  }
  const __m256i word_index = lanes(word_of);
  const __m256i delta = lanes(mask_of);
  const uint64_t whole_blocks = length / kSpookyBlockBytes;
  constexpr auto lines = std::make_index_sequence<kSpookyStateWords>{};
  for (uint64_t k = start; k <= whole_blocks; ++k) {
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
  const size_t valid = count < kLanes ? count : kLanes;
  for (size_t l = 0; l < valid; ++l) out[l] = result[l];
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

  bool same_seeds = count > 0;
  for (size_t i = 1; i < count && same_seeds; ++i) {
    same_seeds = seeds[i].h1 == seeds[0].h1 && seeds[i].h2 == seeds[0].h2;
  }
  SharedPrefix shared;
  if (same_seeds) {
    const uint64_t whole_blocks = length / kSpookyBlockBytes;
    shared.blocks = whole_blocks < kPrefixBlocks ? whole_blocks : kPrefixBlocks;
    State s;
    seed_state(s, _mm256_set1_epi64x(static_cast<long long>(seeds[0].h1)),
               _mm256_set1_epi64x(static_cast<long long>(seeds[0].h2)));
    const __m256i unused = _mm256_setzero_si256();
    for (uint64_t k = 0; k <= shared.blocks; ++k) {
      for (size_t i = 0; i < kSpookyStateWords; ++i) shared.before[k][i] = s[i];
      if (k < shared.blocks) {
        mix_block<ParentWords>(s, parent + k * kSpookyBlockBytes, unused, unused,
                               std::make_index_sequence<kSpookyStateWords>{});
      }
    }
  }
  for (size_t i = 0; i < count; i += kLanes) {
    hash_four(parent, length, final_block, same_seeds ? &shared : nullptr, flip_bits + i, count - i, seeds + i,
              out + i);
  }
}
