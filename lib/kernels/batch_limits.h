// The limits of every searcher's hash_key_batch (lib/search/search.h), checked in
// every build: past them a fixed-size buffer behind it would overflow. One
// comparison per batch of hundreds of keys; a caller past them is a bug, so
// the process stops with the reason on standard error.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "lib/search/search.h"

inline void check_batch_limits(uint64_t length, size_t count) {
  if (count <= kMaxBatchKeys && length <= static_cast<uint64_t>(kKeyBytes)) return;
  std::fprintf(stderr, "hash_key_batch: %llu keys of %llu bytes is past its limit of %llu keys of %d bytes\n",
               static_cast<unsigned long long>(count), static_cast<unsigned long long>(length),
               static_cast<unsigned long long>(kMaxBatchKeys), kKeyBytes);
  std::abort();
}
