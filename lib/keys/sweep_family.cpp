/*
 * Adds set bits one by one while the next family fits both the 64-bit counters and the budget.
 */
#include "lib/keys/sweep_family.h"

KeyFamily sweep_family(int key_bytes, uint64_t budget) {
  KeyFamily family{key_bytes, 1};
  const int most = largest_max_bits(key_bytes);
  while (family.max_bits < most && family_key_count({key_bytes, family.max_bits + 1}) <= budget) ++family.max_bits;
  return family;
}
