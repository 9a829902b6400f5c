/*
 * Counts a family's keys with 128-bit products and decides from that count which families are
 * accepted. The count stops as soon as it passes the limit, so a huge family costs no more than
 * the terms up to there. family_problem checks the ranges first and then the count, and
 * largest_max_bits supplies the S named in its refusal.
 */
#include "lib/keys/key_family.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

// Sum of C(bits, k) for k = 1..max_bits, or kMaxFamilyKeys + 1 once it
// passes the limit. Each term is exact: C(bits, k - 1) is at most the sum so
// far, below 2^63, so its product with bits - k + 1 fits 128 bits.
uint64_t capped_key_count(uint64_t bits, uint64_t max_bits) {
  Wide term = 1, sum = 0;
  for (uint64_t k = 1; k <= max_bits && k <= bits; ++k) {
    // Multiplying first keeps the division exact, since the product is k * C(bits, k). For 8 bits
    // the terms run 8, 8 * 7 / 2 = 28, 28 * 6 / 3 = 56.
    term = term * (bits - k + 1) / k;
    sum += term;
    if (sum > kMaxFamilyKeys) return kMaxFamilyKeys + 1;
  }
  return static_cast<uint64_t>(sum);
}

}  // namespace

uint64_t family_key_count(const KeyFamily& family) {
  return capped_key_count(static_cast<uint64_t>(family_key_bits(family)), static_cast<uint64_t>(family.max_bits));
}

int largest_max_bits(int key_bytes) {
  const uint64_t bits = 8 * static_cast<uint64_t>(key_bytes);
  // One bit set fits at every allowed length, so it needs no test. The count grows with s, so the
  // first s + 1 that fails ends the search.
  uint64_t s = 1;
  while (s < bits && capped_key_count(bits, s + 1) <= kMaxFamilyKeys) ++s;
  return static_cast<int>(s);
}

std::string family_text(const KeyFamily& family) {
  return std::to_string(family.key_bytes) + "-byte keys with 1 to " + std::to_string(family.max_bits) +
         (family.max_bits == 1 ? " bit set" : " bits set");
}

std::string family_problem(uint64_t key_bytes, uint64_t max_bits) {
  // Comes first so that 8 * key_bytes cannot overflow and the later casts to int keep their
  // values.
  if (key_bytes < 1 || key_bytes > static_cast<uint64_t>(kKeyBytes))
    return "keys of " + std::to_string(key_bytes) + " bytes: a key has 1 to " + std::to_string(kKeyBytes) + " bytes";
  const uint64_t bits = 8 * key_bytes;
  if (max_bits < 1 || max_bits > bits)
    return "1 to " + std::to_string(max_bits) + " bits set: a " + std::to_string(key_bytes) + "-byte key has 1 to " +
           std::to_string(bits) + " bits to set";
  if (capped_key_count(bits, max_bits) > kMaxFamilyKeys) {
    const KeyFamily family{static_cast<int>(key_bytes), static_cast<int>(max_bits)};
    const int largest = largest_max_bits(family.key_bytes);
    return "the " + family_text(family) + " are more than " + std::to_string(kMaxFamilyKeys) +
           " keys, the most the 64-bit counters hold; " + std::to_string(key_bytes) + "-byte keys take at most " +
           std::to_string(largest) + (largest == 1 ? " bit" : " bits");
  }
  return "";
}
