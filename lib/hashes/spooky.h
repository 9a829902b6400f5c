// SpookyHash V1, 128-bit result.
#pragma once

#include <cstdint>

// Hashes `length` bytes at `message` (any alignment; exactly `length` bytes
// are read, none beyond). On entry *hash1 and *hash2 are the two seeds; on
// return they hold the two result words (hash1 written first). Messages
// under 192 bytes take the short path, all others the long path. Allocates
// nothing, keeps no state, safe to call from any number of threads.
void spooky_hash128(const void* message, uint64_t length, uint64_t* hash1, uint64_t* hash2);
