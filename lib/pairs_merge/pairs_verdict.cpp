/*
 * Sets each count of a merge against its Poisson expectation and draws one judgement from them.
 * judge_pairs first fixes what share of the threshold and confidence each test gets, then tests
 * the records' count, then the points, and last picks the headline points. pairs_outcome reads the
 * flags set on the way, so it can be asked only once the loop over the points is done.
 */
#include "lib/pairs_merge/pairs_verdict.h"

#include <algorithm>
#include <cmath>

#include "lib/report_common/poisson.h"

namespace {

constexpr int kHashBits = 128;
constexpr double kTieBits = 1e-9, kTieRatio = 1e-12;

PairsPoint judge_point(uint64_t observed, double expected, int bits, double log_threshold, double confidence) {
  PairsPoint p;
  p.observed = observed;
  p.expected = expected;
  // Chances stay logarithms throughout: the tiniest would underflow to 0 as doubles and could no
  // longer be ranked.
  p.log_chance = log_poisson_upper_tail(observed, expected);
  p.excess = p.log_chance < log_threshold;
  p.bound = rate_bound(observed, expected, bits, confidence, p.excess);
  return p;
}

// The fewest records M with M (M - 1) / 2^(b + 1) at least `expected`.
uint64_t records_for_expected(double expected, int bits) {
  // Solves M (M - 1) = pairs for its positive root and rounds up; the two loops then undo any
  // rounding error, down or up. For an expectation of 3 at b = 1, pairs is 12 and the root (1 +
  // sqrt(49)) / 2 = 4, and indeed 4 * 3 / 4 = 3.
  const double pairs = std::ldexp(expected, bits + 1);
  auto m = static_cast<uint64_t>(std::ceil((1.0 + std::sqrt(1.0 + 4.0 * pairs)) / 2.0));
  while (m > 2 && expected_agreements(m - 1, bits) >= expected) --m;
  while (expected_agreements(m, bits) < expected) ++m;
  return m;
}

}  // namespace

// The product is taken in doubles, since in 64 bits it would wrap once M passes 2^32.
double expected_agreements(uint64_t merged, int bits) {
  const double m = static_cast<double>(merged);
  return merged < 2 ? 0.0 : std::ldexp(m * (m - 1.0), -(bits + 1));
}

int point_bits(const PointRef& ref, int sample_bits) { return ref.full ? kHashBits - sample_bits : ref.bits; }

const PairsPoint& point_of(const PairsJudgement& j, const PointRef& ref) {
  return ref.full ? j.full : j.curve[curve_index(ref.curve)][ref.bits - kCurveFirstBits];
}

PairsJudgement judge_pairs(const PairsResult& result) {
  PairsJudgement j;
  j.points = curve_point_count(result.bits) + 1;
  j.tests = j.points + 1;
  j.threshold_each = kSignificance / j.tests;
  j.confidence_each = confidence_each(kBoundConfidence, static_cast<uint64_t>(j.points));
  const double log_threshold = std::log(j.threshold_each);
  j.keys_covered = keys_covered(result);
  j.covered_records = covered_records(result);
  j.expected_records = std::ldexp(static_cast<double>(j.keys_covered), -result.bits);
  // Too few records are as telling as too many, so the smaller tail is doubled. Both tails include
  // the observed count and can each exceed one half near the middle, hence the cap at 0, a chance
  // of 1.
  const double smaller_tail = std::min(log_poisson_upper_tail(j.covered_records, j.expected_records),
                                       log_poisson_lower_tail(j.covered_records, j.expected_records));
  j.log_count_chance = std::min(0.0, std::log(2.0) + smaller_tail);
  j.count_off = j.log_count_chance < log_threshold;
  j.merged = result.tally.records;
  // Every point, in one order: the curves by b, then the full equality.
  std::vector<PointRef> refs;
  for (Curve c : kCurves) {
    const uint64_t* counts = curve_counts(result.tally, c);
    for (int b = kCurveFirstBits; b <= curve_last_bits(c, result.bits); ++b) {
      // Entries past a curve's last b keep their defaults and get no PointRef, so the choices
      // below never see them.
      j.curve[curve_index(c)][b - kCurveFirstBits] = judge_point(
          counts[b - kCurveFirstBits], expected_agreements(j.merged, b), b, log_threshold, j.confidence_each);
      refs.push_back({false, c, b});
    }
  }
  // Every record has its D sampled bits zero, so two records are equal
  // with chance 2^-(128 - D), not 2^-128.
  const int full_bits = kHashBits - result.bits;
  j.full = judge_point(result.tally.full_pairs, expected_agreements(j.merged, full_bits), full_bits, log_threshold,
                       j.confidence_each);
  // With full set, point_of ignores the curve and the bits given here.
  refs.push_back({true, Curve::h2_top, kCurveFirstBits});
  // The first point is only a start and its bound may be unknown, which is why the tests below let
  // the first known bound replace it.
  j.worst = j.deepest = j.tightest = refs.front();
  for (const PointRef& ref : refs) {
    const PairsPoint& p = point_of(j, ref);
    if (p.log_chance < point_of(j, j.worst).log_chance) j.worst = ref;
    if (!p.bound.known) continue;
    // Points that tie (every point past the last pair seen shows as many
    // bits) leave the first of them, whatever the rounding.
    if (!point_of(j, j.deepest).bound.known ||
        p.bound.fewest_bits > point_of(j, j.deepest).bound.fewest_bits + kTieBits)
      j.deepest = ref;
    if (!point_of(j, j.tightest).bound.known ||
        p.bound.high_ratio < point_of(j, j.tightest).bound.high_ratio * (1 - kTieRatio))
      j.tightest = ref;
    if (p.excess && !ref.full) j.curve_excess = true;
  }
  const PairsPoint& tightest = point_of(j, j.tightest);
  j.too_small = pairs_outcome(j) == PairsOutcome::like_ideal &&
                (!tightest.bound.known || tightest.bound.high_ratio >= kRuledOutFactor);
  const double needed = expectation_to_rule_out(kRuledOutFactor, j.confidence_each);
  const double keys = std::ldexp(static_cast<double>(records_for_expected(needed, kCurveFirstBits)), result.bits);
  // A double of 2^64 or more has no uint64_t value and converting it would be undefined, so the
  // result stops at the largest one.
  j.keys_needed = keys >= 0x1p64 ? ~uint64_t{0} : static_cast<uint64_t>(keys);
  return j;
}

PairsOutcome pairs_outcome(const PairsJudgement& j) {
  if (j.count_off || j.curve_excess || j.full.excess) return PairsOutcome::excess;
  return j.keys_covered == 0 ? PairsOutcome::no_verdict : PairsOutcome::like_ideal;
}

