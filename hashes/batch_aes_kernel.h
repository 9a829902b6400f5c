// The body of the batched AES-round kernels, shared by one source file per
// instruction set. Each including file supplies an `Isa` record (vector type,
// keys per register, a few operations) and is built with its own -m flags;
// everything here has internal linkage so that the linker can never hand one
// instruction set's copy of a function to another's caller.
//
// The keys of a batch all differ from the parent by one bit, so all their
// round keys (the words of a chunk's four views) are the parent's except in
// the one chunk that holds the flipped bit. The parent's round keys are built
// once per batch, broadcast to every key of a register. For each register, the
// round keys of its keys' flipped chunks are built once per group, with the
// one-bit deltas applied in registers before the view shuffles. Each chunk
// step then reads every round key straight from memory as its operand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/search.h"
#include "hashes/aes_constants.h"
#include "hashes/batch_kernels.h"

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
// A byte offset that matches no byte of a chunk: no delta.
constexpr uint8_t kNoOffset = 0xff;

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

// Where a key's flipped bit lies: its chunk (kNoChunk for the tail), its
// byte offset in that chunk or in the tail, and its mask.
struct AesFlip {
  uint32_t chunk;
  uint8_t offset, mask;
};

inline AesFlip aes_flip(const AesShape& s, uint32_t bit) {
  const uint32_t p = bit / 8;
  const auto mask = static_cast<uint8_t>(1u << (bit % 8));
  if (p >= s.whole_bytes) return {kNoChunk, static_cast<uint8_t>(p - s.whole_bytes), mask};
  if (p < s.blocks * kAesChunkBytes) return {p / kAesChunkBytes, static_cast<uint8_t>(p % kAesChunkBytes), mask};
  const uint32_t q = p - s.blocks * kAesChunkBytes;
  return {s.blocks + q / kAesWordBytes, static_cast<uint8_t>(q % kAesWordBytes), mask};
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

// One chunk step of every register of the group, register r reading its
// round keys from keys[r]. The four lanes' chains are independent, and so
// are the registers': written register-inner so that each round's 4 * kRegs
// independent AESENCs issue back to back and cover the round's latency; lane
// A's three closing rounds are the only chain.
template <class Isa, size_t kRegs, uint32_t kWords>
inline void chunk_step(AesGroupState<Isa, kRegs>& s, const typename Isa::V* const* keys) {
#pragma GCC unroll 4
  for (uint32_t j = 0; j < kWords; ++j) {
#pragma GCC unroll 8
    for (size_t r = 0; r < kRegs; ++r) {
      s.b[r] = Isa::aesenc(s.b[r], keys[r][0 * kWords + j]);
      s.c[r] = Isa::aesenc(s.c[r], keys[r][1 * kWords + j]);
      s.d[r] = Isa::aesenc(s.d[r], keys[r][2 * kWords + j]);
      s.a[r] = Isa::aesenc(s.a[r], keys[r][3 * kWords + j]);
    }
  }
#pragma GCC unroll 8
  for (size_t r = 0; r < kRegs; ++r) s.a[r] = Isa::aesenc(s.a[r], s.b[r]);
#pragma GCC unroll 8
  for (size_t r = 0; r < kRegs; ++r) s.a[r] = Isa::aesenc(s.a[r], s.c[r]);
#pragma GCC unroll 8
  for (size_t r = 0; r < kRegs; ++r) s.a[r] = Isa::aesenc(s.a[r], s.d[r]);
}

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
// up to the chunk of its flip, so its lanes there are the parent's: a group
// starts at its first flipped chunk. In the walk's order a group's flips are
// neighbours, so on average a 400-byte key skips two fifths of its rounds.
template <class Isa>
struct AesParentKeys {
  AesShape shape;
  alignas(32) typename Isa::V keys[kAesMaxRoundKeys];
  AesGroupState<Isa, 1> before[kAesMaxChunks + 1];  // before[c]: the lanes entering chunk c
  alignas(16) uint8_t tail_bytes[kAesWordBytes];    // the tail, zero after it
};

// Per group: for each register, the round keys of the (at most one per key)
// chunks its keys' flips change.
template <class Isa, size_t kRegs>
struct AesGroupKeys {
  static constexpr size_t kPer = Isa::kKeysPerReg;
  uint32_t chunk[kRegs][kPer];
  alignas(32) typename Isa::V keys[kRegs][kPer][kAesBlockKeys];
  typename Isa::V tail_offsets[kRegs], tail_masks[kRegs];
};

template <class Isa, size_t kRegs>
inline void prepare_group(const uint8_t* parent, const AesParentKeys<Isa>& pk, const uint32_t* flip_bits,
                          AesGroupKeys<Isa, kRegs>& g) {
  constexpr size_t kPer = Isa::kKeysPerReg;
  for (size_t r = 0; r < kRegs; ++r) {
    AesFlip f[kPer];
    uint8_t chunk_offsets[kPer], tail_offsets[kPer], masks[kPer];
    for (size_t h = 0; h < kPer; ++h) {
      f[h] = aes_flip(pk.shape, flip_bits[r * kPer + h]);
      chunk_offsets[h] = f[h].chunk == kNoChunk ? kNoOffset : f[h].offset;
      tail_offsets[h] = f[h].chunk == kNoChunk ? f[h].offset : kNoOffset;
      masks[h] = f[h].mask;
    }
    const auto all_masks = Isa::per_key(masks);
    if (pk.shape.tail != 0) {
      g.tail_offsets[r] = Isa::per_key(tail_offsets);
      g.tail_masks[r] = all_masks;
    }
    // Keys of one register in one chunk share its round keys; keys in
    // different chunks get one set each, with only their own delta.
    for (size_t h = 0; h < kPer; ++h) {
      g.chunk[r][h] = f[h].chunk;
      if (f[h].chunk == kNoChunk) continue;
      if (h > 0 && f[h].chunk == f[0].chunk) {
        g.chunk[r][h] = kNoChunk;
        continue;
      }
      uint8_t own[kPer];
      for (size_t o = 0; o < kPer; ++o) own[o] = f[o].chunk == f[h].chunk ? chunk_offsets[o] : kNoOffset;
      chunk_round_keys<Isa>(parent, pk.shape, f[h].chunk, Isa::per_key(own), all_masks, g.keys[r][h]);
    }
  }
}

template <class Isa, size_t kRegs>
inline void hash_group(const AesParentKeys<Isa>& pk, const AesGroupKeys<Isa, kRegs>& g, Hash128* out,
                       size_t valid) {
  constexpr size_t kPer = Isa::kKeysPerReg;
  uint32_t start = pk.shape.chunks;
  for (size_t r = 0; r < kRegs; ++r) {
    for (size_t h = 0; h < kPer; ++h) start = g.chunk[r][h] < start ? g.chunk[r][h] : start;
  }
  AesGroupState<Isa, kRegs> s;
  const AesGroupState<Isa, 1>& entry = pk.before[start];
  for (size_t r = 0; r < kRegs; ++r) {
    s.a[r] = entry.a[0];
    s.b[r] = entry.b[0];
    s.c[r] = entry.c[0];
    s.d[r] = entry.d[0];
  }
  for (uint32_t c = start; c < pk.shape.chunks; ++c) {
    const typename Isa::V* keys[kRegs];
    for (size_t r = 0; r < kRegs; ++r) {
      keys[r] = pk.keys + chunk_first_key(pk.shape, c);
      for (size_t h = 0; h < kPer; ++h) {
        if (g.chunk[r][h] == c) keys[r] = g.keys[r][h];
      }
    }
    if (c < pk.shape.blocks) {
      chunk_step<Isa, kRegs, kAesBlockWords>(s, keys);
    } else {
      chunk_step<Isa, kRegs, 1>(s, keys);
    }
  }
  if (pk.shape.tail != 0) tail_step<Isa, kRegs>(s, pk.shape, pk.tail_bytes, g.tail_offsets, g.tail_masks);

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
  uint8_t no_offsets[Isa::kKeysPerReg], no_masks[Isa::kKeysPerReg];
  std::memset(no_offsets, kNoOffset, sizeof no_offsets);
  std::memset(no_masks, 0, sizeof no_masks);
  for (uint32_t c = 0; c < pk.shape.chunks; ++c) {
    chunk_round_keys<Isa>(parent, pk.shape, c, Isa::per_key(no_offsets), Isa::per_key(no_masks),
                          pk.keys + chunk_first_key(pk.shape, c));
  }
  AesGroupState<Isa, 1>& lanes = pk.before[0];
  lanes.a[0] = Isa::broadcast(kAesInitialA.data());
  lanes.b[0] = Isa::broadcast(kAesInitialB.data());
  lanes.c[0] = Isa::broadcast(kAesInitialC.data());
  lanes.d[0] = Isa::broadcast(kAesInitialD.data());
  for (uint32_t c = 0; c < pk.shape.chunks; ++c) {
    pk.before[c + 1] = pk.before[c];
    const typename Isa::V* keys[1] = {pk.keys + chunk_first_key(pk.shape, c)};
    if (c < pk.shape.blocks) {
      chunk_step<Isa, 1, kAesBlockWords>(pk.before[c + 1], keys);
    } else {
      chunk_step<Isa, 1, 1>(pk.before[c + 1], keys);
    }
  }
  std::memset(pk.tail_bytes, 0, sizeof pk.tail_bytes);
  std::memcpy(pk.tail_bytes, parent + pk.shape.whole_bytes, pk.shape.tail);

  AesGroupKeys<Isa, kRegs> g;
  uint32_t group_bits[kGroup];
  for (size_t i = 0; i < count; i += kGroup) {
    // A short last group repeats its first key in the spare lanes.
    const size_t valid = count - i < kGroup ? count - i : kGroup;
    for (size_t l = 0; l < kGroup; ++l) group_bits[l] = flip_bits[i + (l < valid ? l : 0)];
    prepare_group<Isa, kRegs>(parent, pk, group_bits, g);
    hash_group<Isa, kRegs>(pk, g, out + i, valid);
  }
}

}  // namespace
