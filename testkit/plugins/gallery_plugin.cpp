// The gallery of planted weaknesses (docs/gallery.md): SpookyHash V1 (seeds
// 0) of the key with one weakness of a known size, built once for each:
//   GALLERY_TABLE_BITS=K   the table's 76 bits (h1 bits 0..27 choosing the
//                          slot, h2 bits 16..63 the fingerprint) carry only
//                          K random bits: both are made from h2's top K bits
//                          alone, so two keys meet in the table exactly when
//                          those K bits agree. h1's bits 28..63 (the sampled
//                          ones among them) and h2's bits 0..15 stay
//                          SpookyHash's own.
//   GALLERY_H2_TOP_BITS=K  h2 carries only its top K bits: the others are zero.
// With the far-pairs hash (far_pairs_plugin.h) and the constant hash
// (constant_plugin.c) they make the gallery. The batch form runs on the
// searchers' own SpookyHash kernel, so that the gallery runs at a real
// hash's speed.
#include "collide128/hash_plugin.h"
#include "lib/hashes/spooky.h"
#include "lib/kernels/batch.h"

namespace {

#if defined(GALLERY_TABLE_BITS)
constexpr int kRandomBits = GALLERY_TABLE_BITS;
constexpr uint64_t kSlotBits = (uint64_t{1} << 28) - 1;  // h1's bits that choose the slot
constexpr uint64_t kUnreadH2Bits = 0xFFFF;               // h2's bits below the fingerprint
constexpr uint64_t kSecondMix = 0x9E3779B97F4A7C15ull;

// A bijection of 64 bits (the splitmix64 finaliser): distinct inputs, distinct outputs.
uint64_t mix64(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

void weaken(uint64_t* h1, uint64_t* h2) {
  const uint64_t random = *h2 >> (64 - kRandomBits);
  *h1 = (*h1 & ~kSlotBits) | (mix64(random) & kSlotBits);
  *h2 = (mix64(random ^ kSecondMix) & ~kUnreadH2Bits) | (*h2 & kUnreadH2Bits);
}
constexpr const char* kName = GALLERY_TABLE_BITS == 40   ? "table_bits_40"
                              : GALLERY_TABLE_BITS == 48 ? "table_bits_48"
                                                         : "table_bits_56";
#elif defined(GALLERY_H2_TOP_BITS)
constexpr uint64_t kKeptH2 = ~uint64_t{0} << (64 - GALLERY_H2_TOP_BITS);

void weaken(uint64_t*, uint64_t* h2) { *h2 &= kKeptH2; }
constexpr const char* kName = GALLERY_H2_TOP_BITS == 40 ? "h2_top_40" : "h2_top_48";
#else
#error "build with GALLERY_TABLE_BITS=K or GALLERY_H2_TOP_BITS=K"
#endif

}  // namespace

extern "C" {

COLLIDE128_PLUGIN_EXPORT uint32_t collide128_plugin_version(void) { return COLLIDE128_PLUGIN_INTERFACE_VERSION; }

COLLIDE128_PLUGIN_EXPORT const char* collide128_hash_name(void) { return kName; }

COLLIDE128_PLUGIN_EXPORT void collide128_hash(const void* key, uint64_t length, uint64_t* h1, uint64_t* h2) {
  *h1 = 0;
  *h2 = 0;
  spooky_hash128(key, length, h1, h2);
  weaken(h1, h2);
}

COLLIDE128_PLUGIN_EXPORT void collide128_hash_children(const void* parent, uint64_t length,
                                                       const uint32_t* flip_bits, uint64_t count, uint64_t* out) {
  static const SpookyBatchFn kernel = select_spooky_batch().fn;
  static const Hash128 kZeroSeeds[kMaxBatchKeys] = {};
  kernel(static_cast<const uint8_t*>(parent), length, flip_bits, count, kZeroSeeds, reinterpret_cast<Hash128*>(out));
  for (uint64_t i = 0; i < count; ++i) weaken(&out[2 * i], &out[2 * i + 1]);
}
}
