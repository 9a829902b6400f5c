// Batched AES-round hash with VAES: two keys per 256-bit register (key 2r
// in the low half, 2r + 1 in the high half), so each VAESENC does two keys'
// rounds. This file alone is built with -maes -mavx2 -mvaes.
#include <immintrin.h>

#include "hashes/batch_aes_kernel.h"

namespace {

struct Vaes {
  using V = __m256i;
  static constexpr size_t kKeysPerReg = 2;
  static V aesenc(V s, V k) { return _mm256_aesenc_epi128(s, k); }
  static V broadcast(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static V load_keys(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(high)), 1);
  }
  static V bit_and(V x, V y) { return _mm256_and_si256(x, y); }
  static V bit_or(V x, V y) { return _mm256_or_si256(x, y); }
  static V bit_andnot(V x, V y) { return _mm256_andnot_si256(x, y); }
  // Per 16-byte half, which is what a word's views need.
  static V shuffle(V x, V control) { return _mm256_shuffle_epi8(x, control); }
  static void store(V a, Hash128* out) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), a); }
};

// Chosen by measurement (bench/bench_kernels).
constexpr size_t kVaesRegs = 4;

}  // namespace

void aes_batch_vaes(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                    Hash128* out) {
  aes_batch_run<Vaes, kVaesRegs>(parent, length, flip_bits, count, out);
}
