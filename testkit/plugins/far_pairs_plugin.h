// The far-pairs test hash (testkit/plugins/far_pairs_plugin.cpp): a hash whose
// colliding keys lie far apart in the enumeration, where the table cannot
// see them and the sampled-pairs file must.
//
// Bit kFarPairsAliasBit of a key is read as bit kFarPairsKeptBit: for every
// set S of 0 to 4 bits holding neither, the keys S + {kFarPairsKeptBit} and
// S + {kFarPairsAliasBit} have one and the same hash (SpookyHash V1, seeds 0,
// of the first), and no other keys collide but by chance. Between the two
// lie at least kFarPairsKeptBit - kFarPairsAliasBit keys of the enumeration
// (every key that has one of the bits in between in the alias's place).
//
// Every key lands in the table's one slot 0 of block 0 (h1's bits 0..27 are
// zero), so the table compares a key only with the key probed just before
// it: it can see no pair of keys that lie apart. h2 is SpookyHash's own, so
// chance fingerprint matches in the slot are as rare as with an ideal hash.
// h1 is zero altogether for the keys of the designed pairs (their sampled
// bits are zero at every D: both keys are kept), and for every other key
// holds SpookyHash's h1 bits 28..63, sampled one in 2^D.
#pragma once

#include <cstdint>

inline constexpr uint32_t kFarPairsKeptBit = 2000;
inline constexpr uint32_t kFarPairsAliasBit = 100;
inline constexpr uint64_t kFarPairsSlotBits = (uint64_t{1} << 28) - 1;
