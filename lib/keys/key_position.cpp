#include "lib/keys/key_position.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

// The keys of the walk's tree below a key with d + 1 bits set whose lowest
// bit is p are that key and every key adding up to m = S - 1 - d bits
// below p: P(p, m) = sum of C(p, j), j = 0..m. The subtrees of the bits
// b = lo..hi - 1 at one level hold together
//   sum over b of P(b, m) = Q(hi, m) - Q(lo, m),  Q(x, m) = sum of C(x, j + 1), j = 0..m,
// since the C(b, j) over b = lo..hi - 1 sum to C(hi, j + 1) - C(lo, j + 1).
// So a position is found by a binary search for its subtree at each level,
// without walking the subtrees before it.
//
// Every C(x, j) needed here has x <= 8L and j <= S, so it is at most the
// family's size: exact in 64 bits, with a 128-bit product on the way.
uint64_t subtrees_below(uint64_t x, int m) {
  Wide c = 1;  // C(x, j)
  uint64_t sum = 0;
  for (int j = 0; j <= m && static_cast<uint64_t>(j) < x; ++j) {
    c = c * (x - static_cast<uint64_t>(j)) / static_cast<uint64_t>(j + 1);  // C(x, j + 1)
    sum += static_cast<uint64_t>(c);
  }
  return sum;
}

}  // namespace

// At each level, the bit b of the subtree the position falls in is the
// highest b with Q(b, m) <= Q(upper, m) - rest: the keys of the subtrees
// above it, Q(upper, m) - Q(b + 1, m), number fewer than rest.
KeyBits key_at_position(uint64_t position, const KeyFamily& family) {
  KeyBits key{};
  uint64_t rest = position;  // 1-based within the subtrees still to choose from
  uint32_t upper = static_cast<uint32_t>(family_key_bits(family));
  for (int level = 0; level < family.max_bits && rest > 0; ++level) {
    const int m = family.max_bits - 1 - level;
    const uint64_t all = subtrees_below(upper, m);
    const uint64_t bound = all - rest;
    uint32_t lo = 0, hi = upper - 1;  // Q(lo, m) <= bound holds at lo = 0
    while (lo < hi) {
      const uint32_t mid = hi - (hi - lo) / 2;
      if (subtrees_below(mid, m) <= bound) lo = mid;
      else hi = mid - 1;
    }
    key.bits[level] = lo;
    key.count = level + 1;
    rest -= all - subtrees_below(lo + 1, m);
    --rest;  // the key with this bit as its lowest comes first in its subtree
    upper = lo;
  }
  return key;
}

uint64_t position_of_key(const KeyBits& key, const KeyFamily& family) {
  if (key.count < 1 || key.count > family.max_bits) return 0;
  uint64_t position = 0;
  uint32_t upper = static_cast<uint32_t>(family_key_bits(family));
  for (int level = 0; level < key.count; ++level) {
    const uint32_t b = key.bits[level];
    if (b >= upper) return 0;
    const int m = family.max_bits - 1 - level;
    position += subtrees_below(upper, m) - subtrees_below(b + 1, m) + 1;
    upper = b;
  }
  return position;
}

SliceRange slice_range(uint64_t k, uint64_t n, uint64_t total) {
  const uint64_t start = static_cast<uint64_t>(Wide{k} * total / n);
  const uint64_t end = static_cast<uint64_t>((Wide{k} + 1) * total / n);
  return {start + 1, end};
}
