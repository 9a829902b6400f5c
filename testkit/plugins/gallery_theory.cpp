#include "testkit/plugins/gallery_theory.h"

#include <algorithm>
#include <cmath>

#include "lib/keys/key_position.h"
#include "lib/log_report/verdict.h"
#include "lib/pairs_merge/pairs_curves.h"
#include "lib/report_common/poisson.h"
#include "lib/search/search.h"
#include "testkit/plugins/far_pairs_plugin.h"

namespace {

constexpr double kSlots = 0x1p28;
constexpr int kTableBits = 76;      // the slot's 28 and the fingerprint's 48
constexpr int kFingerprint = 48;
constexpr double kScanStep = 1.0442737824274138;  // 2^(1/16)
constexpr int kCurveBits = kCurveFirstBits;

// The fewest counts whose chance under an ideal hash's mean is below the threshold.
uint64_t failing_count(double ideal_mean, double threshold) {
  const double log_threshold = std::log(threshold);
  uint64_t c = 0;
  while (log_poisson_upper_tail(c, ideal_mean) >= log_threshold) ++c;
  return c;
}

// P(X >= c) for X ~ Poisson(mean).
double chance_at_least(uint64_t c, double mean) { return std::exp(log_poisson_upper_tail(c, mean)); }

// The random bits the table's 76 carry.
int table_random_bits(Weakness w) {
  switch (w) {
    case Weakness::table_bits_40: return 40;
    case Weakness::table_bits_48: return 48;
    case Weakness::table_bits_56: return 56;
    case Weakness::h2_top_40: return 28 + 40;  // the fingerprint keeps h2's bits 24..63
    default: break;
  }
  return kTableBits;
}

// The table's collisions beyond an ideal hash's after n keys, for table
// bits that carry K random bits: a key meets the last one stored in its slot,
// which is there with chance 1 - e^(-n / 2^28), and shares its K bits with
// chance 2^28 / 2^K. Summed over the keys:
//   2^-(K - 28) (n - 2^28 (1 - e^(-n / 2^28))).
double weak_table_collisions(int random_bits, double n) {
  if (random_bits >= kTableBits) return 0.0;
  return std::ldexp(n - kSlots * -std::expm1(-n / kSlots), -(random_bits - 28));
}

double threshold_each(int sample_bits) {
  return kSignificance / (curve_point_count(sample_bits) + 2);  // the points, the full equality, the count
}

double pairs_of(double m) { return m * (m - 1.0) / 2.0; }

// The position of the first key of the far-pairs hash whose partner, the
// same key with the kept bit in the alias bit's place, has come before it:
// the first designed pair that a run holds whole.
uint64_t first_far_pair_key() {
  for (uint64_t p = 1;; ++p) {
    const KeyBits key = key_at_position(p, kDefaultFamily);
    bool alias = false, kept = false;
    for (int i = 0; i < key.count; ++i) {
      alias = alias || key.bits[i] == kFarPairsAliasBit;
      kept = kept || key.bits[i] == kFarPairsKeptBit;
    }
    if (alias && !kept) return p;
  }
}

// Pairs agreeing in h2's low 24 bits when h2 keeps only its top K: the low
// 64 - K are zero, so each pair agrees with chance 2^-(K - 40) (always for
// K = 40). The records M are Poisson about keys / 2^D: the chance is
// summed over them.
double h2_low_fail_chance(int kept_bits, double keys, int sample_bits) {
  const double agree = std::ldexp(1.0, -std::max(0, kept_bits - 40));
  const double threshold = threshold_each(sample_bits);
  const double mean_records = std::ldexp(keys, -sample_bits);
  const double spread = 12.0 * std::sqrt(mean_records) + 12.0;
  double chance = 0.0;
  for (double m = std::max(0.0, std::floor(mean_records - spread)); m <= mean_records + spread; m += 1.0) {
    const double weight = std::exp(m * std::log(std::max(mean_records, 1e-300)) - mean_records - std::lgamma(m + 1.0));
    if (weight < 1e-18) continue;
    const uint64_t needed = failing_count(std::ldexp(pairs_of(m), -kCurveBits), threshold);
    const double given = agree >= 1.0 ? (pairs_of(m) >= static_cast<double>(needed) ? 1.0 : 0.0)
                                      : chance_at_least(needed, agree * pairs_of(m));
    chance += weight * given;
  }
  return std::min(1.0, chance);
}

// Records whose K table bits agree agree in h2's top min(K, 56) bits (the
// fingerprint's 48 from those bits, and for K = 56 h2's bits 8..15 are
// among them): at b = 48 and at b = K the count is the ideal one plus
// M (M - 1) / 2 * 2^-K. The point that flags it sooner decides.
double table_bits_pairs_fail_chance(int random_bits, double keys, int sample_bits) {
  const double threshold = threshold_each(sample_bits);
  const double pairs = pairs_of(std::ldexp(keys, -sample_bits));
  double chance = 0.0;
  for (int b : {kFingerprint, std::min(random_bits, 56)}) {
    const double ideal = std::ldexp(pairs, -b);
    chance = std::max(chance, chance_at_least(failing_count(ideal, threshold), ideal + std::ldexp(pairs, -random_bits)));
  }
  return chance;
}

}  // namespace

double table_fail_chance(Weakness w, uint64_t keys) {
  const double n = static_cast<double>(keys);
  const double ideal = std::ldexp(n, -kFingerprint);
  const uint64_t needed = failing_count(ideal, kSignificance);
  if (w == Weakness::constant) return keys >= 1 && keys - 1 >= needed ? 1.0 : 0.0;  // every key after the first
  return chance_at_least(needed, ideal + weak_table_collisions(table_random_bits(w), n));
}

double pairs_fail_chance(Weakness w, uint64_t keys, int sample_bits) {
  const double n = static_cast<double>(keys);
  switch (w) {
    case Weakness::table_bits_40: return table_bits_pairs_fail_chance(40, n, sample_bits);
    case Weakness::table_bits_48: return table_bits_pairs_fail_chance(48, n, sample_bits);
    case Weakness::table_bits_56: return table_bits_pairs_fail_chance(56, n, sample_bits);
    case Weakness::h2_top_40: return h2_low_fail_chance(40, n, sample_bits);
    case Weakness::h2_top_48: return h2_low_fail_chance(48, n, sample_bits);
    case Weakness::far_pairs: {
      // Both keys of a designed pair have h1 zero: sampled at every D.
      static const uint64_t first = first_far_pair_key();
      return keys >= first ? 1.0 : 0.0;
    }
    case Weakness::constant: break;
  }
  // Every key is sampled (h1's top 36 bits are zero) and every two are equal.
  return keys >= 2 ? 1.0 : 0.0;
}

uint64_t keys_to_fail(Weakness w, int sample_bits, double chance) {
  const double total = static_cast<double>(family_key_count(kDefaultFamily));
  for (double n = 2.0; n <= total * kScanStep; n *= kScanStep) {
    const auto keys = static_cast<uint64_t>(std::min(n, total));
    const double p = sample_bits == 0 ? table_fail_chance(w, keys) : pairs_fail_chance(w, keys, sample_bits);
    if (p >= chance) return keys;
  }
  return 0;
}
