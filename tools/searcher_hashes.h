// The three searchers' hash_key, hash_key_batch and prepare_hash_key, from
// the searchers' own hashes/hash_key_*.cpp files, each built under names of
// its own (tools/CMakeLists.txt) so that all three fit in one program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/search.h"

#define DECLARE_SEARCHER_HASH(name)                                                                      \
  Hash128 name##_hash_key(const uint8_t* key, uint64_t length);                                          \
  void name##_hash_key_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, \
                             Hash128* out);                                                              \
  void prepare_##name##_hash_key();

DECLARE_SEARCHER_HASH(spooky)
DECLARE_SEARCHER_HASH(spooky_xxh3)
DECLARE_SEARCHER_HASH(aes)

#undef DECLARE_SEARCHER_HASH
