// collide_keys over the tests' own hashes: the weak hash of the test
// searcher, two hashes with one known full collision each (the second of two
// candidates of one counter), and a small key whose whole enumeration is a
// few thousand keys.
#include <cstring>

#include "lib/locate/locate_collisions.h"
#include "lib/locate/locate_program.h"
#include "lib/search/worker.h"
#include "testkit/searchers/locatable_collisions_plan.h"
#include "tests/apps/collide_keys/collide_keys_test_keys.h"

namespace {

Hash128 spooky_of(const uint8_t* key, uint64_t length) {
  Hash128 h{0, 0};
  spooky_hash128(key, length, &h.h1, &h.h2);
  return h;
}

// SpookyHash, except that the key of bits Twin hashes as kFirstTwin does: the
// two collide in all 128 bits. (No batch form: the window walk hashes key by key.)
template <const uint32_t (&Twin)[kMaxSetBits]>
struct FullCollisionPlan {
  static constexpr KeyFamily kFamily = kDefaultFamily;
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    uint8_t twin[kKeyBytes] = {};
    for (uint32_t b : Twin) flip_key_bit(twin, b);
    if (std::memcmp(key, twin, kKeyBytes) != 0) return spooky_of(key, length);
    uint8_t first[kKeyBytes] = {};
    for (uint32_t b : kFirstTwin) flip_key_bit(first, b);
    return spooky_of(first, length);
  }
};

struct SmallKeysPlan {
  static constexpr KeyFamily kFamily = {2, kMaxSetBits};
  static Hash128 hash(const uint8_t* key, uint64_t length) { return spooky_of(key, length); }
};

constexpr KeysSearcher kTestSearchers[] = {
    {"locatable_collisions_search", nullptr, LocatableCollisionsPlan::kFamily, locate_collisions<LocatableCollisionsPlan>, nullptr},
    {"full_collision_search", nullptr, kDefaultFamily, locate_collisions<FullCollisionPlan<kTwinKey>>, nullptr},
    {"candidate_collision_search", nullptr, kDefaultFamily, locate_collisions<FullCollisionPlan<kCandidateTwin>>,
     nullptr},
    {"small_keys_search", nullptr, SmallKeysPlan::kFamily, locate_collisions<SmallKeysPlan>, nullptr},
};

}  // namespace

int main(int argc, char** argv) {
  return collide_keys_main(argc, argv, kTestSearchers, sizeof kTestSearchers / sizeof kTestSearchers[0]);
}
