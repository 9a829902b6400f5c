// Messages that the hash tests share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// n bytes counting up from `first`, wrapping at 256.
inline Bytes ramp(size_t n, unsigned first = 0) {
  Bytes b;
  b.reserve(n);
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>((first + i) & 0xff));
  return b;
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A 400-byte searcher key with the given bit positions set (bit b is mask
// 1 << (b % 8) of byte b / 8).
inline Bytes key_with_bits(std::initializer_list<unsigned> bits) {
  Bytes key(400, 0);
  for (unsigned b : bits) key[b / 8] = static_cast<uint8_t>(key[b / 8] | (1u << (b % 8)));
  return key;
}
