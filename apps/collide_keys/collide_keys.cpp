// collide_keys: the keys behind a collision line of any searcher of the
// registry (lib/hashes/hashes.txt).
#include "lib/hashes/plugin_hash.h"
#include "lib/hashes/registry.h"
#include "lib/locate/locate_collisions.h"
#include "lib/locate/locate_program.h"

namespace {

#define COLLIDE128_KEYS_SEARCHER(name)                                                            \
  {"collide_" #name, #name, kDefaultFamily, locate_collisions<collide_##name::Plan<kDefaultFamily>>, \
   locate_collisions<collide_##name::FamilyPlan>},
constexpr KeysSearcher kSearchers[] = {COLLIDE128_FOR_EACH_HASH(COLLIDE128_KEYS_SEARCHER)};
#undef COLLIDE128_KEYS_SEARCHER

// --hash-library: collide_plugin's search on the library's hash.
const KeysLibrarySearcher kLibrarySearcher = {
    load_plugin_hash,
    {kPluginSearcherName, nullptr, kDefaultFamily, locate_collisions<PluginPlan<kDefaultFamily>>,
     locate_collisions<PluginFamilyPlan>}};

}  // namespace

int main(int argc, char** argv) {
  return collide_keys_main(argc, argv, kSearchers, sizeof kSearchers / sizeof kSearchers[0], &kLibrarySearcher);
}
