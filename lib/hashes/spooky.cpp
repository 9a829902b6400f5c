/*
 * Computes a 128-bit hash by one of two routes, chosen by message length. The long route mixes
 * 96-byte blocks into twelve state words, adds a padded last block and runs closing passes; the
 * short route keeps four words and takes 32 bytes per round. Both read their seeds through the two
 * result pointers and write the results there at the end, with all state on the stack.
 */
#include "lib/hashes/spooky.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "lib/hashes/spooky_constants.h"

namespace {

static_assert(std::endian::native == std::endian::little, "message words are loaded as little-endian in place");

constexpr size_t kShortGroupBytes = 32;
constexpr size_t kShortHalfGroupBytes = 16;

using State = std::array<uint64_t, kSpookyStateWords>;

// memcpy makes the load valid at any alignment.
inline uint64_t load_word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Little-endian number of the first `count` (0..8) bytes at p.
inline uint64_t load_partial(const uint8_t* p, size_t count) {
  // Starting from zero leaves the bytes not copied as high-order zeros: bytes 01 02 give 0x0201,
  // and a count of 0 gives 0.
  uint64_t w = 0;
  std::memcpy(&w, p, count);
  return w;
}

// One line of the block mix; the index is a template argument so that the
// twelve lines unroll with fixed registers and no modulo at run time.
template <size_t I>
inline void mix_line(State& s, const uint8_t* block) {
  s[I] += load_word(block + 8 * I);
  s[(I + 2) % 12] ^= s[(I + 10) % 12];
  s[(I + 11) % 12] ^= s[I];
  s[I] = std::rotl(s[I], kSpookyMixRotation[I]);
  s[(I + 11) % 12] += s[(I + 1) % 12];
}

template <size_t I>
inline void end_line(State& s) {
  s[(I + 11) % 12] += s[(I + 1) % 12];
  s[(I + 2) % 12] ^= s[(I + 11) % 12];
  s[(I + 1) % 12] = std::rotl(s[(I + 1) % 12], kSpookyEndRotation[I]);
}

inline void spooky_mix(State& s, const uint8_t* block) {
  [&]<size_t... I>(std::index_sequence<I...>) { (mix_line<I>(s, block), ...); }
  (std::make_index_sequence<kSpookyStateWords>{});
}

inline void spooky_end_partial(State& s) {
  [&]<size_t... I>(std::index_sequence<I...>) { (end_line<I>(s), ...); }
  (std::make_index_sequence<kSpookyStateWords>{});
}

void spooky_long(const uint8_t* message, uint64_t length, uint64_t* hash1, uint64_t* hash2) {
  const uint64_t seed1 = *hash1, seed2 = *hash2;
  State s;
  for (size_t i = 0; i < kSpookyStateWords; i += 3) {
    s[i] = seed1;
    s[i + 1] = seed2;
    s[i + 2] = kSpookyConst;
  }
  // Whole blocks are read in place; only the remainder is copied.
  const uint64_t whole = length / kSpookyBlockBytes;
  const uint8_t* p = message;
  for (uint64_t k = 0; k < whole; ++k, p += kSpookyBlockBytes) spooky_mix(s, p);

  // The rest is 0 to 95 bytes, so the block's last byte is free to hold it. For 400 bytes, four
  // blocks are mixed and 16 bytes remain: they are followed by zeros and a final byte of 16. For
  // 192 bytes the rest is 0, and an all-zero block is still mixed.
  const size_t rest = static_cast<size_t>(length - whole * kSpookyBlockBytes);
  uint8_t final_block[kSpookyBlockBytes] = {};
  std::memcpy(final_block, p, rest);
  final_block[kSpookyBlockBytes - 1] = static_cast<uint8_t>(rest);
  spooky_mix(s, final_block);

  spooky_end_partial(s);
  spooky_end_partial(s);
  spooky_end_partial(s);
  *hash1 = s[0];
  *hash2 = s[1];
}

struct Short {
  uint64_t a, b, c, d;
};

// Rotate x, add y to it, XOR it into z: one line of the short mix.
inline void rotate_add_xor(uint64_t& x, int k, uint64_t y, uint64_t& z) {
  x = std::rotl(x, k);
  x += y;
  z ^= x;
}

// The lines go round c, d, a, b three times, each using the word the line before it changed, so
// their order is part of the hash.
void spooky_short_mix(Short& h) {
  rotate_add_xor(h.c, 50, h.d, h.a);
  rotate_add_xor(h.d, 52, h.a, h.b);
  rotate_add_xor(h.a, 30, h.b, h.c);
  rotate_add_xor(h.b, 41, h.c, h.d);
  rotate_add_xor(h.c, 54, h.d, h.a);
  rotate_add_xor(h.d, 48, h.a, h.b);
  rotate_add_xor(h.a, 38, h.b, h.c);
  rotate_add_xor(h.b, 37, h.c, h.d);
  rotate_add_xor(h.c, 62, h.d, h.a);
  rotate_add_xor(h.d, 34, h.a, h.b);
  rotate_add_xor(h.a, 5, h.b, h.c);
  rotate_add_xor(h.b, 36, h.c, h.d);
}

// XOR y into x, rotate y, add y to x: one line of the short end.
inline void xor_rotate_add(uint64_t& x, uint64_t& y, int k) {
  x ^= y;
  y = std::rotl(y, k);
  x += y;
}

void spooky_short_end(Short& h) {
  xor_rotate_add(h.d, h.c, 15);
  xor_rotate_add(h.a, h.d, 52);
  xor_rotate_add(h.b, h.a, 26);
  xor_rotate_add(h.c, h.b, 51);
  xor_rotate_add(h.d, h.c, 28);
  xor_rotate_add(h.a, h.d, 9);
  xor_rotate_add(h.b, h.a, 47);
  xor_rotate_add(h.c, h.b, 54);
  xor_rotate_add(h.d, h.c, 32);
  xor_rotate_add(h.a, h.d, 25);
  xor_rotate_add(h.b, h.a, 63);
}

void spooky_short(const uint8_t* message, uint64_t length, uint64_t* hash1, uint64_t* hash2) {
  Short h{*hash1, *hash2, kSpookyConst, kSpookyConst};
  const uint8_t* p = message;
  // For 50 bytes this is 18: one 32-byte group, then a half group of 16, then 2 bytes for the
  // tail. Under 16 bytes the rest is the whole message.
  size_t rest = static_cast<size_t>(length % kShortGroupBytes);
  if (length >= kShortHalfGroupBytes) {
    for (const uint8_t* end = p + (length / kShortGroupBytes) * kShortGroupBytes; p < end; p += kShortGroupBytes) {
      h.c += load_word(p);
      h.d += load_word(p + 8);
      spooky_short_mix(h);
      // These two words go in after the mix, so the next mix or the closing lines are what spread
      // them.
      h.a += load_word(p + 16);
      h.b += load_word(p + 24);
    }
    if (rest >= kShortHalfGroupBytes) {
      h.c += load_word(p);
      h.d += load_word(p + 8);
      spooky_short_mix(h);
      p += kShortHalfGroupBytes;
      rest -= kShortHalfGroupBytes;
    }
  }
  // This version drops d here rather than adding the length to it.
  h.d = length << 56;
  if (rest == 0) {
    h.c += kSpookyConst;
    h.d += kSpookyConst;
  } else if (rest < 8) {
    h.c += load_partial(p, rest);
  } else {
    h.c += load_word(p);
    // At most 7 bytes are added here, below bit 56, so they cannot carry into the length held in
    // the top byte. With a rest of 8 this adds 0.
    h.d += load_partial(p + 8, rest - 8);
  }
  spooky_short_end(h);
  *hash1 = h.a;
  *hash2 = h.b;
}

}  // namespace

void spooky_hash128(const void* message, uint64_t length, uint64_t* hash1, uint64_t* hash2) {
  const auto* bytes = static_cast<const uint8_t*>(message);
  if (length < kSpookyShortLimit) spooky_short(bytes, length, hash1, hash2);
  else spooky_long(bytes, length, hash1, hash2);
}
