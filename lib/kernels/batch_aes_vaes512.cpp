// Batched AES-round hash with 512-bit VAES: four keys per register (key 4r + h
// in 128-bit lane h), so each VAESENC does four keys' rounds. The byte
// compares, shuffles and unpacks of the views are AVX-512BW's. This file alone
// is built for AES-NI, AVX2, VAES and AVX-512F and BW (lib/kernels/kernels.txt).
#include <immintrin.h>

#include <cstring>

#include "lib/kernels/batch_aes_kernel.h"

namespace {

struct Vaes512 {
  using V = __m512i;
  static constexpr size_t kKeysPerReg = 4;
  static V aesenc(V s, V k) { return _mm512_aesenc_epi128(s, k); }
  static V broadcast(const uint8_t* p) {
    // The zero-masked form with every lane kept: GCC 12's plain one warns of
    // its undefined filler.
    return _mm512_maskz_broadcast_i32x4(0xffff, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  // One byte per key of the register, repeated over the key's 16 bytes: the
  // four bytes in every 32-bit word, then byte h of them over lane h.
  static V per_key(const uint8_t* bytes) {
    uint32_t four = 0;
    std::memcpy(&four, bytes, sizeof four);
    const V spread = _mm512_set_epi64(0x0303030303030303, 0x0303030303030303, 0x0202020202020202,
                                      0x0202020202020202, 0x0101010101010101, 0x0101010101010101, 0, 0);
    return _mm512_shuffle_epi8(_mm512_set1_epi32(static_cast<int>(four)), spread);
  }
  // The byte shuffles and unpacks work within each 16-byte lane, which is
  // what four keys' views need.
  static V equal_bytes(V x, V y) { return _mm512_movm_epi8(_mm512_cmpeq_epi8_mask(x, y)); }
  static V unpack_low(V x, V y) { return _mm512_unpacklo_epi8(x, y); }
  static V unpack_high(V x, V y) { return _mm512_unpackhi_epi8(x, y); }
  static V bit_xor(V x, V y) { return _mm512_xor_si512(x, y); }
  static V bit_and(V x, V y) { return _mm512_and_si512(x, y); }
  static V bit_or(V x, V y) { return _mm512_or_si512(x, y); }
  // (x AND y) XOR y is y without x's bits: GCC 12's _mm512_andnot_si512, like
  // the plain broadcast, warns of its undefined filler.
  static V bit_andnot(V x, V y) { return _mm512_xor_si512(_mm512_and_si512(x, y), y); }
  static V shuffle(V x, V control) { return _mm512_shuffle_epi8(x, control); }
  static void store(V a, Hash128* out) { _mm512_storeu_si512(out, a); }
};

// Chosen by measurement (bench/bench_kernels).
constexpr size_t kVaes512Regs = 2;

}  // namespace

void aes_batch_vaes512(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                       Hash128* out) {
  aes_batch_run<Vaes512, kVaes512Regs>(parent, length, flip_bits, count, out);
}
