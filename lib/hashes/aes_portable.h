// The portable AES-round hash, split into its chunk step so that tests can
// look at the lanes between the data rounds and the closing rounds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/hashes/aes_constants.h"

struct AesLanes {
  AesLaneBytes a, b, c, d;
};

inline constexpr AesLanes kAesInitialLanes = {kAesInitialA, kAesInitialB, kAesInitialC, kAesInitialD};

// One AESENC: ShiftRows, SubBytes, MixColumns, then XOR of the round key.
void aes_round_portable(AesLaneBytes& state, const AesLaneBytes& round_key);

// The data rounds of one chunk step on a chunk of `n` bytes (16 or 64): the
// reversal into B, the interleaving into C, the reversed interleaving into D,
// the chunk itself into A.
void aes_absorb_portable(AesLanes& lanes, const uint8_t* chunk, size_t n);

// The closing rounds of a chunk step: A absorbs B, then C, then D.
void aes_close_portable(AesLanes& lanes);
