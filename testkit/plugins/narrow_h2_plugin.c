/* A test hash for the slice scripts' --pairs: well mixed, but with the top
 * 24 bits of h2 always zero. On the small enumeration the table (h1 bits
 * 0..27 as the slot, h2 bits 16..63 as the fingerprint) meets no two keys in
 * one slot with equal fingerprints, so collide_report finds it like an ideal
 * hash; every two sampled keys agree in the top 24 bits of h2, so
 * collide_pairs' birthday curve is far above an ideal hash's. */
#include "collide128/hash_plugin.h"
#include "testkit/plugins/word_mix.h"

uint32_t collide128_plugin_version(void) { return COLLIDE128_PLUGIN_INTERFACE_VERSION; }

const char* collide128_hash_name(void) { return "narrow_h2"; }

void collide128_hash(const void* key, uint64_t length, uint64_t* h1, uint64_t* h2) {
  uint64_t a, b;
  mix_words((const uint8_t*)key, length, length, &a, &b);
  *h1 = a;
  *h2 = b & ((UINT64_C(1) << 40) - 1);
}
