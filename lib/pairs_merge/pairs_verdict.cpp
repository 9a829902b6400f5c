#include "lib/pairs_merge/pairs_verdict.h"

#include <algorithm>
#include <cmath>

#include "lib/report_common/poisson.h"

namespace {

constexpr int kHashBits = 128;

}  // namespace

double expected_agreements(uint64_t merged, int bits) {
  const double m = static_cast<double>(merged);
  return merged < 2 ? 0.0 : std::ldexp(m * (m - 1.0), -(bits + 1));
}

PairsJudgement judge_pairs(const PairsResult& result) {
  PairsJudgement j;
  const double log_threshold = std::log(kSignificance);
  j.keys_covered = keys_covered(result);
  j.covered_records = covered_records(result);
  j.expected_records = std::ldexp(static_cast<double>(j.keys_covered), -result.bits);
  const double smaller_tail = std::min(log_poisson_upper_tail(j.covered_records, j.expected_records),
                                       log_poisson_lower_tail(j.covered_records, j.expected_records));
  j.log_count_chance = std::min(0.0, std::log(2.0) + smaller_tail);
  j.count_off = j.log_count_chance < log_threshold;
  j.merged = result.tally.records;
  for (int i = 0; i < kCurvePoints; ++i) {
    j.curve_expected[i] = expected_agreements(j.merged, kCurveFirstBits + i);
    j.log_curve_chance[i] = log_poisson_upper_tail(result.tally.agree[i], j.curve_expected[i]);
    if (j.worst_bits == 0 || j.log_curve_chance[i] < j.log_curve_chance[j.worst_bits - kCurveFirstBits])
      j.worst_bits = kCurveFirstBits + i;
  }
  j.curve_excess = j.log_curve_chance[j.worst_bits - kCurveFirstBits] < log_threshold;
  // Every record has its D sampled bits zero, so two records are equal
  // with chance 2^-(128 - D), not 2^-128.
  j.full_expected = expected_agreements(j.merged, kHashBits - result.bits);
  j.log_full_chance = log_poisson_upper_tail(result.tally.full_pairs, j.full_expected);
  j.full_excess = j.log_full_chance < log_threshold;
  return j;
}

PairsOutcome pairs_outcome(const PairsJudgement& j) {
  if (j.count_off || j.curve_excess || j.full_excess) return PairsOutcome::excess;
  return j.keys_covered == 0 ? PairsOutcome::no_verdict : PairsOutcome::like_ideal;
}
