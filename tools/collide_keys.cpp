// collide_keys: the keys behind a collision line of collide_spooky,
// collide_spooky_xxh3 or collide_aes.
#include "hashes/searcher_hash_keys.h"
#include "tools/collide_keys.h"
#include "tools/locate_collisions.h"

namespace {

constexpr KeysSearcher kSearchers[] = {
    {"collide_spooky", "spooky", ::kKeyBits, locate_collisions<SpookySearcherPlan>},
    {"collide_spooky_xxh3", "spooky_xxh3", ::kKeyBits, locate_collisions<SpookyXxh3SearcherPlan>},
    {"collide_aes", "aes", ::kKeyBits, locate_collisions<AesSearcherPlan>},
};

}  // namespace

int main(int argc, char** argv) {
  return collide_keys_main(argc, argv, kSearchers, sizeof kSearchers / sizeof kSearchers[0]);
}
