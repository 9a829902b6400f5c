// Batched AES-round hash with AES-NI: one key per 128-bit register and
// kRegs keys in flight, so that the independent rounds of several keys fill
// the AES unit while each key's lane A waits on its closing rounds. This file
// alone is built for AES-NI and AVX2 (lib/kernels/kernels.txt).
#include <immintrin.h>

#include "lib/kernels/batch_aes_kernel.h"

namespace {

struct AesNi {
  using V = __m128i;
  static constexpr size_t kKeysPerReg = 1;
  static V aesenc(V s, V k) { return _mm_aesenc_si128(s, k); }
  static V broadcast(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  // One byte per key of the register, repeated over the key's 16 bytes.
  static V per_key(const uint8_t* bytes) { return _mm_set1_epi8(static_cast<char>(bytes[0])); }
  static V equal_bytes(V x, V y) { return _mm_cmpeq_epi8(x, y); }
  static V unpack_low(V x, V y) { return _mm_unpacklo_epi8(x, y); }
  static V unpack_high(V x, V y) { return _mm_unpackhi_epi8(x, y); }
  static V bit_xor(V x, V y) { return _mm_xor_si128(x, y); }
  static V bit_and(V x, V y) { return _mm_and_si128(x, y); }
  static V bit_or(V x, V y) { return _mm_or_si128(x, y); }
  static V bit_andnot(V x, V y) { return _mm_andnot_si128(x, y); }
  static V shuffle(V x, V control) { return _mm_shuffle_epi8(x, control); }
  // Lane A's bytes 0..7 and 8..15 are h1 and h2, little-endian: its memory image.
  static void store(V a, Hash128* out) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a); }
};

// Chosen by measurement (bench/bench_kernels).
constexpr size_t kAesNiRegs = 3;

}  // namespace

void aes_batch_aesni(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                     Hash128* out) {
  aes_batch_run<AesNi, kAesNiRegs>(parent, length, flip_bits, count, out);
}
