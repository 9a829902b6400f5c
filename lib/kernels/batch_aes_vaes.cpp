// Batched AES-round hash with VAES: two keys per 256-bit register (key 2r
// in the low half, 2r + 1 in the high half), so each VAESENC does two keys'
// rounds. This file alone is built for AES-NI, AVX2 and VAES
// (lib/kernels/kernels.txt).
#include <immintrin.h>

#include <cstring>

#include "lib/kernels/batch_aes_kernel.h"

namespace {

struct Vaes {
  using V = __m256i;
  static constexpr size_t kKeysPerReg = 2;
  static V aesenc(V s, V k) { return _mm256_aesenc_epi128(s, k); }
  static V broadcast(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  // One byte per key of the register, repeated over the key's 16 bytes: the
  // two bytes in every 16-bit word, then byte h of them over half h.
  static V per_key(const uint8_t* bytes) {
    uint16_t two = 0;
    std::memcpy(&two, bytes, sizeof two);
    const V spread = _mm256_setr_epi64x(0, 0, 0x0101010101010101, 0x0101010101010101);
    return _mm256_shuffle_epi8(_mm256_set1_epi16(static_cast<short>(two)), spread);
  }
  // The byte shuffles and unpacks work within each 16-byte half, which is
  // what two keys' views need.
  static V equal_bytes(V x, V y) { return _mm256_cmpeq_epi8(x, y); }
  static V unpack_low(V x, V y) { return _mm256_unpacklo_epi8(x, y); }
  static V unpack_high(V x, V y) { return _mm256_unpackhi_epi8(x, y); }
  static V bit_xor(V x, V y) { return _mm256_xor_si256(x, y); }
  static V bit_and(V x, V y) { return _mm256_and_si256(x, y); }
  static V bit_or(V x, V y) { return _mm256_or_si256(x, y); }
  static V bit_andnot(V x, V y) { return _mm256_andnot_si256(x, y); }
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
