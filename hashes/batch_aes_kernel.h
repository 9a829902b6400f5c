// The body of the batched AES-round kernels, shared by one source file per
// instruction set. Each including file supplies an `Isa` record (vector type,
// keys per register, the few operations below) and is built with its own -m
// flags; everything here has internal linkage so that the linker can never
// hand one instruction set's copy of a function to another's caller.
//
// The keys of a batch all differ from the parent by one bit, so their view
// words are the parent's except for one word per view, in one chunk. The
// parent's views are built once per batch as round keys; a key takes its own
// (changed) round key only at those four places.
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
// Round keys of one chunk, view by view: the reversal (into lane B), the
// interleaving (C), the reversed interleaving (D), the chunk itself (A).
constexpr uint32_t kAesViews = 4;
constexpr size_t kAesMaxRoundKeys = kAesBatchMaxLength / kAesWordBytes * kAesViews;
constexpr uint32_t kNoChunk = 0xffffffff;
constexpr uint32_t kNoRoundKey = 0xffffffff;

// Byte shuffle controls for a 16-byte word's reversal and interleaving.
alignas(16) constexpr uint8_t kAesReverseControl[kAesWordBytes] = {15, 14, 13, 12, 11, 10, 9, 8,
                                                                   7,  6,  5,  4,  3,  2,  1, 0};
alignas(16) constexpr uint8_t kAesInterleaveControl[kAesWordBytes] = {0, 8,  1, 9,  2, 10, 3, 11,
                                                                      4, 12, 5, 13, 6, 14, 7, 15};

// Where byte q of an n-byte chunk lands in view v.
inline uint32_t view_position(uint32_t v, uint32_t q, uint32_t n) {
  const uint32_t interleaved = q < n / 2 ? 2 * q : 2 * (q - n / 2) + 1;
  switch (v) {
    case 0: return n - 1 - q;
    case 1: return interleaved;
    case 2: return n - 1 - interleaved;
    default: return q;
  }
}

struct AesParentKeys {
  uint32_t blocks;       // whole 64-byte blocks
  uint32_t words;        // whole 16-byte words after them
  uint32_t whole_bytes;  // bytes in blocks and words; the rest is the tail
  uint32_t tail;         // 0..15
  uint32_t round_keys;   // 16 per block, 4 per word
  alignas(16) uint8_t keys[kAesMaxRoundKeys][kAesWordBytes];
  alignas(16) uint8_t tail_bytes[kAesWordBytes];  // the tail, zero after it
};

// The chunk holding byte p < whole_bytes, its first round key, its size and p's offset in it.
struct AesChunkPlace {
  uint32_t chunk, first_key, bytes, offset;
};

inline AesChunkPlace chunk_place(const AesParentKeys& pk, uint32_t p) {
  const uint32_t block_bytes = kAesBlockWords * kAesWordBytes;
  if (p < pk.blocks * block_bytes) {
    return {p / block_bytes, p / block_bytes * kAesBlockWords * kAesViews, block_bytes, p % block_bytes};
  }
  const uint32_t w = (p - pk.blocks * block_bytes) / kAesWordBytes;
  return {pk.blocks + w, pk.blocks * kAesBlockWords * kAesViews + w * kAesViews, kAesWordBytes,
          (p - pk.blocks * block_bytes) % kAesWordBytes};
}

inline uint32_t round_key_of(const AesChunkPlace& place, uint32_t v, uint32_t position) {
  return place.first_key + v * (place.bytes / kAesWordBytes) + position / kAesWordBytes;
}

// Byte by byte: once per batch, a few hundred bytes, next to a few hundred keys' rounds.
inline void build_parent_keys(const uint8_t* parent, uint64_t length, AesParentKeys& pk) {
  const auto len = static_cast<uint32_t>(length);
  pk.blocks = len / 64;
  pk.words = len % 64 / kAesWordBytes;
  pk.tail = len % kAesWordBytes;
  pk.whole_bytes = len - pk.tail;
  pk.round_keys = pk.blocks * kAesBlockWords * kAesViews + pk.words * kAesViews;
  for (uint32_t p = 0; p < pk.whole_bytes; ++p) {
    const AesChunkPlace place = chunk_place(pk, p);
    for (uint32_t v = 0; v < kAesViews; ++v) {
      const uint32_t position = view_position(v, place.offset, place.bytes);
      pk.keys[round_key_of(place, v, position)][position % kAesWordBytes] = parent[p];
    }
  }
  std::memset(pk.tail_bytes, 0, sizeof pk.tail_bytes);
  std::memcpy(pk.tail_bytes, parent + pk.whole_bytes, pk.tail);
}

// One key of a group: the round keys its flip changes.
struct AesLane {
  uint32_t chunk;                  // the chunk the flip lies in; kNoChunk for the tail
  uint32_t key[kAesViews];         // per view, the round key that differs; kNoRoundKey if none
  alignas(16) uint8_t changed[kAesViews][kAesWordBytes];
  alignas(16) uint8_t tail[kAesWordBytes];  // the key's own tail bytes
};

inline void prepare_lane(const AesParentKeys& pk, uint32_t bit, AesLane& lane) {
  const uint32_t p = bit / 8;
  const auto mask = static_cast<uint8_t>(1u << (bit % 8));
  if (pk.tail != 0) std::memcpy(lane.tail, pk.tail_bytes, sizeof lane.tail);
  if (p >= pk.whole_bytes) {
    lane.chunk = kNoChunk;
    for (uint32_t v = 0; v < kAesViews; ++v) lane.key[v] = kNoRoundKey;
    lane.tail[p - pk.whole_bytes] ^= mask;
    return;
  }
  const AesChunkPlace place = chunk_place(pk, p);
  lane.chunk = place.chunk;
  for (uint32_t v = 0; v < kAesViews; ++v) {
    const uint32_t position = view_position(v, place.offset, place.bytes);
    const uint32_t k = round_key_of(place, v, position);
    lane.key[v] = k;
    std::memcpy(lane.changed[v], pk.keys[k], kAesWordBytes);
    lane.changed[v][position % kAesWordBytes] ^= mask;
  }
}

inline const uint8_t* lane_key(const AesParentKeys& pk, const AesLane& lane, uint32_t v, uint32_t k) {
  return lane.key[v] == k ? lane.changed[v] : pk.keys[k];
}

template <class Isa, size_t kRegs>
struct AesGroupState {
  typename Isa::V a[kRegs], b[kRegs], c[kRegs], d[kRegs];
};

// One chunk step of every register of the group. `round_key(r, k, v)` gives
// register r's round key number k, of view v. The lanes' chains are
// independent, and so are the registers': written register-inner so that
// each round's kRegs independent AESENCs issue back to back and cover the
// round's latency, while lane A's three closing rounds are the only chain.
template <class Isa, size_t kRegs, uint32_t kWords, class RoundKey>
inline void chunk_step(AesGroupState<Isa, kRegs>& s, uint32_t first_key, RoundKey round_key) {
#pragma GCC unroll 4
  for (uint32_t j = 0; j < kWords; ++j) {
#pragma GCC unroll 8
    for (size_t r = 0; r < kRegs; ++r) {
      s.b[r] = Isa::aesenc(s.b[r], round_key(r, first_key + 0 * kWords + j, 0));
      s.c[r] = Isa::aesenc(s.c[r], round_key(r, first_key + 1 * kWords + j, 1));
      s.d[r] = Isa::aesenc(s.d[r], round_key(r, first_key + 2 * kWords + j, 2));
      s.a[r] = Isa::aesenc(s.a[r], round_key(r, first_key + 3 * kWords + j, 3));
    }
  }
#pragma GCC unroll 8
  for (size_t r = 0; r < kRegs; ++r) s.a[r] = Isa::aesenc(s.a[r], s.b[r]);
#pragma GCC unroll 8
  for (size_t r = 0; r < kRegs; ++r) s.a[r] = Isa::aesenc(s.a[r], s.c[r]);
#pragma GCC unroll 8
  for (size_t r = 0; r < kRegs; ++r) s.a[r] = Isa::aesenc(s.a[r], s.d[r]);
}

// Block and word steps of one chunk: where no key of the group has its flip
// in the chunk, every register takes the parent's broadcast round keys
// straight from memory; otherwise each key picks its own.
template <class Isa, size_t kRegs, uint32_t kWords>
inline void group_chunk(AesGroupState<Isa, kRegs>& s, const AesParentKeys& pk, const typename Isa::V* broadcast,
                        const AesLane* lanes, uint32_t touched, uint32_t chunk, uint32_t first_key) {
  constexpr size_t kPer = Isa::kKeysPerReg;
  if ((touched >> chunk & 1) == 0) {
    chunk_step<Isa, kRegs, kWords>(s, first_key, [&](size_t, uint32_t k, uint32_t) { return broadcast[k]; });
  } else {
    chunk_step<Isa, kRegs, kWords>(s, first_key, [&](size_t r, uint32_t k, uint32_t v) {
      return Isa::load_keys(lane_key(pk, lanes[r * kPer], v, k), lane_key(pk, lanes[r * kPer + kPer - 1], v, k));
    });
  }
}

// The tail step: each key's tail word is its own tail bytes followed by its
// own lane B's bytes, so its views are built here with the byte shuffles.
template <class Isa, size_t kRegs>
inline void group_tail(AesGroupState<Isa, kRegs>& s, const AesParentKeys& pk, const AesLane* lanes) {
  using V = typename Isa::V;
  constexpr size_t kPer = Isa::kKeysPerReg;
  alignas(16) uint8_t data_mask[kAesWordBytes];
  for (uint32_t i = 0; i < kAesWordBytes; ++i) data_mask[i] = i < pk.tail ? 0xff : 0;
  const V mask = Isa::broadcast(data_mask);
  const V reverse = Isa::broadcast(kAesReverseControl);
  const V interleave = Isa::broadcast(kAesInterleaveControl);
  for (size_t r = 0; r < kRegs; ++r) {
    const V data = Isa::load_keys(lanes[r * kPer].tail, lanes[r * kPer + kPer - 1].tail);
    const V t = Isa::bit_or(Isa::bit_and(data, mask), Isa::bit_andnot(mask, s.b[r]));
    const V reversed = Isa::shuffle(t, reverse);
    s.b[r] = Isa::aesenc(s.b[r], reversed);
    s.c[r] = Isa::aesenc(s.c[r], Isa::shuffle(t, interleave));
    s.d[r] = Isa::aesenc(s.d[r], Isa::shuffle(reversed, interleave));
    s.a[r] = Isa::aesenc(s.a[r], t);
    s.a[r] = Isa::aesenc(s.a[r], s.b[r]);
    s.a[r] = Isa::aesenc(s.a[r], s.c[r]);
    s.a[r] = Isa::aesenc(s.a[r], s.d[r]);
  }
}

template <class Isa, size_t kRegs>
inline void hash_group(const AesParentKeys& pk, const typename Isa::V* broadcast, const AesLane* lanes,
                       Hash128* out, size_t valid) {
  constexpr size_t kGroup = kRegs * Isa::kKeysPerReg;
  AesGroupState<Isa, kRegs> s;
  for (size_t r = 0; r < kRegs; ++r) {
    s.a[r] = Isa::broadcast(kAesInitialA.data());
    s.b[r] = Isa::broadcast(kAesInitialB.data());
    s.c[r] = Isa::broadcast(kAesInitialC.data());
    s.d[r] = Isa::broadcast(kAesInitialD.data());
  }
  // At most 16 blocks and 3 words for the longest key handled here.
  uint32_t touched = 0;
  for (size_t l = 0; l < kGroup; ++l) {
    if (lanes[l].chunk != kNoChunk) touched |= 1u << lanes[l].chunk;
  }
  for (uint32_t chunk = 0; chunk < pk.blocks; ++chunk) {
    group_chunk<Isa, kRegs, kAesBlockWords>(s, pk, broadcast, lanes, touched, chunk,
                                            chunk * kAesBlockWords * kAesViews);
  }
  for (uint32_t w = 0; w < pk.words; ++w) {
    group_chunk<Isa, kRegs, 1>(s, pk, broadcast, lanes, touched, pk.blocks + w,
                               pk.blocks * kAesBlockWords * kAesViews + w * kAesViews);
  }
  if (pk.tail != 0) group_tail<Isa, kRegs>(s, pk, lanes);

  alignas(32) Hash128 result[kGroup];
  for (size_t r = 0; r < kRegs; ++r) Isa::store(s.a[r], result + r * Isa::kKeysPerReg);
  for (size_t l = 0; l < valid; ++l) out[l] = result[l];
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
  AesParentKeys pk;
  build_parent_keys(parent, length, pk);
  alignas(32) typename Isa::V broadcast[kAesMaxRoundKeys];
  for (uint32_t k = 0; k < pk.round_keys; ++k) broadcast[k] = Isa::broadcast(pk.keys[k]);

  AesLane lanes[kGroup];
  for (size_t i = 0; i < count; i += kGroup) {
    // A short last group repeats the group's first key in its spare lanes.
    const size_t valid = count - i < kGroup ? count - i : kGroup;
    for (size_t l = 0; l < kGroup; ++l) prepare_lane(pk, flip_bits[i + (l < valid ? l : 0)], lanes[l]);
    hash_group<Isa, kRegs>(pk, broadcast, lanes, out + i, valid);
  }
}

}  // namespace
