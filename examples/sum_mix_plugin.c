/* A hash plug-in in one C file: a 128-bit hash for collide_plugin --hash,
 * hash128 --hash-library and collide_keys --hash-library, with a batch form
 * that hashes a key's one-bit children from the parent's state.
 *
 *   Linux:   gcc -O2 -shared -fPIC -fvisibility=hidden -I INCLUDE \
 *                sum_mix_plugin.c -o sum_mix_plugin.so
 *   Windows: x86_64-w64-mingw32-gcc -O2 -shared -static-libgcc -I INCLUDE \
 *                sum_mix_plugin.c -o sum_mix_plugin.dll
 *
 * (INCLUDE is the directory that holds collide128/hash_plugin.h.)
 *
 * The hash: every 8-byte word w_i of the key (the last one padded with
 * zeros) adds a mixed term of (w_i, i) to each of two 64-bit sums, and each
 * sum is then mixed once more with the length. A key one bit away from its
 * parent differs in one word only, so its sums are the parent's with that
 * word's two terms replaced: two term computations per child instead of
 * fifty, whatever the key's length. An example of the form, not a hash to
 * trust: sums of per-word terms are easy to collide on purpose.
 *
 * Built with -DSUM_MIX_SUM_BITS=B (1 to 63), each sum keeps only its low B
 * bits before the last mix, so that the hash has 2B bits of its own at most:
 * a weak hash, named sum_mix_weak, whose collisions a search shows within
 * seconds at B = 24, to try the way from a collision line to its keys. */
#include <string.h>

#include "collide128/hash_plugin.h"

static uint64_t mix64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

static uint64_t word_at(const uint8_t* key, uint64_t length, uint64_t i) {
  uint64_t w = 0;
  const uint64_t start = 8 * i, n = length - start < 8 ? length - start : 8;
  memcpy(&w, key + start, (size_t)n); /* little-endian, as x86-64 is */
  return w;
}

static uint64_t term1(uint64_t w, uint64_t i) { return mix64(w ^ (0x9e3779b97f4a7c15ull * (i + 1))); }
static uint64_t term2(uint64_t w, uint64_t i) { return mix64(w + 0x632be59bd9b4e019ull * (2 * i + 1)); }

#ifdef SUM_MIX_SUM_BITS
#define SUM_MIX_NAME "sum_mix_weak"
static const uint64_t kSumMask = (1ull << SUM_MIX_SUM_BITS) - 1;
#else
#define SUM_MIX_NAME "sum_mix"
static const uint64_t kSumMask = ~0ull;
#endif

static void finish(uint64_t sum1, uint64_t sum2, uint64_t length, uint64_t* h1, uint64_t* h2) {
  sum1 &= kSumMask;
  sum2 &= kSumMask;
  *h1 = mix64(sum1 ^ mix64(length));
  *h2 = mix64(sum2 + *h1);
}

COLLIDE128_PLUGIN_EXPORT uint32_t collide128_plugin_version(void) { return COLLIDE128_PLUGIN_INTERFACE_VERSION; }

COLLIDE128_PLUGIN_EXPORT const char* collide128_hash_name(void) { return SUM_MIX_NAME; }

COLLIDE128_PLUGIN_EXPORT void collide128_hash(const void* key, uint64_t length, uint64_t* h1, uint64_t* h2) {
  const uint8_t* bytes = (const uint8_t*)key;
  uint64_t sum1 = 0, sum2 = 0;
  for (uint64_t i = 0; 8 * i < length; ++i) {
    const uint64_t w = word_at(bytes, length, i);
    sum1 += term1(w, i);
    sum2 += term2(w, i);
  }
  finish(sum1, sum2, length, h1, h2);
}

COLLIDE128_PLUGIN_EXPORT void collide128_hash_children(const void* parent, uint64_t length,
                                                       const uint32_t* flip_bits, uint64_t count, uint64_t* out) {
  const uint8_t* bytes = (const uint8_t*)parent;
  uint64_t sum1 = 0, sum2 = 0;
  for (uint64_t i = 0; 8 * i < length; ++i) {
    const uint64_t w = word_at(bytes, length, i);
    sum1 += term1(w, i);
    sum2 += term2(w, i);
  }
  for (uint64_t k = 0; k < count; ++k) {
    const uint64_t i = flip_bits[k] / 64;
    const uint64_t w = word_at(bytes, length, i), child = w ^ (1ull << (flip_bits[k] % 64));
    finish(sum1 - term1(w, i) + term1(child, i), sum2 - term2(w, i) + term2(child, i), length, &out[2 * k],
           &out[2 * k + 1]);
  }
}
