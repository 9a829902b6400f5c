// SpookyHash V1 batch kernel for AVX-512F+VL: eight keys in the lanes of
// 512-bit registers and a ninth in scalar registers. This file alone is built
// for them (lib/kernels/kernels.txt).
//
// Eight 512-bit lanes take the same five instructions a line as one scalar
// key, for eight keys. Four 256-bit lanes with vprolq and masked xors gain
// little over the AVX2 kernel, as the scalar key beside them competes for the
// same vector-capable ports; a second scalar key costs more than it brings.

// GCC 12 reports the undefined pass-through operand inside its own AVX-512
// intrinsics as uninitialized wherever they are inlined (a false positive).
// Silenced for the intrinsics' header alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#include "lib/kernels/batch_spooky_kernel.h"

namespace {

// Eight keys in the 64-bit lanes of 512-bit registers.
struct Zmm {
  using V = __m512i;
  static constexpr size_t kLanes = 8;
  static constexpr size_t kScalarKeys = 1;
  static V set1(uint64_t x) { return _mm512_set1_epi64(static_cast<long long>(x)); }
  static V load(const V* p) { return _mm512_load_si512(p); }
  static V add(V a, V b) { return _mm512_add_epi64(a, b); }
  static V sub(V a, V b) { return _mm512_sub_epi64(a, b); }
  static V bit_xor(V a, V b) { return _mm512_xor_si512(a, b); }
  template <int K>
  static V rotate(V x) {
    return _mm512_rol_epi64(x, K);
  }
  // x with `delta` xored into the lanes where a equals b.
  static V xor_where_equal(V x, V a, V b, V delta) {
    return _mm512_mask_xor_epi64(x, _mm512_cmpeq_epi64_mask(a, b), x, delta);
  }
  // Each lane's flipped bit as its word index and the bit's mask within it.
  static void lane_flips(const uint32_t* flip_bits, V* word_index, V* delta) {
    const V bits = _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(flip_bits)));
    *word_index = _mm512_srli_epi64(bits, 6);
    *delta = _mm512_sllv_epi64(set1(1), _mm512_and_si512(bits, set1(63)));
  }
  // Seeds (h1, h2) of lanes 0..3 | 4..7 regrouped as the eight h1 and the eight h2.
  static void load_seeds(const Hash128* seeds, V* h1, V* h2) {
    const V lo = _mm512_loadu_si512(seeds);
    const V hi = _mm512_loadu_si512(seeds + 4);
    *h1 = _mm512_permutex2var_epi64(lo, _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0), hi);
    *h2 = _mm512_permutex2var_epi64(lo, _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1), hi);
  }
  // The eight (h1, h2) pairs, interleaved back into out[0..7].
  static void store_results(V h1, V h2, Hash128* out) {
    _mm512_storeu_si512(out, _mm512_permutex2var_epi64(h1, _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0), h2));
    _mm512_storeu_si512(out + 4, _mm512_permutex2var_epi64(h1, _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4), h2));
  }
  static uint64_t first_lane(V x) { return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(x))); }
};

}  // namespace

void spooky_batch_avx512(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         const Hash128* seeds, Hash128* out) {
  spooky_batch_run<Zmm>(parent, length, flip_bits, count, seeds, out);
}
