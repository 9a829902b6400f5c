/* A test hash for the slice scripts' --pairs: well mixed, but with the top
 * 24 bits of h2 always zero. On the small enumeration the table (h1 bits
 * 0..27 as the slot, h2 bits 16..63 as the fingerprint) meets no two keys in
 * one slot with equal fingerprints, so collide_report finds it like an ideal
 * hash; every two sampled keys agree in the top 24 bits of h2, so
 * collide_pairs' birthday curve is far above an ideal hash's. */
#include <string.h>

#include "collide128/hash_plugin.h"

static uint64_t mix64(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

uint32_t collide128_plugin_version(void) { return COLLIDE128_PLUGIN_INTERFACE_VERSION; }

const char* collide128_hash_name(void) { return "narrow_h2"; }

void collide128_hash(const void* key, uint64_t length, uint64_t* h1, uint64_t* h2) {
  const uint8_t* bytes = (const uint8_t*)key;
  uint64_t a = mix64(length), b = mix64(~length);
  for (uint64_t start = 0; start < length; start += 8) {
    uint64_t w = 0;
    memcpy(&w, bytes + start, (size_t)(length - start < 8 ? length - start : 8));
    a = mix64(a ^ w);
    b = mix64(b + w + 0x9e3779b97f4a7c15ull);
  }
  *h1 = a;
  *h2 = b & ((UINT64_C(1) << 40) - 1);
}
