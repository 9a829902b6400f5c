// The birthday curves of a merge: for b from 24 on, the pairs of records
// that agree in b bits of one word of their hashes. Each curve counts the
// pairs whose curve key (a 64-bit word made from the hash) agrees in its top
// b bits, with the keys passing in ascending order:
//   h2's top bits   the key is h2; b = 24..64;
//   h2's low bits   the key is h2 with its bits reversed (bit 0 first);
//                   b = 24..63, as all 64 are the first curve's last point;
//   h1's low bits   the key is h1 reversed: its low 64 - D bits first, the
//                   top D bits (sampled, zero in every record) last, so the
//                   curve ends at b = 64 - D.
// Every curve keeps counts for b up to 64, so that all share one layout.
// A weakness in one word, or in the low bits the table and the first curve
// never compare, shows in its own curve.
#pragma once

#include <cstdint>

inline constexpr int kCurveFirstBits = 24;  // at least the most bucket bits, so buckets split no pair
inline constexpr int kCurveLastBits = 64;
inline constexpr int kCurvePoints = kCurveLastBits - kCurveFirstBits + 1;

enum class Curve { h2_top, h2_low, h1_low };
inline constexpr int kCurveCount = 3;
inline constexpr Curve kCurves[kCurveCount] = {Curve::h2_top, Curve::h2_low, Curve::h1_low};

inline int curve_index(Curve curve) { return static_cast<int>(curve); }

uint64_t reverse_bits(uint64_t word);

// The curve's key of a hash.
inline uint64_t curve_key(Curve curve, uint64_t h1, uint64_t h2) {
  switch (curve) {
    case Curve::h2_top: return h2;
    case Curve::h2_low: return reverse_bits(h2);
    case Curve::h1_low: break;
  }
  return reverse_bits(h1);
}

// The curve's last b: 64, 63 for h2's low bits, 64 - D for h1's (D the sampled bits).
int curve_last_bits(Curve curve, int sample_bits);
// The points of all curves at D: 41 + 40 + 41 - D.
int curve_point_count(int sample_bits);

// "h2's top bits", "h2's low bits", "h1's low bits"; and the word for JSON
// and the partial results: "h2-top", "h2-low", "h1-low".
const char* curve_title(Curve curve);
const char* curve_name(Curve curve);

// A curve's counts as its keys pass in ascending order.
struct CurveTally {
  uint64_t keys = 0;
  uint64_t agree[kCurvePoints] = {};  // agree[b - kCurveFirstBits]
  // The keys before this one that agree with it in the top b bits.
  uint64_t run[kCurvePoints] = {};
  uint64_t previous = 0;
};

// Counts add up to 2^64 - 1 at most, never wrapping: a count that reached
// it stands for "at least that many", which only makes its chance larger.
inline uint64_t add_counts(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? ~uint64_t{0} : sum;
}

// Takes the next key, at least the one before.
void tally_key(CurveTally& tally, uint64_t key);

// Adds the counts of the next bucket's keys (all after those of `into`).
void add_curve(CurveTally& into, const CurveTally& from);
