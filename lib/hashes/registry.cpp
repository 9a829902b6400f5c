/*
 * Expands the hash list into one table of pointers, in list order, and answers lookups by a linear
 * scan that compares text exactly; the first match wins, and a name that matches no entry gives
 * null.
 */
#include "lib/hashes/registry.h"

#define COLLIDE128_ENTRY(name) &collide_##name::registered,
const RegisteredHash* const kRegisteredHashes[kRegisteredHashCount] = {COLLIDE128_FOR_EACH_HASH(COLLIDE128_ENTRY)};
#undef COLLIDE128_ENTRY

const RegisteredHash* find_registered_hash(std::string_view name) {
  for (const RegisteredHash* hash : kRegisteredHashes)
    if (name == hash->name) return hash;
  return nullptr;
}

const RegisteredHash* find_registered_searcher(std::string_view searcher) {
  for (const RegisteredHash* hash : kRegisteredHashes)
    if (searcher == hash->searcher) return hash;
  return nullptr;
}

std::string registered_hash_names() {
  std::string names;
  for (const RegisteredHash* hash : kRegisteredHashes) names += (names.empty() ? "" : ", ") + std::string(hash->name);
  return names;
}
