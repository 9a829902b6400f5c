// SpookyHash V1 batch kernel for AVX2. This file alone is built for it
// (lib/kernels/kernels.txt).
#include "lib/kernels/batch_spooky_kernel.h"

namespace {

// Four keys in the 64-bit lanes of 256-bit registers.
struct Ymm {
  using V = __m256i;
  static constexpr size_t kLanes = 4;
  static constexpr size_t kScalarKeys = 1;
  static V set1(uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }
  static V load(const V* p) { return _mm256_load_si256(p); }
  static V add(V a, V b) { return _mm256_add_epi64(a, b); }
  static V sub(V a, V b) { return _mm256_sub_epi64(a, b); }
  static V bit_xor(V a, V b) { return _mm256_xor_si256(a, b); }
  template <int K>
  static V rotate(V x) {
    // No 64-bit rotate before AVX-512: shift, shift, or.
    if constexpr (K == 32) {
      return _mm256_shuffle_epi32(x, 0xb1);
    } else {
      return _mm256_or_si256(_mm256_slli_epi64(x, K), _mm256_srli_epi64(x, 64 - K));
    }
  }
  // x with `delta` xored into the lanes where a equals b.
  static V xor_where_equal(V x, V a, V b, V delta) {
    return _mm256_xor_si256(x, _mm256_and_si256(_mm256_cmpeq_epi64(a, b), delta));
  }
  // Each lane's flipped bit as its word index and the bit's mask within it.
  static void lane_flips(const uint32_t* flip_bits, V* word_index, V* delta) {
    const V bits = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(flip_bits)));
    *word_index = _mm256_srli_epi64(bits, 6);
    *delta = _mm256_sllv_epi64(set1(1), _mm256_and_si256(bits, set1(63)));
  }
  // Seeds (h1, h2) of lanes 0 1 | 2 3 regrouped as the four h1 and the four h2.
  static void load_seeds(const Hash128* seeds, V* h1, V* h2) {
    const V s01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seeds));
    const V s23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(seeds + 2));
    *h1 = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(s01, s23), 0xd8);
    *h2 = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(s01, s23), 0xd8);
  }
  // The four (h1, h2) pairs, interleaved back into out[0..3].
  static void store_results(V h1, V h2, Hash128* out) {
    const V even = _mm256_unpacklo_epi64(h1, h2);  // lanes 0 | 2 as (h1, h2)
    const V odd = _mm256_unpackhi_epi64(h1, h2);   // lanes 1 | 3
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(even, odd, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2), _mm256_permute2x128_si256(even, odd, 0x31));
  }
  static uint64_t first_lane(V x) { return static_cast<uint64_t>(_mm256_extract_epi64(x, 0)); }
};

}  // namespace

void spooky_batch_avx2(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                       const Hash128* seeds, Hash128* out) {
  spooky_batch_run<Ymm>(parent, length, flip_bits, count, seeds, out);
}
