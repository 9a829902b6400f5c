// The far-pairs test hash as a plug-in (the designed pairs are described in
// testkit/plugins/far_pairs_plugin.h): single-key form only, so collide_plugin
// hashes each key of a batch by itself.
#include <cstring>

#include "collide128/hash_plugin.h"
#include "lib/hashes/spooky.h"
#include "testkit/plugins/far_pairs_plugin.h"

namespace {

bool has_bit(const uint8_t* key, uint32_t bit) { return (key[bit / 8] >> (bit % 8)) & 1; }

}  // namespace

extern "C" {

COLLIDE128_PLUGIN_EXPORT uint32_t collide128_plugin_version(void) { return COLLIDE128_PLUGIN_INTERFACE_VERSION; }

COLLIDE128_PLUGIN_EXPORT const char* collide128_hash_name(void) { return "far_pairs"; }

COLLIDE128_PLUGIN_EXPORT void collide128_hash(const void* key, uint64_t length, uint64_t* h1, uint64_t* h2) {
  const uint8_t* bytes = static_cast<const uint8_t*>(key);
  uint8_t read_as[COLLIDE128_KEY_BYTES];
  const bool fits = length * 8 > kFarPairsKeptBit && length <= sizeof read_as;
  const bool aliased = fits && has_bit(bytes, kFarPairsAliasBit) && !has_bit(bytes, kFarPairsKeptBit);
  if (aliased) {  // the alias bit read as the kept bit
    std::memcpy(read_as, bytes, length);
    read_as[kFarPairsAliasBit / 8] ^= static_cast<uint8_t>(1u << (kFarPairsAliasBit % 8));
    read_as[kFarPairsKeptBit / 8] ^= static_cast<uint8_t>(1u << (kFarPairsKeptBit % 8));
    bytes = read_as;
  }
  *h1 = 0;
  *h2 = 0;
  spooky_hash128(bytes, length, h1, h2);
  *h1 = fits && has_bit(bytes, kFarPairsKeptBit) ? 0 : *h1 & ~kFarPairsSlotBits;
}
}
