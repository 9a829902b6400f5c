// The AES-round hash with AES-NI and AVX2. This file alone is built for them
// (lib/kernels/kernels.txt); nothing in it may run unless the selector allows it.
#include <immintrin.h>

#include <cstring>

#include "lib/hashes/aes_constants.h"
#include "lib/hashes/aes_hash.h"

namespace {

struct Lanes {
  __m128i a, b, c, d;
};

inline __m128i load_lane(const AesLaneBytes& bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())); }

inline __m128i low_half(__m256i x) { return _mm256_castsi256_si128(x); }
inline __m128i high_half(__m256i x) { return _mm256_extracti128_si256(x, 1); }

// The three closing rounds are the only serial part of a chunk step.
inline void close_step(Lanes& l) {
  l.a = _mm_aesenc_si128(l.a, l.b);
  l.a = _mm_aesenc_si128(l.a, l.c);
  l.a = _mm_aesenc_si128(l.a, l.d);
}

// 64 bytes: four independent chains of four rounds, fed by views built two
// words at a time. Each shuffle or unpack is one instruction per two words,
// so view building stays well below the rounds' own latency.
inline void block_step(Lanes& l, const uint8_t* p) {
  const __m256i reverse32 = _mm256_setr_epi8(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,  //
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m256i w01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i w23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  // Each half reversed in place, then the halves swapped: R3|R2 and R1|R0.
  const __m256i r32 = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(w23, reverse32), 0x4e);
  const __m256i r10 = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(w01, reverse32), 0x4e);
  const __m256i il02 = _mm256_unpacklo_epi8(w01, w23);  // interleaving words 0 | 2
  const __m256i il13 = _mm256_unpackhi_epi8(w01, w23);  // interleaving words 1 | 3
  const __m256i ri02 = _mm256_unpacklo_epi8(r32, r10);  // reversed interleaving words 0 | 2
  const __m256i ri13 = _mm256_unpackhi_epi8(r32, r10);

  l.b = _mm_aesenc_si128(l.b, low_half(r32));
  l.c = _mm_aesenc_si128(l.c, low_half(il02));
  l.d = _mm_aesenc_si128(l.d, low_half(ri02));
  l.a = _mm_aesenc_si128(l.a, low_half(w01));
  l.b = _mm_aesenc_si128(l.b, high_half(r32));
  l.c = _mm_aesenc_si128(l.c, low_half(il13));
  l.d = _mm_aesenc_si128(l.d, low_half(ri13));
  l.a = _mm_aesenc_si128(l.a, high_half(w01));
  l.b = _mm_aesenc_si128(l.b, low_half(r10));
  l.c = _mm_aesenc_si128(l.c, high_half(il02));
  l.d = _mm_aesenc_si128(l.d, high_half(ri02));
  l.a = _mm_aesenc_si128(l.a, low_half(w23));
  l.b = _mm_aesenc_si128(l.b, high_half(r10));
  l.c = _mm_aesenc_si128(l.c, high_half(il13));
  l.d = _mm_aesenc_si128(l.d, high_half(ri13));
  l.a = _mm_aesenc_si128(l.a, high_half(w23));
  close_step(l);
}

inline void word_step(Lanes& l, __m128i w) {
  const __m128i reverse16 = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m128i interleave16 = _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  const __m128i reversed = _mm_shuffle_epi8(w, reverse16);
  l.b = _mm_aesenc_si128(l.b, reversed);
  l.c = _mm_aesenc_si128(l.c, _mm_shuffle_epi8(w, interleave16));
  l.d = _mm_aesenc_si128(l.d, _mm_shuffle_epi8(reversed, interleave16));
  l.a = _mm_aesenc_si128(l.a, w);
  close_step(l);
}

// Entry r: bytes 0..r-1 set, so the tail takes them from the input and,
// through andnot, the rest from lane B.
constexpr std::array<AesLaneBytes, kAesLaneBytes> make_tail_data_mask() {
  std::array<AesLaneBytes, kAesLaneBytes> masks{};
  for (size_t r = 1; r < kAesLaneBytes; ++r)
    for (size_t i = 0; i < r; ++i) masks[r][i] = 0xff;
  return masks;
}
constexpr std::array<AesLaneBytes, kAesLaneBytes> kTailDataMask = make_tail_data_mask();

}  // namespace

void aes_hash128_vector(const void* data, uint64_t length, uint64_t* out_h1, uint64_t* out_h2) {
  Lanes l{load_lane(kAesInitialA), load_lane(kAesInitialB), load_lane(kAesInitialC), load_lane(kAesInitialD)};
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint64_t k = 0; k < length / kAesBlockBytes; ++k, p += kAesBlockBytes) block_step(l, p);
  for (uint64_t k = 0; k < (length % kAesBlockBytes) / kAesLaneBytes; ++k, p += kAesLaneBytes)
    word_step(l, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  const size_t rest = static_cast<size_t>(length % kAesLaneBytes);
  if (rest != 0) {
    // A 16-byte load here could cross into an unmapped page: copy the r
    // bytes first, then blend lane B into the bytes after them.
    alignas(16) uint8_t buffer[kAesLaneBytes] = {};
    std::memcpy(buffer, p, rest);
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailDataMask[rest].data()));
    const __m128i tail = _mm_or_si128(_mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(buffer)), mask),
                                      _mm_andnot_si128(mask, l.b));
    word_step(l, tail);
  }
  *out_h1 = static_cast<uint64_t>(_mm_cvtsi128_si64(l.a));
  *out_h2 = static_cast<uint64_t>(_mm_extract_epi64(l.a, 1));
}
