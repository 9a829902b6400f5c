// What a run rules out: exact Poisson confidence limits on the mean of an
// observed count, turned into a bound on the hash's rate of collisions
// against an ideal hash's, as a multiple of the ideal rate and as the bits of
// an ideal hash that would collide as often.
//
// A count of events that each happen with an ideal hash's chance 2^-b among
// `trials` comparisons has the ideal mean expected = trials * 2^-b. From the
// observed count n the limits on its true mean mu are exact (no normal
// approximation): the upper limit U solves P(X <= n | U) = 1 - c, the lower
// L solves P(X >= n | L) = 1 - c. The rate then lies below U / expected times
// the ideal rate, and the hash's b bits collide like at least
// b - log2(U / expected) ideal bits (never more than b, nor fewer than 0).
#pragma once

#include <cstdint>

// The confidence of every bound and interval the reports give.
inline constexpr double kBoundConfidence = 0.99;
// The rate a run must rule out before it tells anything: twice the ideal.
inline constexpr double kRuledOutFactor = 2.0;

// The mean U with P(X <= observed | U) = 1 - confidence: the exact one-sided
// upper limit (-ln(1 - confidence) for a count of 0).
double poisson_upper_limit(uint64_t observed, double confidence);
// The mean L with P(X >= observed | L) = 1 - confidence; 0 for a count of 0.
double poisson_lower_limit(uint64_t observed, double confidence);

struct RateBound {
  bool known = false;     // an ideal expectation above zero to compare with
  bool interval = false;  // two-sided, for a count far above the ideal's; else an upper bound
  double confidence = 0;  // of the bound, or of the whole interval
  double low_mean = 0, high_mean = 0;    // limits on the count's mean (low_mean 0 for a bound)
  double low_ratio = 0, high_ratio = 0;  // the same against the ideal mean
  // The ideal bits whose rate the limits match: bits - log2(ratio), from 0
  // to bits. fewest_bits from high_ratio; most_bits from low_ratio (bits for a bound).
  double fewest_bits = 0, most_bits = 0;
};

// An upper bound at `confidence`, or with `interval` the central interval at
// `confidence` (each tail (1 - confidence) / 2). `bits` is b above.
RateBound rate_bound(uint64_t observed, double expected, int bits, double confidence, bool interval);

// Bonferroni: each of `points` statements at this confidence makes all of
// them hold together at `confidence`, whichever of them is then chosen.
double confidence_each(double confidence, uint64_t points);

// The smallest ideal expectation lambda at which a run that shows lambda
// rounded down (what an ideal hash gives) rules out `factor` times the ideal
// rate at `confidence`: poisson_upper_limit(floor(lambda)) <= factor * lambda.
// `factor` above 1.
double expectation_to_rule_out(double factor, double confidence);
