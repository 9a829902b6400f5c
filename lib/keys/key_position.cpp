#include "lib/keys/key_position.h"

namespace {

// C(n, k) for k <= kMaxSetBits and n <= kKeyBits: at most C(3200, 5), and
// every partial product r * (n - i) stays below 2^64.
uint64_t binomial(uint64_t n, int k) {
  if (static_cast<uint64_t>(k) > n) return 0;
  uint64_t r = 1;
  for (int i = 0; i < k; ++i) r = r * (n - static_cast<uint64_t>(i)) / static_cast<uint64_t>(i + 1);
  return r;
}

// The keys walked from a key with `level` + 1 bits whose lowest bit is `low`:
// the key itself and every key that adds up to kMaxSetBits - 1 - level
// lower bits to it.
uint64_t subtree_size(int level, uint32_t low) {
  uint64_t size = 0;
  for (int j = 0; j <= kMaxSetBits - 1 - level; ++j) size += binomial(low, j);
  return size;
}

}  // namespace

uint64_t enumeration_key_count(int key_bits) {
  uint64_t count = 0;
  for (int k = 1; k <= kMaxSetBits; ++k) count += binomial(static_cast<uint64_t>(key_bits), k);
  return count;
}

int key_bits_of_total(uint64_t total) {
  int low = 1, high = kKeyBits;  // the count rises with the bits
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (enumeration_key_count(mid) < total) low = mid + 1;
    else high = mid;
  }
  return enumeration_key_count(low) == total ? low : 0;
}

// Descends the walk's tree: at each level, skip whole subtrees of higher
// bits until the position falls inside one, then step into it. At most
// key_bits subtrees are skipped per level.
KeyBits key_at_position(uint64_t position, int key_bits) {
  KeyBits key{};
  uint64_t rest = position;  // 1-based within the subtrees still to choose from
  uint32_t upper = static_cast<uint32_t>(key_bits);
  for (int level = 0; level < kMaxSetBits && rest > 0; ++level) {
    uint32_t b = upper;
    while (b-- > 0) {
      const uint64_t size = subtree_size(level, b);
      if (rest <= size) break;
      rest -= size;
    }
    key.bits[level] = b;
    key.count = level + 1;
    --rest;  // the key with this bit as its lowest comes first in its subtree
    upper = b;
  }
  return key;
}

uint64_t position_of_key(const KeyBits& key, int key_bits) {
  if (key.count < 1 || key.count > kMaxSetBits) return 0;
  uint64_t position = 0;
  uint32_t upper = static_cast<uint32_t>(key_bits);
  for (int level = 0; level < key.count; ++level) {
    const uint32_t b = key.bits[level];
    if (b >= upper) return 0;
    for (uint32_t higher = b + 1; higher < upper; ++higher) position += subtree_size(level, higher);
    position += 1;
    upper = b;
  }
  return position;
}

SliceRange slice_range(uint64_t k, uint64_t n, uint64_t total) {
  __extension__ typedef unsigned __int128 Wide;  // k * total needs up to 84 bits
  const uint64_t start = static_cast<uint64_t>(Wide{k} * total / n);
  const uint64_t end = static_cast<uint64_t>((Wide{k} + 1) * total / n);
  return {start + 1, end};
}
