// The body of the batched AES-round kernels, shared by one source file per
// instruction set. Each including file supplies an `Isa` record (vector type,
// keys per register, a few operations) and is built with its own -m flags;
// everything here has internal linkage so that the linker can never hand one
// instruction set's copy of a function to another's caller.
//
// The keys of a batch all differ from the parent by one bit, so all their
// round keys (the words of a chunk's four views) are the parent's except in
// the one chunk that holds the flipped bit. The parent's round keys are built
// once per batch, broadcast to every key of a register, and the rounds read
// them straight from memory as their operand. A register's own round keys
// exist only in the chunk its keys flip: there they are built in registers,
// the one-bit deltas applied to the parent's words before the view shuffles,
// and used at once, so no key's round keys are ever stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/hashes/aes_constants.h"
#include "lib/kernels/batch_kernels.h"
#include "lib/search/search.h"

namespace {

// Longer keys (never the searchers' 400 bytes) go to the portable kernel.
constexpr uint64_t kAesBatchMaxLength = 1024;
constexpr uint32_t kAesWordBytes = 16;
constexpr uint32_t kAesBlockWords = 4;
constexpr uint32_t kAesChunkBytes = kAesBlockWords * kAesWordBytes;
// Round keys of one chunk, view by view: the reversal (into lane B), the
// interleaving (C), the reversed interleaving (D), the chunk itself (A).
constexpr uint32_t kAesViews = 4;
constexpr uint32_t kAesBlockKeys = kAesBlockWords * kAesViews;
constexpr size_t kAesMaxRoundKeys = kAesBatchMaxLength / kAesWordBytes * kAesViews;
constexpr uint32_t kNoChunk = 0xffffffff;
// A byte offset that matches no byte of a chunk: no delta. Also the chunk
// byte of a key whose flip lies in the tail.
constexpr uint8_t kNoOffset = 0xff;
alignas(16) constexpr uint8_t kAesAllOnes[kAesWordBytes] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                            0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

alignas(16) constexpr uint8_t kAesReverseControl[kAesWordBytes] = {15, 14, 13, 12, 11, 10, 9, 8,
                                                                   7,  6,  5,  4,  3,  2,  1, 0};
alignas(16) constexpr uint8_t kAesInterleaveControl[kAesWordBytes] = {0, 8,  1, 9,  2, 10, 3, 11,
                                                                      4, 12, 5, 13, 6, 14, 7, 15};
// Byte i is i: word j of a chunk compared with a key's flipped offset.
alignas(16) constexpr uint8_t kAesOffsets[kAesChunkBytes] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// How a key divides into chunks: whole blocks, whole words, then the tail.
struct AesShape {
  uint32_t blocks, words, tail;
  uint32_t whole_bytes;  // bytes in blocks and words
  uint32_t chunks;
};

inline AesShape aes_shape(uint64_t length) {
  const auto len = static_cast<uint32_t>(length);
  const uint32_t blocks = len / kAesChunkBytes;
  const uint32_t words = len % kAesChunkBytes / kAesWordBytes;
  const uint32_t tail = len % kAesWordBytes;
  return {blocks, words, tail, len - tail, blocks + words};
}

inline uint32_t chunk_offset(const AesShape& s, uint32_t c) {
  return c < s.blocks ? c * kAesChunkBytes : s.blocks * kAesChunkBytes + (c - s.blocks) * kAesWordBytes;
}
inline uint32_t chunk_first_key(const AesShape& s, uint32_t c) {
  return c < s.blocks ? c * kAesBlockKeys : s.blocks * kAesBlockKeys + (c - s.blocks) * kAesViews;
}

// The four views of a block, as the design builds them two words at a time:
// reversal word j is word 3 - j reversed; the interleavings are byte unpacks
// of words 0 and 2, 1 and 3 (of the block, or of its reversal).
template <class Isa>
inline void block_views(const typename Isa::V* w, typename Isa::V* rk) {
  const auto reverse = Isa::broadcast(kAesReverseControl);
  for (uint32_t j = 0; j < kAesBlockWords; ++j) rk[j] = Isa::shuffle(w[kAesBlockWords - 1 - j], reverse);
  rk[4] = Isa::unpack_low(w[0], w[2]);
  rk[5] = Isa::unpack_high(w[0], w[2]);
  rk[6] = Isa::unpack_low(w[1], w[3]);
  rk[7] = Isa::unpack_high(w[1], w[3]);
  rk[8] = Isa::unpack_low(rk[0], rk[2]);
  rk[9] = Isa::unpack_high(rk[0], rk[2]);
  rk[10] = Isa::unpack_low(rk[1], rk[3]);
  rk[11] = Isa::unpack_high(rk[1], rk[3]);
  for (uint32_t j = 0; j < kAesBlockWords; ++j) rk[12 + j] = w[j];
}

template <class Isa>
inline void word_views(typename Isa::V w, typename Isa::V* rk) {
  const auto interleave = Isa::broadcast(kAesInterleaveControl);
  rk[0] = Isa::shuffle(w, Isa::broadcast(kAesReverseControl));
  rk[1] = Isa::shuffle(w, interleave);
  rk[2] = Isa::shuffle(rk[0], interleave);
  rk[3] = w;
}

// Word j of a chunk (or the tail) with each key's delta: `offsets` holds, per
// key, its flipped byte's offset (kNoOffset for none), `masks` its bit.
template <class Isa>
inline typename Isa::V word_with_delta(const uint8_t* bytes, uint32_t j, typename Isa::V offsets,
                                       typename Isa::V masks) {
  const auto hit = Isa::equal_bytes(Isa::broadcast(kAesOffsets + j * kAesWordBytes), offsets);
  return Isa::bit_xor(Isa::broadcast(bytes + j * kAesWordBytes), Isa::bit_and(hit, masks));
}

// The round keys of chunk c for the keys of one register.
template <class Isa>
inline void chunk_round_keys(const uint8_t* parent, const AesShape& s, uint32_t c, typename Isa::V offsets,
                             typename Isa::V masks, typename Isa::V* rk) {
  const uint8_t* chunk = parent + chunk_offset(s, c);
  if (c < s.blocks) {
    typename Isa::V w[kAesBlockWords];
    for (uint32_t j = 0; j < kAesBlockWords; ++j) w[j] = word_with_delta<Isa>(chunk, j, offsets, masks);
    block_views<Isa>(w, rk);
  } else {
    word_views<Isa>(word_with_delta<Isa>(chunk, 0, offsets, masks), rk);
  }
}

template <class Isa, size_t kRegs>
struct AesGroupState {
  typename Isa::V a[kRegs], b[kRegs], c[kRegs], d[kRegs];
};

// The tail step: each key's tail word is its own tail bytes followed by its
// own lane B's bytes, so its views are built here.
template <class Isa, size_t kRegs>
inline void tail_step(AesGroupState<Isa, kRegs>& s, const AesShape& shape, const uint8_t* tail_bytes,
                      const typename Isa::V* offsets, const typename Isa::V* masks) {
  using V = typename Isa::V;
  alignas(16) uint8_t data_mask[kAesWordBytes];
  for (uint32_t i = 0; i < kAesWordBytes; ++i) data_mask[i] = i < shape.tail ? 0xff : 0;
  const V data = Isa::broadcast(data_mask);
  for (size_t r = 0; r < kRegs; ++r) {
    const V own = word_with_delta<Isa>(tail_bytes, 0, offsets[r], masks[r]);
    V rk[kAesViews];
    word_views<Isa>(Isa::bit_or(Isa::bit_and(own, data), Isa::bit_andnot(data, s.b[r])), rk);
    s.b[r] = Isa::aesenc(s.b[r], rk[0]);
    s.c[r] = Isa::aesenc(s.c[r], rk[1]);
    s.d[r] = Isa::aesenc(s.d[r], rk[2]);
    s.a[r] = Isa::aesenc(s.a[r], rk[3]);
    s.a[r] = Isa::aesenc(s.a[r], s.b[r]);
    s.a[r] = Isa::aesenc(s.a[r], s.c[r]);
    s.a[r] = Isa::aesenc(s.a[r], s.d[r]);
  }
}

constexpr size_t kAesMaxChunks = kAesBatchMaxLength / kAesChunkBytes + kAesBlockWords - 1;

// Per batch: the parent's round keys, each broadcast to every key of a
// register, and the parent's lanes before each chunk. A key equals the parent
// up to the chunk of its flip, so its lanes there are the parent's: a
// register starts at its keys' first flipped chunk. In the walk's order a
// register's flips are neighbours, so on average a 400-byte key skips two
// fifths of its rounds.
template <class Isa>
struct AesParentKeys {
  AesShape shape;
  alignas(32) typename Isa::V keys[kAesMaxRoundKeys];
  AesGroupState<Isa, 1> before[kAesMaxChunks + 1];  // before[c]: the lanes entering chunk c, up to the top flip's
  typename Isa::V chunk_id[kAesMaxChunks];           // byte c in every byte
  alignas(16) uint8_t tail_bytes[kAesWordBytes];    // the tail, zero after it
};

// Where each key's flipped bit lies, for a run of keys: the chunk (kNoOffset
// for the tail), the byte offset in that chunk, the byte offset in the tail
// (kNoOffset outside it) and the bit's mask, one byte each. Plain arithmetic
// over arrays, so that the compiler turns it into vector code.
constexpr size_t kAesRunKeys = 256;

struct AesRunFlips {
  uint8_t chunk[kAesRunKeys], offset[kAesRunKeys], tail_offset[kAesRunKeys], mask[kAesRunKeys];
};

inline void locate_flips(const AesShape& s, const uint32_t* flip_bits, size_t n, AesRunFlips& f) {
  const uint32_t block_bytes = s.blocks * kAesChunkBytes;
  for (size_t k = 0; k < n; ++k) {
    const uint32_t bit = flip_bits[k];
    const uint32_t p = bit / 8;
    const uint32_t q = p - block_bytes;  // wraps in the blocks, where it is unused
    const bool in_blocks = p < block_bytes;
    const bool in_tail = p >= s.whole_bytes;
    const uint32_t chunk = in_blocks ? p / kAesChunkBytes : s.blocks + q / kAesWordBytes;
    const uint32_t offset = in_blocks ? p % kAesChunkBytes : q % kAesWordBytes;
    f.chunk[k] = static_cast<uint8_t>(in_tail ? kNoOffset : chunk);
    f.offset[k] = static_cast<uint8_t>(in_tail ? kNoOffset : offset);
    f.tail_offset[k] = static_cast<uint8_t>(in_tail ? p - s.whole_bytes : kNoOffset);
    f.mask[k] = static_cast<uint8_t>(1u << (bit % 8));
  }
}

// Per group: for each register, its keys' flips as vectors (one byte per key,
// repeated over the key's 16 bytes), the chunks they change (`need`, one bit
// per chunk) and the first of those, where the register starts from the
// parent's lanes.
template <class Isa, size_t kRegs>
struct AesGroupFlips {
  using V = typename Isa::V;
  V chunk[kRegs], offset[kRegs], tail_offset[kRegs], mask[kRegs];
  uint64_t need[kRegs];
  uint32_t first[kRegs];
};

// `keys` points at the group's first key in the run's arrays.
template <class Isa, size_t kRegs>
inline void prepare_group(const AesShape& shape, const AesRunFlips& f, size_t keys, AesGroupFlips<Isa, kRegs>& g) {
  constexpr size_t kPer = Isa::kKeysPerReg;
  for (size_t r = 0; r < kRegs; ++r) {
    const size_t k0 = keys + r * kPer;
    g.chunk[r] = Isa::per_key(f.chunk + k0);
    g.offset[r] = Isa::per_key(f.offset + k0);
    g.mask[r] = Isa::per_key(f.mask + k0);
    if (shape.tail != 0) g.tail_offset[r] = Isa::per_key(f.tail_offset + k0);
    // A tail key's chunk byte sets bit 63, beyond every chunk.
    uint64_t need = 0;
    for (size_t h = 0; h < kPer; ++h) need |= uint64_t{1} << (f.chunk[k0 + h] % 64);
    g.need[r] = need;
    const auto first = static_cast<uint32_t>(__builtin_ctzll(need));
    g.first[r] = first < shape.chunks ? first : shape.chunks;
  }
}

// One register's chunk step with the round keys at `keys`: the four lanes'
// data rounds are four independent chains, interleaved so that they overlap;
// only lane A's three closing rounds run one after another.
template <class Isa, size_t kRegs, uint32_t kWords>
inline void register_step(AesGroupState<Isa, kRegs>& s, size_t r, const typename Isa::V* keys) {
#pragma GCC unroll 4
  for (uint32_t j = 0; j < kWords; ++j) {
    s.b[r] = Isa::aesenc(s.b[r], keys[0 * kWords + j]);
    s.c[r] = Isa::aesenc(s.c[r], keys[1 * kWords + j]);
    s.d[r] = Isa::aesenc(s.d[r], keys[2 * kWords + j]);
    s.a[r] = Isa::aesenc(s.a[r], keys[3 * kWords + j]);
  }
  s.a[r] = Isa::aesenc(s.a[r], s.b[r]);
  s.a[r] = Isa::aesenc(s.a[r], s.c[r]);
  s.a[r] = Isa::aesenc(s.a[r], s.d[r]);
}

// Chunk c of every register of the group that has reached it. A register
// whose keys flip c builds its round keys here, in registers: the keys whose
// flip lies elsewhere get offset kNoOffset, so no delta. The others read the
// parent's. Register-outer: the out-of-order window overlaps one register's
// closing chain with the next one's data rounds.
template <class Isa, size_t kRegs, uint32_t kWords>
inline void group_step(AesGroupState<Isa, kRegs>& s, const AesParentKeys<Isa>& pk, const uint8_t* parent,
                       uint32_t c, const AesGroupFlips<Isa, kRegs>& g) {
  using V = typename Isa::V;
  const V* keys = pk.keys + chunk_first_key(pk.shape, c);
  for (size_t r = 0; r < kRegs; ++r) {
    if (c < g.first[r]) continue;
    if ((g.need[r] >> c & 1) == 0) {
      register_step<Isa, kRegs, kWords>(s, r, keys);
      continue;
    }
    V offsets = g.offset[r];
    if ((g.need[r] & (g.need[r] - 1)) != 0) {
      const V here = Isa::equal_bytes(g.chunk[r], pk.chunk_id[c]);
      offsets = Isa::bit_or(offsets, Isa::bit_andnot(here, Isa::broadcast(kAesAllOnes)));
    }
    V rk[kWords * kAesViews];
    chunk_round_keys<Isa>(parent, pk.shape, c, offsets, g.mask[r], rk);
    register_step<Isa, kRegs, kWords>(s, r, rk);
  }
}

template <class Isa, size_t kRegs>
inline void hash_group(const uint8_t* parent, const AesParentKeys<Isa>& pk, const AesGroupFlips<Isa, kRegs>& g,
                       Hash128* out, size_t valid) {
  constexpr size_t kPer = Isa::kKeysPerReg;
  uint32_t start = pk.shape.chunks;
  AesGroupState<Isa, kRegs> s;
  for (size_t r = 0; r < kRegs; ++r) {
    start = g.first[r] < start ? g.first[r] : start;
    const AesGroupState<Isa, 1>& entry = pk.before[g.first[r]];
    s.a[r] = entry.a[0];
    s.b[r] = entry.b[0];
    s.c[r] = entry.c[0];
    s.d[r] = entry.d[0];
  }
  for (uint32_t c = start; c < pk.shape.chunks; ++c) {
    if (c < pk.shape.blocks) {
      group_step<Isa, kRegs, kAesBlockWords>(s, pk, parent, c, g);
    } else {
      group_step<Isa, kRegs, 1>(s, pk, parent, c, g);
    }
  }
  if (pk.shape.tail != 0) tail_step<Isa, kRegs>(s, pk.shape, pk.tail_bytes, g.tail_offset, g.mask);

  if (valid == kRegs * kPer) {
    for (size_t r = 0; r < kRegs; ++r) Isa::store(s.a[r], out + r * kPer);
  } else {
    alignas(32) Hash128 result[kRegs * kPer];
    for (size_t r = 0; r < kRegs; ++r) Isa::store(s.a[r], result + r * kPer);
    for (size_t l = 0; l < valid; ++l) out[l] = result[l];
  }
}

// The whole batch, kRegs registers of keys in flight.
template <class Isa, size_t kRegs>
void aes_batch_run(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, Hash128* out) {
  if (count == 0) return;
  if (length > kAesBatchMaxLength) {
    aes_batch_portable(parent, length, flip_bits, count, out);
    return;
  }
  constexpr size_t kGroup = kRegs * Isa::kKeysPerReg;
  AesParentKeys<Isa> pk;
  pk.shape = aes_shape(length);
  uint8_t no_masks[Isa::kKeysPerReg];
  std::memset(no_masks, 0, sizeof no_masks);
  for (uint32_t c = 0; c < pk.shape.chunks; ++c) {
    chunk_round_keys<Isa>(parent, pk.shape, c, Isa::broadcast(kAesAllOnes), Isa::per_key(no_masks),
                          pk.keys + chunk_first_key(pk.shape, c));
    uint8_t id[Isa::kKeysPerReg];
    std::memset(id, static_cast<int>(c), sizeof id);
    pk.chunk_id[c] = Isa::per_key(id);
  }
  // The parent's lanes are needed up to the chunk of the highest flip only:
  // in the walk, a small batch's flips all lie in the first few chunks.
  uint32_t top_bit = 0;
  for (size_t i = 0; i < count; ++i) top_bit = flip_bits[i] > top_bit ? flip_bits[i] : top_bit;
  const uint32_t top_byte = top_bit / 8, block_bytes = pk.shape.blocks * kAesChunkBytes;
  const uint32_t top_chunk = top_byte >= pk.shape.whole_bytes ? pk.shape.chunks
                             : top_byte < block_bytes     ? top_byte / kAesChunkBytes
                                                          : pk.shape.blocks + (top_byte - block_bytes) / kAesWordBytes;
  AesGroupState<Isa, 1> lanes;
  lanes.a[0] = Isa::broadcast(kAesInitialA.data());
  lanes.b[0] = Isa::broadcast(kAesInitialB.data());
  lanes.c[0] = Isa::broadcast(kAesInitialC.data());
  lanes.d[0] = Isa::broadcast(kAesInitialD.data());
  for (uint32_t c = 0; c < top_chunk; ++c) {
    pk.before[c] = lanes;
    const typename Isa::V* keys = pk.keys + chunk_first_key(pk.shape, c);
    if (c < pk.shape.blocks) {
      register_step<Isa, 1, kAesBlockWords>(lanes, 0, keys);
    } else {
      register_step<Isa, 1, 1>(lanes, 0, keys);
    }
  }
  pk.before[top_chunk] = lanes;
  std::memset(pk.tail_bytes, 0, sizeof pk.tail_bytes);
  std::memcpy(pk.tail_bytes, parent + pk.shape.whole_bytes, pk.shape.tail);

  // Runs of whole groups; a short last group repeats its first key in the
  // spare lanes.
  constexpr size_t kRun = kAesRunKeys / kGroup * kGroup;
  AesRunFlips flips;
  AesGroupFlips<Isa, kRegs> g;
  for (size_t i = 0; i < count; i += kRun) {
    const size_t n = count - i < kRun ? count - i : kRun;
    locate_flips(pk.shape, flip_bits + i, n, flips);
    const size_t last = (n - 1) / kGroup * kGroup;
    for (size_t k = n; k < last + kGroup; ++k) {
      flips.chunk[k] = flips.chunk[last];
      flips.offset[k] = flips.offset[last];
      flips.tail_offset[k] = flips.tail_offset[last];
      flips.mask[k] = flips.mask[last];
    }
    // Last group first: in the walk's order it holds the lowest flips, which
    // start from the parent's first lanes, so its rounds overlap the
    // parent's own chain of rounds above instead of waiting for its end.
    for (size_t k = last + kGroup; k != 0;) {
      k -= kGroup;
      prepare_group<Isa, kRegs>(pk.shape, flips, k, g);
      hash_group<Isa, kRegs>(parent, pk, g, out + i + k, n - k < kGroup ? n - k : kGroup);
    }
  }
}

}  // namespace
