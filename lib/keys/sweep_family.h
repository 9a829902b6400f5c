// The families of a sweep over key lengths (scripts/sweep-lengths.sh): at
// each length, as many bits set as a budget of keys allows, so that the
// whole family is searched, as SMHasher's sparse key sets are chosen.
#pragma once

#include <cstdint>

#include "lib/keys/key_family.h"

// The lengths a sweep covers unless told otherwise: where the built-in
// hashes change path (SpookyHash 15/16, 31/32, 191/192 and its 96-byte
// blocks; the AES-round hash's tail, words and blocks, 15/16, 48/64;
// XXH3's 16/17, 128/129, 240/241) and the searchers' own 400 bytes.
inline constexpr int kSweepLengths[] = {15, 16, 17, 31, 32, 48, 64, 128, 129, 191, 192, 240, 241, 288, 384, 400};

// The keys a sweep's family holds at most unless told otherwise: 2^25,
// which gives 16-byte keys 4 bits and 64-byte keys 3, as SMHasher's sets.
inline constexpr uint64_t kSweepDefaultKeys = uint64_t{1} << 25;

// The family of `key_bytes` (1..kKeyBytes) bytes with the most bits set
// whose keys number at most `budget`; one bit set when even that family
// has more keys.
KeyFamily sweep_family(int key_bytes, uint64_t budget);
