// The searchers' names, collide_NAME for every hash of the registry
// (lib/hashes/hashes.txt), for programs that read their logs and link no hash.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "lib/hashes/hash_list.h"

#define COLLIDE128_SEARCHER_NAME(name) "collide_" #name,
inline constexpr const char* kRegisteredSearcherNames[] = {COLLIDE128_FOR_EACH_HASH(COLLIDE128_SEARCHER_NAME)};
#undef COLLIDE128_SEARCHER_NAME
inline constexpr size_t kRegisteredHashCount = sizeof kRegisteredSearcherNames / sizeof kRegisteredSearcherNames[0];

// The same names, longer ones first: a name found in a text is then never a
// shorter name's that merely begins it (collide_spooky in collide_spooky_xxh3).
inline constexpr std::array<const char*, kRegisteredHashCount> kSearcherNamesLongestFirst = [] {
  std::array<const char*, kRegisteredHashCount> names{};
  std::copy(std::begin(kRegisteredSearcherNames), std::end(kRegisteredSearcherNames), names.begin());
  // An insertion sort, stable, since std::stable_sort is not constexpr.
  for (size_t i = 1; i < names.size(); ++i)
    for (size_t j = i; j > 0 && std::string_view(names[j]).size() > std::string_view(names[j - 1]).size(); --j)
      std::swap(names[j], names[j - 1]);
  return names;
}();
