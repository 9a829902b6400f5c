// The portable batch kernels: one single-key call per lane on a private copy
// of the parent, in which the lane's bit is flipped and flipped back. They
// call the portable single-key forms, never the dispatching ones, so that
// they stay the reference on a processor that has the wide instructions too.
#include <cstring>
#include <vector>

#include "lib/hashes/aes_hash.h"
#include "lib/hashes/spooky.h"
#include "lib/kernels/batch_kernels.h"

namespace {

// Keys up to this size are copied to the stack; longer ones (never the
// searchers' 400 bytes) to one heap buffer per batch.
constexpr uint64_t kStackCopyBytes = 1024;

inline void flip(uint8_t* key, uint32_t bit) { key[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8)); }

// Calls hash_one(key, i) for every lane with the lane's key in place.
template <class HashOne>
void for_each_key(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                  HashOne hash_one) {
  if (count == 0) return;
  uint8_t stack_copy[kStackCopyBytes];
  std::vector<uint8_t> heap_copy;
  uint8_t* key = stack_copy;
  if (length > kStackCopyBytes) {
    heap_copy.resize(length);
    key = heap_copy.data();
  }
  std::memcpy(key, parent, length);
  for (size_t i = 0; i < count; ++i) {
    flip(key, flip_bits[i]);
    hash_one(key, i);
    flip(key, flip_bits[i]);
  }
}

}  // namespace

void spooky_batch_portable(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                           const Hash128* seeds, Hash128* out) {
  for_each_key(parent, length, flip_bits, count, [&](const uint8_t* key, size_t i) {
    // Seeds are read before the result is written: `seeds` may be `out`.
    uint64_t h1 = seeds[i].h1;
    uint64_t h2 = seeds[i].h2;
    spooky_hash128(key, length, &h1, &h2);
    out[i] = Hash128{h1, h2};
  });
}

void aes_batch_portable(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                        Hash128* out) {
  for_each_key(parent, length, flip_bits, count, [&](const uint8_t* key, size_t i) {
    uint64_t h1 = 0;
    uint64_t h2 = 0;
    aes_hash128_portable(key, length, &h1, &h2);
    out[i] = Hash128{h1, h2};
  });
}
