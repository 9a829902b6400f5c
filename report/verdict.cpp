#include "report/verdict.h"

#include <algorithm>
#include <cmath>

#include "report/poisson.h"

double expected_collisions(uint64_t keys_hashed) {
  return std::ldexp(static_cast<double>(keys_hashed), -kFingerprintBits);
}

Outcome outcome_of(const LogState& state, const Judgement& judgement) {
  if (state.malloc_failures > 0 || judgement.furthest_point == 0) return Outcome::no_verdict;
  return judgement.excess ? Outcome::excess : Outcome::like_ideal;
}

Judgement judge_log(LogState& state) {
  Judgement j;
  j.furthest_point = state.furthest_point;
  if (state.all_done) {
    j.proven_hashed = kEnumerationKeys;
  } else {
    // Worker t hashes key n when n + t is a multiple of 8.
    for (int t = 0; t < kWorkerCount; ++t) j.proven_hashed += (state.worker_point[t] + static_cast<uint64_t>(t)) / kWorkerCount;
  }
  std::vector<uint64_t>& points = state.collision_points;
  std::sort(points.begin(), points.end());
  j.collisions = points.size();
  j.expected = expected_collisions(j.furthest_point);
  j.log_chance = log_poisson_upper_tail(j.collisions, j.expected);
  const double log_threshold = std::log(kSignificance);
  j.excess = j.log_chance < log_threshold;

  std::vector<uint64_t>& numbers = state.collision_numbers;
  std::sort(numbers.begin(), numbers.end());
  for (size_t i = 0; i < numbers.size(); ++i) j.numbering_broken = j.numbering_broken || numbers[i] != i + 1;

  if (!j.excess) return j;
  // The verdict rests on the final count alone; scanning every collision for
  // a small chance would raise false alarms. The scan only locates where the
  // excess began: the earliest collision from which the count never again
  // falls back to a chance at or above the threshold. Between the i-th and
  // the next collision the count stays i while the expectation grows, so the
  // least significant moment of that stretch is just before the next one.
  uint64_t onset = j.collisions;
  for (uint64_t i = j.collisions; i >= 1; --i) {
    const uint64_t end = i < j.collisions ? points[i] : j.furthest_point;
    if (log_poisson_upper_tail(i, expected_collisions(end)) >= log_threshold) break;
    onset = i;
  }
  j.onset_collision = onset;
  j.onset_point = points[onset - 1];
  return j;
}
