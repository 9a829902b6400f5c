/* A test hash whose short path is broken, for the sweep over key lengths:
 * well mixed over every byte of a key of 32 bytes or more, but a key shorter
 * than 32 bytes is hashed by its first 8 bytes (and its length) alone. Keys
 * of a short family that differ only after their eighth byte share one
 * hash, so the table sees them collide at every such length, and at 32
 * bytes and more the hash is as good as its mix. */
#include "collide128/hash_plugin.h"
#include "testkit/plugins/word_mix.h"

uint32_t collide128_plugin_version(void) { return COLLIDE128_PLUGIN_INTERFACE_VERSION; }

const char* collide128_hash_name(void) { return "short_prefix"; }

void collide128_hash(const void* key, uint64_t length, uint64_t* h1, uint64_t* h2) {
  uint64_t a, b;
  mix_words((const uint8_t*)key, length < 32 ? (length < 8 ? length : 8) : length, length, &a, &b);
  *h1 = mix64(a ^ b);
  *h2 = mix64(b + a);
}
