// The AES-round hash without any processor extension: table S-box and byte
// loops. Gives the same bits as the vector form, which is far faster where
// the processor has AES-NI and AVX2.
#include <cstring>

#include "lib/hashes/aes_hash.h"
#include "lib/hashes/aes_portable.h"

namespace {

constexpr uint8_t gf_multiply(uint8_t x, uint8_t y) {
  uint8_t product = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (y & 1) product ^= x;
    const bool carry = (x & 0x80) != 0;
    x = static_cast<uint8_t>(x << 1);
    if (carry) x ^= 0x1b;  // x^8 = x^4 + x^3 + x + 1
    y >>= 1;
  }
  return product;
}

constexpr uint8_t rotl8(uint8_t x, int k) { return static_cast<uint8_t>((x << k) | (x >> (8 - k))); }

// The S-box built from its definition (multiplicative inverse, then the
// affine map), so there is no hand-typed table to get wrong.
constexpr std::array<uint8_t, 256> make_sbox() {
  std::array<uint8_t, 256> box{};
  for (int v = 0; v < 256; ++v) {
    const auto x = static_cast<uint8_t>(v);
    uint8_t inverse = 1;  // x^254 = x^-1 (and 0 for 0)
    for (int e = 0; e < 254; ++e) inverse = gf_multiply(inverse, x);
    if (x == 0) inverse = 0;
    box[static_cast<size_t>(v)] = static_cast<uint8_t>(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^
                                                       rotl8(inverse, 3) ^ rotl8(inverse, 4) ^ 0x63);
  }
  return box;
}

constexpr std::array<uint8_t, 256> kSbox = make_sbox();
static_assert(kSbox[0x00] == 0x63 && kSbox[0x01] == 0x7c && kSbox[0x53] == 0xed && kSbox[0xff] == 0x16);

constexpr uint8_t times2(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

enum class View { kReversal, kInterleaving, kReversedInterleaving };

// Word `word` of a view of the n-byte chunk.
AesLaneBytes view_word(const uint8_t* chunk, size_t n, View view, size_t word) {
  AesLaneBytes out;
  const size_t half = n / 2;
  for (size_t i = 0; i < kAesLaneBytes; ++i) {
    const size_t pos = word * kAesLaneBytes + i;
    const size_t from_interleave = (pos % 2 == 0) ? pos / 2 : half + pos / 2;
    switch (view) {
      case View::kReversal: out[i] = chunk[n - 1 - pos]; break;
      case View::kInterleaving: out[i] = chunk[from_interleave]; break;
      case View::kReversedInterleaving: out[i] = chunk[n - 1 - from_interleave]; break;
    }
  }
  return out;
}

void chunk_step(AesLanes& lanes, const uint8_t* chunk, size_t n) {
  aes_absorb_portable(lanes, chunk, n);
  aes_close_portable(lanes);
}

}  // namespace

void aes_round_portable(AesLaneBytes& state, const AesLaneBytes& round_key) {
  // ShiftRows and SubBytes together: new byte 4j + i is S(old byte 4((j + i) mod 4) + i).
  AesLaneBytes shifted;
  for (size_t j = 0; j < 4; ++j)
    for (size_t i = 0; i < 4; ++i) shifted[4 * j + i] = kSbox[state[4 * ((j + i) % 4) + i]];
  for (size_t j = 0; j < 4; ++j) {
    const uint8_t* col = &shifted[4 * j];
    for (size_t i = 0; i < 4; ++i) {
      // Row i of the column: 2·a_i + 3·a_(i+1) + a_(i+2) + a_(i+3).
      const uint8_t a0 = col[i], a1 = col[(i + 1) % 4], a2 = col[(i + 2) % 4], a3 = col[(i + 3) % 4];
      state[4 * j + i] = static_cast<uint8_t>(times2(a0) ^ times2(a1) ^ a1 ^ a2 ^ a3 ^ round_key[4 * j + i]);
    }
  }
}

void aes_absorb_portable(AesLanes& lanes, const uint8_t* chunk, size_t n) {
  for (size_t w = 0; w < n / kAesLaneBytes; ++w) {
    aes_round_portable(lanes.b, view_word(chunk, n, View::kReversal, w));
    aes_round_portable(lanes.c, view_word(chunk, n, View::kInterleaving, w));
    aes_round_portable(lanes.d, view_word(chunk, n, View::kReversedInterleaving, w));
    AesLaneBytes word;
    std::memcpy(word.data(), chunk + w * kAesLaneBytes, kAesLaneBytes);
    aes_round_portable(lanes.a, word);
  }
}

void aes_close_portable(AesLanes& lanes) {
  aes_round_portable(lanes.a, lanes.b);
  aes_round_portable(lanes.a, lanes.c);
  aes_round_portable(lanes.a, lanes.d);
}

void aes_hash128_portable(const void* data, uint64_t length, uint64_t* out_h1, uint64_t* out_h2) {
  AesLanes lanes = kAesInitialLanes;
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint64_t k = 0; k < length / kAesBlockBytes; ++k, p += kAesBlockBytes) chunk_step(lanes, p, kAesBlockBytes);
  for (uint64_t k = 0; k < (length % kAesBlockBytes) / kAesLaneBytes; ++k, p += kAesLaneBytes)
    chunk_step(lanes, p, kAesLaneBytes);
  const size_t rest = static_cast<size_t>(length % kAesLaneBytes);
  if (rest != 0) {
    // The tail word: the remaining bytes, then lane B's own bytes.
    AesLaneBytes tail = lanes.b;
    std::memcpy(tail.data(), p, rest);
    chunk_step(lanes, tail.data(), kAesLaneBytes);
  }
  uint64_t h1, h2;
  std::memcpy(&h1, lanes.a.data(), sizeof h1);
  std::memcpy(&h2, lanes.a.data() + 8, sizeof h2);
  *out_h1 = h1;
  *out_h2 = h2;
}
