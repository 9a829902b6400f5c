// Our SpookyHash V1 (seeds 0) as a plug-in, for the tests and the benchmark:
// collide_plugin with it must find what collide_spooky finds. With
// SPOOKY_CHILDREN it exports the batch form too, on the searchers' own
// batch kernel; with WEAK as well, it is the tests' weak hash
// (testkit/searchers/locatable_collisions_plan.h), which collides within seconds.
#include "collide128/hash_plugin.h"
#include "lib/hashes/spooky.h"
#include "lib/kernels/batch.h"
#include "testkit/searchers/locatable_collisions_plan.h"

namespace {
void finish(uint64_t* h1, uint64_t* h2) {
#ifdef WEAK
  *h1 &= kWeakH1Bits;
  *h2 &= kWeakH2Bits;
#else
  (void)h1;
  (void)h2;
#endif
}
}  // namespace

extern "C" {

COLLIDE128_PLUGIN_EXPORT uint32_t collide128_plugin_version(void) { return COLLIDE128_PLUGIN_INTERFACE_VERSION; }

COLLIDE128_PLUGIN_EXPORT const char* collide128_hash_name(void) {
#ifdef WEAK
  return "weak_spooky";
#else
  return "spooky";
#endif
}

COLLIDE128_PLUGIN_EXPORT void collide128_hash(const void* key, uint64_t length, uint64_t* h1, uint64_t* h2) {
  *h1 = 0;
  *h2 = 0;
  spooky_hash128(key, length, h1, h2);
  finish(h1, h2);
}

#ifdef SPOOKY_CHILDREN
COLLIDE128_PLUGIN_EXPORT void collide128_hash_children(const void* parent, uint64_t length,
                                                       const uint32_t* flip_bits, uint64_t count, uint64_t* out) {
  static const SpookyBatchFn kernel = select_spooky_batch().fn;
  static const Hash128 kZeroSeeds[kMaxBatchKeys] = {};
  kernel(static_cast<const uint8_t*>(parent), length, flip_bits, count, kZeroSeeds, reinterpret_cast<Hash128*>(out));
  for (uint64_t i = 0; i < count; ++i) finish(&out[2 * i], &out[2 * i + 1]);
}
#endif
}
