// The body of the SpookyHash V1 batch kernels, shared by one source file per
// instruction set. Each step hashes a group of keys: Isa::kLanes in the
// 64-bit lanes of vector registers (lane l of every register holds key l's
// state word) and Isa::kScalarKeys more in scalar registers beside them. Each
// including file supplies its `Isa` record (vector type, lane count, the few
// operations the lines need) and is built with its own instruction set
// (lib/kernels/kernels.txt); everything
// here has internal linkage so that the linker can never hand one
// instruction set's copy of a function to another's caller.
//
// A mix line is add, xor, xor, rotate, add. AVX2 has no 64-bit rotate, so
// there a rotation is shift, shift, or (one shuffle for the rotation by 32):
// seven instructions for four keys, against five for one key in scalar code.
// AVX-512 rotates in one instruction (vprolq), five for eight keys. The
// vector lines alone keep the vector ports near full and leave integer ports
// idle; a scalar key's lines run there, interleaved with the vector lines, so
// that a step costs little more than its vector keys alone. Two scalar keys
// run out of integer registers, and two AVX2 vector groups spill their 24
// state registers, a 256-bit store costing as much as two vector operations. Around the lines: the parent's words are broadcast once per
// batch and read as memory operands (a broadcast in the loop takes a vector
// port), the lane vectors come from vector loads and shuffles rather than
// lane inserts, and the results go straight to `out`.
#pragma once

#if !defined(__AVX2__)
#error "batch_spooky_kernel.h needs a translation unit built with -mavx2"
#endif

#include <immintrin.h>

#include <bit>
#include <cstring>
#include <utility>

#include "lib/hashes/spooky_constants.h"
#include "lib/kernels/batch_kernels.h"

namespace {

// Longer keys (never the searchers' 400 bytes) go to the portable kernel, so
// that the table of broadcast words has a fixed size.
constexpr uint64_t kSpookyBatchMaxLength = 1024;
constexpr uint64_t kMaxBlocks = kSpookyBatchMaxLength / kSpookyBlockBytes + 1;  // the final block included
constexpr uint64_t kBitsPerBlock = 8 * kSpookyBlockBytes;

template <class Isa>
using State = typename Isa::V[kSpookyStateWords];
template <class Isa>
using BlockWords = typename Isa::V[kSpookyStateWords];

template <class Isa, size_t I>
inline void mix_line(State<Isa>& s, typename Isa::V w) {
  constexpr size_t i1 = (I + 1) % kSpookyStateWords, i2 = (I + 2) % kSpookyStateWords;
  constexpr size_t i10 = (I + 10) % kSpookyStateWords, i11 = (I + 11) % kSpookyStateWords;
  s[I] = Isa::add(s[I], w);
  s[i2] = Isa::bit_xor(s[i2], s[i10]);
  s[i11] = Isa::bit_xor(s[i11], s[I]);
  s[I] = Isa::template rotate<kSpookyMixRotation[I]>(s[I]);
  s[i11] = Isa::add(s[i11], s[i1]);
}

template <class Isa, size_t I>
inline void end_line(State<Isa>& s) {
  constexpr size_t i1 = (I + 1) % kSpookyStateWords, i2 = (I + 2) % kSpookyStateWords;
  constexpr size_t i11 = (I + 11) % kSpookyStateWords;
  s[i11] = Isa::add(s[i11], s[i1]);
  s[i2] = Isa::bit_xor(s[i2], s[i11]);
  s[i1] = Isa::template rotate<kSpookyEndRotation[I]>(s[i1]);
}

// The same lines for keys in scalar registers, run beside the vector lanes:
// the block mixes keep the vector ports near full while integer ports sit
// idle, so each step also hashes S keys there.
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
template <class Isa, size_t... I>
inline void mix_vector_block(State<Isa>& s, const BlockWords<Isa>& words, std::index_sequence<I...>) {
  (mix_line<Isa, I>(s, words[I]), ...);
}

template <class Isa, size_t S, size_t... I>
inline void mix_parent_block(State<Isa>& s, const BlockWords<Isa>& words, ScalarState<S>& t,
                             const uint64_t* const (&scalar_words)[S], std::index_sequence<I...>) {
  ((mix_line<Isa, I>(s, words[I]), mix_line_scalar<I, S>(t, scalar_words)), ...);
}

// A block in which some vector lane flips a bit: that lane's word also gets
// its one-bit delta. `word_index` holds each lane's flipped word counted from
// this block's first word (any other value for a lane whose flip lies
// elsewhere), `delta` the bit as a mask within that word.
template <class Isa, size_t S, size_t... I>
inline void mix_flipped_block(State<Isa>& s, const BlockWords<Isa>& words, typename Isa::V word_index,
                              typename Isa::V delta, ScalarState<S>& t, const uint64_t* const (&scalar_words)[S],
                              std::index_sequence<I...>) {
  ((mix_line<Isa, I>(s, Isa::xor_where_equal(words[I], word_index, Isa::set1(I), delta)),
    mix_line_scalar<I, S>(t, scalar_words)),
   ...);
}

template <class Isa, size_t S, size_t... I>
inline void end_partial(State<Isa>& s, ScalarState<S>& t, std::index_sequence<I...>) {
  ((end_line<Isa, I>(s), end_line_scalar<I, S>(t)), ...);
}

template <class Isa>
inline void seed_state(State<Isa>& s, typename Isa::V seed1, typename Isa::V seed2) {
  const typename Isa::V c = Isa::set1(kSpookyConst);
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
template <class Isa>
struct BatchShared {
  uint64_t blocks;  // whole blocks, then the final one
  BlockWords<Isa> words[kMaxBlocks];
  uint64_t scalar_words[kMaxBlocks][kSpookyStateWords];
  bool same_seeds;
  State<Isa> before[kMaxBlocks];  // with same_seeds, before[k]: the state entering block k
  uint64_t scalar_before[kMaxBlocks][kSpookyStateWords];  // the same, one lane
};

inline uint64_t load_word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);  // little-endian, as the hash reads it
  return w;
}

// One step: keys 0..kLanes-1 in the vector lanes, the next kScalarKeys in
// scalar registers, all present (the caller pads a short last step).
// Flattened: every line inlined, so the state lives in registers, not in
// memory.
template <class Isa>
[[gnu::flatten]] void hash_step(const BatchShared<Isa>& shared, const uint32_t* flip_bits, const Hash128* seeds,
                                Hash128* out) {
  using V = typename Isa::V;
  constexpr size_t kLanes = Isa::kLanes;
  constexpr size_t S = Isa::kScalarKeys;
  static_assert(S > 0, "at least one key in scalar registers");
  // The vector lanes' flips as vectors: the word each flips, and the bit within it.
  V word_index, delta;
  Isa::lane_flips(flip_bits, &word_index, &delta);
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
  State<Isa> s;
  ScalarState<S> t;
  if (shared.same_seeds) {
    // Word by word from the shared states, into registers (batch.cmake keeps
    // the compiler from turning this into a memcpy, whose slow start costs a
    // large share of one key's hashing).
    k = first_block;
    const V* before = shared.before[k];
    for (size_t i = 0; i < kSpookyStateWords; ++i) s[i] = Isa::load(before + i);
    for (size_t j = 0; j < S; ++j) {
      for (size_t i = 0; i < kSpookyStateWords; ++i) t[j][i] = shared.scalar_before[k][i];
    }
  } else {
    V h1, h2;
    Isa::load_seeds(seeds, &h1, &h2);
    seed_state<Isa>(s, h1, h2);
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
      const V first_word = Isa::set1(k * kSpookyStateWords);
      mix_flipped_block<Isa, S>(s, shared.words[k], Isa::sub(word_index, first_word), delta, t, scalar_words,
                                lines);
    } else {
      mix_parent_block<Isa, S>(s, shared.words[k], t, scalar_words, lines);
    }
  }
  end_partial<Isa, S>(s, t, lines);
  end_partial<Isa, S>(s, t, lines);
  end_partial<Isa, S>(s, t, lines);

  Isa::store_results(s[0], s[1], out);
  for (size_t j = 0; j < S; ++j) out[kLanes + j] = Hash128{t[j][0], t[j][1]};
}

template <class Isa>
void prepare_shared(const uint8_t* parent, uint64_t length, const Hash128* seeds, size_t count,
                    BatchShared<Isa>* shared) {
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
      shared->words[k][i] = Isa::set1(shared->scalar_words[k][i]);
    }
  }
  bool same = count > 0;
  for (size_t i = 1; i < count && same; ++i) same = seeds[i].h1 == seeds[0].h1 && seeds[i].h2 == seeds[0].h2;
  shared->same_seeds = same;
  if (!same) return;
  State<Isa> s;
  seed_state<Isa>(s, Isa::set1(seeds[0].h1), Isa::set1(seeds[0].h2));
  for (uint64_t k = 0; k < shared->blocks; ++k) {
    for (size_t i = 0; i < kSpookyStateWords; ++i) {
      shared->before[k][i] = s[i];
      shared->scalar_before[k][i] = Isa::first_lane(s[i]);
    }
    mix_vector_block<Isa>(s, shared->words[k], std::make_index_sequence<kSpookyStateWords>{});
  }
}

// The batch entry of every instruction set, with the contract of
// SpookyBatchFn (lib/kernels/batch.h).
template <class Isa>
void spooky_batch_run(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                      const Hash128* seeds, Hash128* out) {
  constexpr size_t kKeysPerStep = Isa::kLanes + Isa::kScalarKeys;
  // Only the long path is vectorised; the searchers never hash a short key.
  if (length < kSpookyShortLimit || length > kSpookyBatchMaxLength) {
    spooky_batch_portable(parent, length, flip_bits, count, seeds, out);
    return;
  }
  BatchShared<Isa> shared;
  prepare_shared<Isa>(parent, length, seeds, count, &shared);
  size_t i = 0;
  for (; i + kKeysPerStep <= count; i += kKeysPerStep) hash_step<Isa>(shared, flip_bits + i, seeds + i, out + i);
  if (i == count) return;
  // A short last step: its missing keys repeat its first key.
  uint32_t pad_flips[kKeysPerStep];
  Hash128 pad_seeds[kKeysPerStep], pad_out[kKeysPerStep];
  for (size_t l = 0; l < kKeysPerStep; ++l) {
    pad_flips[l] = flip_bits[i + (i + l < count ? l : 0)];
    pad_seeds[l] = seeds[i + (i + l < count ? l : 0)];
  }
  hash_step<Isa>(shared, pad_flips, pad_seeds, pad_out);
  for (size_t l = 0; i + l < count; ++l) out[i + l] = pad_out[l];
}

}  // namespace
