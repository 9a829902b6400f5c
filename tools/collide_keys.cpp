// collide_keys: the keys behind a collision line of collide_spooky,
// collide_spooky_xxh3 or collide_aes.
#include "tools/collide_keys.h"
#include "tools/locate_collisions.h"
#include "hashes/searcher_hash_keys.h"

namespace {

#define SEARCHER_PLAN(Plan, name)                                                                          \
  struct Plan {                                                                                            \
    static constexpr int kKeyBits = ::kKeyBits;                                                            \
    static Hash128 hash(const uint8_t* key, uint64_t length) { return hash_key_##name(key, length); }      \
    static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count, \
                           Hash128* out) {                                                                 \
      hash_key_batch_##name(parent, length, flip_bits, count, out);                                        \
    }                                                                                                      \
    static void prepare() { prepare_hash_key_##name(); }                                                   \
  };

SEARCHER_PLAN(SpookyPlan, spooky)
SEARCHER_PLAN(SpookyXxh3Plan, spooky_xxh3)
SEARCHER_PLAN(AesPlan, aes)

#undef SEARCHER_PLAN

constexpr KeysSearcher kSearchers[] = {
    {"collide_spooky", "spooky", ::kKeyBits, locate_collisions<SpookyPlan>},
    {"collide_spooky_xxh3", "spooky_xxh3", ::kKeyBits, locate_collisions<SpookyXxh3Plan>},
    {"collide_aes", "aes", ::kKeyBits, locate_collisions<AesPlan>},
};

}  // namespace

int main(int argc, char** argv) {
  return collide_keys_main(argc, argv, kSearchers, sizeof kSearchers / sizeof kSearchers[0]);
}
