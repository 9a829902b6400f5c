/* The weakest hash there is: every key gets one and the same hash. Its h1
 * has its top 36 bits zero, so that with --pairs every key is sampled at
 * every D, and every two records are a pair equal in all 128 bits: the
 * merge must count them without holding them. */
#include "collide128/hash_plugin.h"

uint32_t collide128_plugin_version(void) { return COLLIDE128_PLUGIN_INTERFACE_VERSION; }

const char* collide128_hash_name(void) { return "constant"; }

void collide128_hash(const void* key, uint64_t length, uint64_t* h1, uint64_t* h2) {
  (void)key;
  (void)length;
  *h1 = UINT64_C(0x000000000c0ffee5);
  *h2 = UINT64_C(0x0123456789abcdef);
}
