// The batch form of a hash that has only its single-key form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/search/search.h"

// out[i] = hash(parent with bit flip_bits[i] toggled), for `count` children of
// `length` (at most kKeyBytes) bytes. One private copy of the parent, each
// child's bit flipped in and out again: a key costs its hash and two byte
// stores, not a copy of the key.
inline void hash_children_key_by_key(HashKeyFn hash, const uint8_t* parent, uint64_t length,
                                     const uint32_t* flip_bits, size_t count, Hash128* out) {
  uint8_t key[kKeyBytes];
  std::memcpy(key, parent, static_cast<size_t>(length));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t mask = static_cast<uint8_t>(1u << (flip_bits[i] % 8));
    key[flip_bits[i] / 8] ^= mask;
    out[i] = hash(key, length);
    key[flip_bits[i] / 8] ^= mask;
  }
}
